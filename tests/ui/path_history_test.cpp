/*
 * Tests the two path-history files kept in the current folder and the browse counter.
 * ReadPathHistory returns at most five entries in file order and accepts CR LF or bare LF line
 * ends; a missing file is created empty and reported as nullopt that one time. UpdatePathHistory
 * puts the browsed path first, drops an older identical line (letter case counts), keeps five
 * lines and ends each written line in CR LF. A failed write leaves the old file unchanged and
 * leaves no other file behind. Each test runs in its own temporary folder made current by
 * ScopedCurrentDir, so the relative history name resolves there.
 */
#include "ui/path_history.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;
using testsupport::WriteText;
using ui::PathHistory;

// The ini history name is used as a relative path, so each test's ScopedCurrentDir decides which
// folder it is read from and written to.
constexpr const char* kName = ui::kIniHistoryName;

std::string ReadText(const std::filesystem::path& file) {
    const std::vector<unsigned char> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Lists only plain names, in the order the directory iterator gives them; the tests compare it
// with a one-name vector, so the order never matters.
std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

struct ReadCase {
    const char* what;
    std::string content;
    PathHistory expected;
};

// Each case writes the file, reads it, and then checks the file bytes again, so reading never
// rewrites or normalises the file. For example "A\r\n\r\nC\r\n" keeps its empty middle entry and
// gives {"A", "", "C"}, while seven lines give only A to E.
TEST(PathHistoryRead, GivesFiveEntriesInFileOrder) {
    const std::string longPath(300, 'p');
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"two lines", "/a/one.ini\r\n/b/two.ini\r\n", {"/a/one.ini", "/b/two.ini"}},
        {"bare line feeds", "/a/one.ini\n/b/two.ini\n", {"/a/one.ini", "/b/two.ini"}},
        {"last line without line end", "A\r\n/b/two.ini", {"A", "/b/two.ini"}},
        {"empty line keeps its place", "A\r\n\r\nC\r\n", {"A", "", "C"}},
        {"long line whole", longPath + "\r\nB\r\n", {longPath, "B"}},
        {"more than five lines", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n", {"A", "B", "C", "D", "E"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedCurrentDir cwd(dir.path());
        WriteText(dir / kName, c.content);
        EXPECT_EQ(ui::ReadPathHistory(kName), std::optional(c.expected));
        EXPECT_EQ(ReadText(dir / kName), c.content);
    }
}

TEST(PathHistoryRead, CreatesMissingFileEmpty) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    EXPECT_EQ(ui::ReadPathHistory(kName), std::nullopt);  // the list it fills stays empty
    EXPECT_EQ(ReadText(dir / kName), "");
    EXPECT_EQ(ui::ReadPathHistory(kName), PathHistory{});  // an empty history: five empty items
}

// The folder in the name does not exist, so the file can be neither opened nor created; the check
// on the temporary folder shows the call did not create the missing folder or any stray file in
// its place.
TEST(PathHistoryRead, FileThatCanBeNeitherReadNorCreatedGivesEmptyHistory) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    EXPECT_EQ(ui::ReadPathHistory("no-such-folder/BrowsedINIPath.txt"), std::nullopt);
    EXPECT_TRUE(FolderContents(dir.path()).empty());
}

struct UpdateCase {
    std::optional<std::string> before;  // nothing: no history file
    std::string browsed;
    std::string after;
};

