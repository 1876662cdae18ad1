// Path histories under faults: an update whose process is killed part-way keeps the old history
// whole, and a folder in place of the history file reads as an empty history and is left alone.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/path_history.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;
using ui::PathHistory;

// The bin history is used here, and it is the same name in the temporary current folder for the
// parent and the forked child.
constexpr const char* kName = ui::kBinHistoryName;
const std::string kOldHistory = "/fw/one.bin\r\n/fw/two.bin\r\n/fw/three.bin\r\n";

std::string ReadText(const fs::path& file) {
    const std::vector<unsigned char> bytes = testsupport::ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

TEST(PathHistoryFault, KilledUpdateKeepsTheOldHistory) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    testsupport::WriteText(dir / kName, kOldHistory);
    const std::optional<PathHistory> before = ui::ReadPathHistory(kName);

    // stdio buffers are flushed before fork so that the child does not hold a copy of output still
    // waiting to be written.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The default SIGXFSZ action is restored so that writing past the limit kills the child,
        // which the parent then sees through WIFSIGNALED and WTERMSIG.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{8, 8};  // the new history's first line doesn't fit
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ui::UpdatePathHistory("/fw/new-firmware.bin", kName);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    // The old bytes and the parsed history must both survive the killed update. A later update in
    // the parent then proceeds normally and puts the new path ahead of "/fw/one.bin".
    EXPECT_EQ(ReadText(dir / kName), kOldHistory);
    EXPECT_EQ(ui::ReadPathHistory(kName), before);
    ui::UpdatePathHistory("/fw/new-firmware.bin", kName);
    EXPECT_EQ(ui::ReadPathHistory(kName).value()[0], "/fw/new-firmware.bin");
    EXPECT_EQ(ui::ReadPathHistory(kName).value()[1], "/fw/one.bin");
}

// A folder with a file inside stands where the history file would be. Reading gives nullopt, and
// updating neither replaces the folder nor touches its content.
TEST(PathHistoryFault, FolderInPlaceOfTheHistoryIsLeftAlone) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    fs::create_directory(dir / kName);
    testsupport::WriteText(dir / kName / "inside", "kept");

    EXPECT_EQ(ui::ReadPathHistory(kName), std::nullopt);
    ui::UpdatePathHistory("/fw/new-firmware.bin", kName);
    EXPECT_EQ(ui::ReadPathHistory(kName), std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / kName));
    EXPECT_EQ(ReadText(dir / kName / "inside"), "kept");
}

}  // namespace
