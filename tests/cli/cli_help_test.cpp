// Each command's --help: its whole synopsis as the usage line, the program's options that also
// work after it, and a pointer to the exit table, which only the program's own help holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The table's heading ends in a newline that the pointer line lacks, so searching for one never
// finds the other.
constexpr const char* kExitTable = "Exit status:\n";
constexpr const char* kExitPointer = "Exit status: see morlind-cli --help.";
constexpr const char* kGlobalsHeading = "Options of morlind-cli that also work after the command:";

// Overlapping occurrences count too, since the search resumes one character past each match:
// Count("aaa", "aa") is 2.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// The help from the heading of the program's options on.
std::string GlobalsPart(const std::string& help) {
    const std::size_t heading = help.find(kGlobalsHeading);
    // Returns "" when the heading is missing, which the test then reports as an empty part.
    return heading == std::string::npos ? "" : help.substr(heading);
}

struct HelpCase {
    std::vector<std::string> command;
    std::vector<std::string> globals;  // those the help must list
    std::vector<std::string> others;   // those that don't apply to the command
};

// For each command, every option in globals must appear after the heading of the program's
// options, and none of those in others may appear there.
const std::vector<HelpCase> kCases = {
    {{"check"}, {"--json", "--quiet", "--strict"}, {"--device", "--wait-device", "--db"}},
    {{"table"}, {"--json", "--quiet", "--strict"}, {"--device", "--db"}},
    {{"image"}, {"--json", "--quiet"}, {"--strict", "--device", "--db"}},
    {{"rom"}, {"--json", "--quiet", "--strict"}, {"--device", "--db"}},
    {{"write"}, {"--json", "--quiet", "--strict", "--device", "--wait-device", "--db"}, {}},
    {{"verify"}, {"--json", "--quiet", "--strict", "--device", "--wait-device"}, {"--db"}},
    {{"read", "config"}, {"--json", "--quiet", "--device", "--wait-device"}, {"--strict", "--db"}},
    {{"read", "firmware"}, {"--json", "--quiet", "--device"}, {"--strict", "--db"}},
    {{"version"}, {"--json", "--quiet", "--device"}, {"--strict", "--db"}},
    {{"reg", "read"}, {"--json", "--quiet", "--device"}, {"--db"}},
    {{"reg", "write"}, {"--json", "--quiet", "--device"}, {"--db"}},
    {{"devices"}, {"--json", "--quiet"}, {"--device", "--db"}},
    {{"station"}, {"--json", "--quiet", "--strict", "--device", "--db"}, {}},
    {{"pool", "create"}, {"--json", "--quiet", "--db"}, {"--device", "--strict"}},
    {{"pool", "show"}, {"--json", "--quiet", "--db"}, {"--device"}},
    {{"log"}, {"--json", "--quiet", "--db"}, {"--device", "--strict"}},
};

TEST(CliHelpTest, EachCommandListsTheProgramsOptionsThatWorkAfterItAndPointsToTheExitTable) {
    for (const HelpCase& help : kCases) {
        std::vector<std::string> words = help.command;
        words.push_back("--help");
        const auto result = testsupport::RunProgram(MORLIND_CLI_PATH, words);
        const std::string name = ::testing::PrintToString(help.command);
        ASSERT_EQ(result.exitCode, 0) << name << result.err;
        // The leading newline makes the usage line start a line of its own, with every command
        // word in order.
        std::string usage = "\nUsage: morlind-cli";
        for (const std::string& word : help.command) {
            usage += " " + word;
        }
        EXPECT_THAT(result.out, HasSubstr(usage)) << name;
        const std::string globals = GlobalsPart(result.out);
        ASSERT_FALSE(globals.empty()) << name << result.out;
        for (const std::string& option : help.globals) {
            EXPECT_THAT(globals, HasSubstr(option)) << name;
        }
        for (const std::string& option : help.others) {
            EXPECT_THAT(globals, Not(HasSubstr(option))) << name;
        }
        // Each command's help holds exactly one pointer to the exit table and never the table
        // itself.
        EXPECT_EQ(Count(result.out, kExitPointer), 1u) << name;
        EXPECT_THAT(result.out, Not(HasSubstr(kExitTable))) << name;
    }
}

TEST(CliHelpTest, TheProgramsHelpHoldsTheExitTableOnce) {
    const auto result = testsupport::RunProgram(MORLIND_CLI_PATH, {"--help"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.out, kExitTable), 1u);
    // The table has a row for 130, the station's exit.
    EXPECT_THAT(result.out, HasSubstr("130  station"));
    // The program's own help has no heading of options that work after a command.
    EXPECT_THAT(result.out, Not(HasSubstr(kGlobalsHeading)));
}

}  // namespace
}  // namespace clitest