// The browsed path goes to the front and any equal line is removed from its old place. For
// example, browsing "C" over A..E gives C, A, B, D, E, and browsing "F" pushes E off the end. The
// file is rewritten even when the order does not change, as with "A".
TEST(PathHistoryUpdate, PutsNewPathFirstAndKeepsFiveDistinctLines) {
    const std::string fiveLines = "A\r\nB\r\nC\r\nD\r\nE\r\n";
    const UpdateCase cases[] = {
        {fiveLines, "F", "F\r\nA\r\nB\r\nC\r\nD\r\n"},
        {fiveLines, "A", "A\r\nB\r\nC\r\nD\r\nE\r\n"},
        {fiveLines, "B", "B\r\nA\r\nC\r\nD\r\nE\r\n"},
        {fiveLines, "C", "C\r\nA\r\nB\r\nD\r\nE\r\n"},
        {fiveLines, "D", "D\r\nA\r\nB\r\nC\r\nE\r\n"},
        {fiveLines, "E", "E\r\nA\r\nB\r\nC\r\nD\r\n"},
        {"A\r\nB\r\n", "C", "C\r\nA\r\nB\r\n"},
        {"A\r\nB\r\n", "B", "B\r\nA\r\n"},
        {"", "A", "A\r\n"},
        {std::nullopt, "A", "A\r\n"},
        // Letter case counts: both spellings stay.
        {"/home/u/Fw.bin\r\n", "/home/u/fw.bin", "/home/u/fw.bin\r\n/home/u/Fw.bin\r\n"},
        // Whatever the old line ends were, every line written ends in CR LF.
        {"A\nB\n", "C", "C\r\nA\r\nB\r\n"},
        {"A\r\nB", "C", "C\r\nA\r\nB\r\n"},
        {"A\r\nB", "B", "B\r\nA\r\n"},
        // Lines beyond the fifth don't count and are dropped.
        {fiveLines + "F\r\nG\r\n", "F", "F\r\nA\r\nB\r\nC\r\nD\r\n"},
        // A path that could not be read back as one line is not recorded.
        {"A\r\n", "X\nY", "A\r\n"},
        {"A\r\n", "", "A\r\n"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.before.value_or("(no file)") + " <- " + c.browsed);
        TempDir dir;
        ScopedCurrentDir cwd(dir.path());
        if (c.before) {
            WriteText(dir / kName, *c.before);
        }
        ui::UpdatePathHistory(c.browsed, kName);
        EXPECT_EQ(ReadText(dir / kName), c.after);
        // Only the history name may remain in the folder, so whatever update uses while writing is
        // gone afterwards.
        EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{kName});
    }
}

// The path is 6 + 294 = 300 characters. Updating twice makes the second update find the long line
// already first and dedupe it, so no length cut shows up on either pass or on the reload.
TEST(PathHistoryUpdate, LongPathSurvivesUpdateAndReloadWhole) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    const std::string longPath = "/data/" + std::string(294, 'x');
    WriteText(dir / kName, "/short.ini\r\n");
    ui::UpdatePathHistory(longPath, kName);
    ui::UpdatePathHistory(longPath, kName);
    EXPECT_EQ(ui::ReadPathHistory(kName), (PathHistory{longPath, "/short.ini"}));
}

// Stops file writes beyond a few bytes while it lives, so a write fails part-way through.
class ScopedFileSizeLimit {
  public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // again. SIGXFSZ is ignored first, so a write past the limit fails with an error instead of
    // killing the test process.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the old handler, so no write can exceed the small limit while
    // the default action could kill the process.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  private:
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
};

TEST(PathHistoryUpdate, FailedWriteLeavesOldHistory) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    const std::string before = "A\r\nB\r\nC\r\nD\r\nE\r\n";
    WriteText(dir / kName, before);
    {
        // Four bytes is shorter than the new first line "/new/path.ini\r\n" (15 bytes), so the
        // update fails before its first line is complete.
        ScopedFileSizeLimit limit(4);
        ui::UpdatePathHistory("/new/path.ini", kName);
    }
    EXPECT_EQ(ReadText(dir / kName), before);
    EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{kName});
}

// CountBrowse adds one to the counter and returns true once the counter was already 5 or more,
// meaning from the sixth browse onward. A negative start is reset to 1, as -3 and INT32_MIN show.
// INT32_MAX wraps to INT32_MIN and still returns true.
TEST(PathHistoryBrowse, CountsAndDropsFifthItemFromTheSixthBrowse) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct {
        std::int32_t before;
        bool dropFifth;
        std::int32_t after;
    } const cases[] = {
        {0, false, 1},  {4, false, 5},    {5, true, 6},       {9, true, 10},
        {-3, false, 1}, {kMin, false, 1}, {kMax, true, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::int32_t count = c.before;
        EXPECT_EQ(ui::CountBrowse(count), c.dropFifth);
        EXPECT_EQ(count, c.after);
    }
}

}  // namespace
