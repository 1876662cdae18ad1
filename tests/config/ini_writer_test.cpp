/*
 * Tests the INI writer end to end. FormatIniFile gives the text, SaveIniFile and WriteIniFile put
 * it at a path, and LoadIniFile reads it back into a table that must equal the one CommitForm
 * builds from the same form. Each test pins the exact bytes and lists the folder afterwards, so a
 * temporary file left beside the target shows up. Each failure case (missing folder, read-only
 * folder, a directory in the way, a file size limit, a full tmpfs) must return an error Refusal
 * and leave the earlier file as it was.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/form_commit.h"
#include "config/ini_reader.h"
#include "config/ini_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace config;
namespace fs = std::filesystem;

// The exact bytes a save must produce: CRLF between lines, "key = value", and no line ending after
// the last line. The vendor id keeps the case it was typed in.
const std::string kExample =
    "[usb_config]\r\n"
    "vendor_id = 1a2b\r\n"
    "product_id = 55AA\r\n"
    "device_revision = 0100\r\n"
    "serial_number = 0123456789ABCDEF\r\n"
    "manufacturer_string = Maker\r\n"
    "product_string = Widget\r\n"
    "highest_speed = Super";

// Only three fields differ from the startup form, so the other lines of kExample are the startup
// values.
FormInput ExampleForm() {
    FormInput input = StartupFormInput();
    input.vendorId = "1a2b";
    input.manufacturerString = "Maker";
    input.productString = "Widget";
    return input;
}

// Sorted so that comparisons don't depend on the order the directory iterator yields.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Saving writes the eight lines exactly, and loading them gives the commit's table again.
TEST(IniWriter, SavesEightLinesThatLoadToTheCommittedTable) {
    testsupport::TempDir dir;
    const FormInput input = ExampleForm();
    // Committing the same form gives the reference table that the saved file must load back to.
    const FormCommit commit = CommitForm(input, StartupFormState());
    ASSERT_TRUE(commit.Succeeded());
    const ConfigTable& committed = commit.table;
    FormState form = StartupFormState();

    const std::string path = (dir / "example.ini").string();
    // An empty optional means the save succeeded; a Refusal means it did not.
    EXPECT_FALSE(SaveIniFile(path, input));
    const std::vector<unsigned char> bytes = testsupport::ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kExample);
    // Only the target remains, so no temporary file was left behind.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"example.ini"});

    ConfigTable loaded;
    const LoadResult load = LoadIniFile(path, loaded, form);
    EXPECT_FALSE(load.refusal);
    EXPECT_EQ(loaded, committed);
    ASSERT_FALSE(load.assignments.empty());
    // The reader upper-cases the vendor id: "1a2b" is written and "1A2B" is assigned.
    EXPECT_EQ(load.assignments[0], (Assignment{TextField::VendorId, "1A2B", -1}));
}

TEST(IniWriter, EmptyStringsEndRightAfterTheSeparator) {
    FormInput input = ExampleForm();
    input.manufacturerString = "";
    input.productString = "";
    const std::string text = FormatIniFile(input);
    // The CRLF follows the "= " directly, with nothing between them.
    EXPECT_NE(text.find("\r\nmanufacturer_string = \r\nproduct_string = \r\nhighest_speed"),
              std::string::npos);
}

TEST(IniWriter, ReplacesExistingFileKeepingModeAndLink) {
    testsupport::TempDir dir;
    const fs::path real = dir / "real.ini";
    // The old file is far longer than the new text, so any leftover tail would break the
    // exact-bytes check below.
    testsupport::WriteText(real, std::string(5000, 'x'));
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink("real.ini", dir / "link.ini");

    // Saving through the link must replace the content of the file it points to, not the link
    // itself.
    EXPECT_FALSE(WriteIniFile((dir / "link.ini").string(), ExampleForm()));

    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    const std::vector<unsigned char> bytes = testsupport::ReadBytes(real);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kExample);
    // The old file's mode 0640 survives the replacement.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"link.ini", "real.ini"}));
}

TEST(IniWriter, SaveAnswers) {
    testsupport::TempDir dir;
    // Working inside the temp folder means any file written under a relative name would appear in
    // FolderEntries.
    testsupport::ScopedCurrentDir inside(dir.path());
    // No name at all, as from a cancelled dialog, is refused with an error caption.
    const std::optional<Refusal> cancelled = SaveIniFile(std::nullopt, ExampleForm());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->message, "You must to name the ini file !");
    EXPECT_EQ(cancelled->caption, RefusalCaption::Error);
    // An empty name gives no refusal and, as the next check shows, writes no file.
    EXPECT_FALSE(SaveIniFile(std::string(), ExampleForm()));
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
    EXPECT_EQ(kIniFileFilter, "Config File (*.ini)|*.ini||");
}

// The previous file must survive every failed save, and nothing may be left beside it.
void ExpectFailedSaveKeptOldFile(const fs::path& folder, const fs::path& target,
                                 const std::optional<Refusal>& refusal,
                                 const std::string& expectedStart, const std::string& oldText,
                                 const std::vector<std::string>& entries) {
    ASSERT_TRUE(refusal);
    // rfind with position 0 equals 0 only when the message begins with expectedStart.
    EXPECT_EQ(refusal->message.rfind(expectedStart, 0), 0u) << refusal->message;
    EXPECT_EQ(refusal->caption, RefusalCaption::Error);
    // An empty oldText means there was no earlier file to compare.
    if (!oldText.empty()) {
        const std::vector<unsigned char> bytes = testsupport::ReadBytes(target);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), oldText);
    }
    EXPECT_EQ(FolderEntries(folder), entries);
}

TEST(IniWriter, MissingFolderCannotBeOpened) {
    testsupport::TempDir dir;
    const fs::path target = dir / "no-such-folder" / "a.ini";
    ExpectFailedSaveKeptOldFile(dir.path(), target, WriteIniFile(target.string(), ExampleForm()),
                                "Can't open an ini file !", "", {});
}

TEST(IniWriter, ReadOnlyFolderCannotBeOpened) {
    // Root ignores the folder's permission bits, so the open would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; the rlimit and full-disk tests "
                        "cover failed saves for root";
    }
    testsupport::TempDir dir;
    const fs::path target = dir / "old.ini";
    testsupport::WriteText(target, "old");
    // With mode 0555 no entry can be created in the folder. The mode is restored before any
    // assertion, so TempDir can still remove the folder.
    fs::permissions(dir.path(), fs::perms(0555));
    const std::optional<Refusal> refusal = WriteIniFile(target.string(), ExampleForm());
    fs::permissions(dir.path(), fs::perms(0755));
    ExpectFailedSaveKeptOldFile(dir.path(), target, refusal, "Can't open an ini file !", "old",
                                {"old.ini"});
}

TEST(IniWriter, FolderInPlaceOfFileIsNotReplaced) {
    testsupport::TempDir dir;
    const fs::path target = dir / "taken.ini";
    // A directory with a file in it, where the INI file should go.
    fs::create_directory(target);
    testsupport::WriteText(target / "inside", "kept");
    ExpectFailedSaveKeptOldFile(dir.path(), target, WriteIniFile(target.string(), ExampleForm()),
                                "Can't save the ini file " + target.string() + " ! (", "",
                                {"taken.ini"});
    // The directory's own contents are untouched too.
    EXPECT_EQ(FolderEntries(target), std::vector<std::string>{"inside"});
}

// A file size limit makes the write itself fail, for root too.
TEST(IniWriter, FailedWriteKeepsOldFile) {
    testsupport::TempDir dir;
    const fs::path target = dir / "old.ini";
    // The old file is written before the limit is lowered, so it exists in full.
    const std::string oldText = "[usb_config]\r\nvendor_id = 0001";
    testsupport::WriteText(target, oldText);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // 16 bytes is far less than kExample, so writing the new text must fail partway.
    small.rlim_cur = 16;
    // With SIGXFSZ ignored, going over the limit makes the write return EFBIG instead of ending
    // the process.
    auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and handler are restored right after the call, so the assertions and the cleanup
    // run without them.
    const std::optional<Refusal> refusal = WriteIniFile(target.string(), ExampleForm());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    ExpectFailedSaveKeptOldFile(dir.path(), target, refusal,
                                "Can't save the ini file " + target.string() + " ! (", oldText,
                                {"old.ini"});
    // The refusal carries the system's text for the error.
    EXPECT_NE(refusal->message.find(std::strerror(EFBIG)), std::string::npos);
}

// A small tmpfs in a mount namespace of this process only, so nothing outlives the test.
class FullDisk {
  public:
    // Making "/" recursively private keeps the tmpfs mount from spreading to the parent namespace.
    // If any of the three calls fails, reason holds strerror(errno), mounted stays false, and the
    // test skips.
    explicit FullDisk(const fs::path& where) : folder(where / "disk") {
        fs::create_directory(folder);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
            reason = std::string("can't mount a small tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    // MNT_DETACH unmounts lazily, even if something is still open on the mount.
    ~FullDisk() {
        if (mounted) {
            ::umount2(folder.c_str(), MNT_DETACH);
        }
    }
    // Not copyable, so the unmount in the destructor runs once.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Fills what space is left with one file.
    void Fill() const {
        // Writes and flushes 4096-byte blocks until fwrite or fflush fails, which leaves the tmpfs
        // with almost no free space.
        FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
        const std::string block(4096, 'f');
        while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) > 0 &&
               std::fflush(filler) == 0) {
        }
        if (filler != nullptr) {
            std::fclose(filler);
        }
    }

    // The mount point, created inside the given folder.
    fs::path folder;
    // True only after unshare and both mounts succeed.
    bool mounted = false;
    std::string reason;
};

TEST(IniWriter, FullDiskKeepsOldFile) {
    testsupport::TempDir dir;
    FullDisk disk(dir.path());
    if (!disk.mounted) {
        GTEST_SKIP() << disk.reason;
    }
    const fs::path target = disk.folder / "old.ini";
    const std::string oldText = "[usb_config]\r\nvendor_id = 0001";
    // Written before Fill, so the old file already has its content when the disk runs full.
    testsupport::WriteText(target, oldText);
    disk.Fill();

    const std::optional<Refusal> refusal = WriteIniFile(target.string(), ExampleForm());

    ExpectFailedSaveKeptOldFile(disk.folder, target, refusal,
                                "Can't save the ini file " + target.string() + " ! (", oldText,
                                {"filler", "old.ini"});
    EXPECT_NE(refusal->message.find(std::strerror(ENOSPC)), std::string::npos);
}

}  // namespace
