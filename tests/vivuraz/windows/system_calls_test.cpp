// The simulated controller's own file, lock and state-folder calls on Windows, and the
// simulated vivuraz.dll with vivuraz-sim.exe over one state folder whose name lies outside the
// code page.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vivuraz/windows/windows_temp_folder.h"
#include "vivuraz/file_io.h"
#include "vivuraz/state_folder.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes AsBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(WindowsFiles, ReplaceSwapsTheWholeFileAndLeavesNoTemporary) {
    wintest::TempFolder temp;
    const auto file = temp.path / "state-Ω.ini";
    std::string error;
    ASSERT_TRUE(vivuraz::ReplaceFile(file, AsBytes("first\r\n\x1a"), error)) << error;
    ASSERT_TRUE(vivuraz::ReplaceFile(file, AsBytes("second"), error)) << error;
    EXPECT_EQ(Content(file), "second");
    EXPECT_FALSE(std::filesystem::exists(temp.path / "state-Ω.ini.tmp"));
    Bytes read;
    ASSERT_EQ(vivuraz::ReadWholeFile(file, read, error), vivuraz::ReadResult::Read);
    EXPECT_EQ(read, AsBytes("second"));
    EXPECT_EQ(vivuraz::ReadWholeFile(temp.path / "none", read, error),
              vivuraz::ReadResult::Missing);
}

// A replace that can't be done (a folder holds the name) keeps what was there, names the file,
// and takes its temporary file away.
TEST(WindowsFiles, FailedReplaceKeepsTheOldAndNamesTheFile) {
    wintest::TempFolder temp;
    const auto file = temp.path / "taken";
    std::filesystem::create_directory(file);
    std::string error;
    EXPECT_FALSE(vivuraz::ReplaceFile(file, AsBytes("new"), error));
    EXPECT_NE(error.find("cannot replace " + wintest::Utf8(file)), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_FALSE(std::filesystem::exists(temp.path / "taken.tmp"));
}

// Binary mode: bytes go out and come back as they are, CR, LF and Ctrl-Z included.
TEST(WindowsFiles, WritesAndReadsBytesUntranslated) {
    wintest::TempFolder temp;
    const auto file = temp.path / "raw";
    const Bytes bytes = {'\n', '\r', '\n', 0x1A, 0x00, 0xFF, '\n'};
    vivuraz::Descriptor out(vivuraz::OpenFile(file, O_WRONLY | O_CREAT | O_EXCL));
    ASSERT_GE(out.Get(), 0);
    ASSERT_TRUE(vivuraz::WriteAllAt(out.Get(), bytes, 3));
    ASSERT_TRUE(vivuraz::SyncData(out.Get()));
    ASSERT_TRUE(out.Close());
    Bytes read(bytes.size() + 3);
    vivuraz::Descriptor in(vivuraz::OpenFile(file, O_RDONLY));
    EXPECT_EQ(vivuraz::ReadAt(in.Get(), read, 0), static_cast<ssize_t>(bytes.size() + 3));
    EXPECT_EQ(Bytes(read.begin() + 3, read.end()), bytes);
    EXPECT_EQ(vivuraz::ReadAt(in.Get(), read, 100), 0);  // past the end: nothing, no error

    EXPECT_EQ(vivuraz::OpenFile(file, O_WRONLY | O_CREAT | O_EXCL), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(vivuraz::OpenFile(temp.path / "none", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsFiles, AppendAddsAtTheEnd) {
    wintest::TempFolder temp;
    const auto file = temp.path / "journal";
    std::string error;
    ASSERT_TRUE(vivuraz::AppendToFile(file, "one\n", error)) << error;
    ASSERT_TRUE(vivuraz::AppendToFile(file, "two\n", error)) << error;
    EXPECT_EQ(Content(file), "one\ntwo\n");
}

// The locks of two opens of one file exclude each other as flock's do: exclusive against
// everything, shared against exclusive only, and gone with the descriptor.
TEST(WindowsLocks, ExcludeEachOtherAcrossOpens) {
    using vivuraz::LockMode;
    wintest::TempFolder temp;
    const auto file = temp.path / "lock";
    const int first = vivuraz::OpenFile(file, O_RDWR | O_CREAT);
    const int second = vivuraz::OpenFile(file, O_RDWR | O_CREAT);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(vivuraz::LockWholeFile(first, LockMode::Exclusive, false));
    EXPECT_FALSE(vivuraz::LockWholeFile(second, LockMode::Exclusive, false));
    EXPECT_FALSE(vivuraz::LockWholeFile(second, LockMode::Shared, false));
    vivuraz::CloseLockedFile(first);
    ASSERT_TRUE(vivuraz::LockWholeFile(second, LockMode::Shared, false));
    const int third = vivuraz::OpenFile(file, O_RDWR);
    EXPECT_TRUE(vivuraz::LockWholeFile(third, LockMode::Shared, false));
    vivuraz::CloseLockedFile(third);
    vivuraz::CloseLockedFile(second);
}

TEST(WindowsStateFolder, IsUnderLocalAppDataUnlessNamed) {
    wintest::TempFolder temp;
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", L""), 0);
    ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", temp.path.c_str()), 0);
    EXPECT_EQ(vivuraz::StateFolderPath(), temp.path / "vivuraz-sim");
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", (temp.path / L"named-Ω").c_str()), 0);
    EXPECT_EQ(vivuraz::StateFolderPath(), temp.path / L"named-Ω");
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", L""), 0);
}

// What the DLL stores, vivuraz-sim.exe (its own process, its words given wide) reads back.
TEST(WindowsSimulator, DllAndToolShareTheStateFolder) {
    wintest::TempFolder temp;
    const auto folder = temp.path / L"state-Ω";
    ASSERT_EQ(VivuRAZSim_SetStateFolder(wintest::Utf8(folder).c_str()), 0);
    ASSERT_EQ(VivuRAZLib_Load(), 0);
    DeviceList list{};
    ASSERT_EQ(VivuRAZLib_OpenDev(&list), 0);
    ASSERT_EQ(list.count, 1);
    std::array<unsigned char, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<unsigned char>(i);
    }
    ASSERT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(list.device, 1, table.data(), 128), 0);
    ASSERT_EQ(VivuRAZLib_Unload(), 0);
    VivuRAZSim_SetStateFolder(nullptr);

    const auto dump = temp.path / "dump.bin";
    const std::wstring command = L"\"\"" +
                                 (wintest::ProgramFolder() / L"vivuraz-sim.exe").wstring() +
                                 L"\" dump config > \"" + dump.wstring() + L"\"\"";
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", folder.c_str()), 0);
    EXPECT_EQ(::_wsystem(command.c_str()), 0);
    ASSERT_EQ(::_wputenv_s(L"VIVURAZ_SIM_DIR", L""), 0);
    EXPECT_EQ(Content(dump), std::string(table.begin(), table.end()));
}

}  // namespace
