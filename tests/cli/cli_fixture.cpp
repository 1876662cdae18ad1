/*
 * Test fixture that runs morlind-cli as a child process in a working folder seeded with
 * example.ini and abc.bin, with the simulator's journal switched on. Run records the arguments and
 * output of each --json run as one JSON line, and TearDown hands all of them to a Python schema
 * checker when the test ends. CommittedTable builds the expected configuration table through the
 * desktop's load-and-commit path. ConfigEEPROM and FirmwareEEPROM read device memory back through
 * the library. JsonEvents drops the start event from a --json run's output and returns the names
 * of the rest.
 */
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "config/form_commit.h"
#include "config/form_state.h"
#include "config/ini_reader.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {

CliTest::CliTest() {
    testsupport::WriteText(work / "example.ini", kExampleIni);
    testsupport::WriteBytes(work / "abc.bin", kRawAbc);
    VivuRAZSim_SetJournal(1);
}

testsupport::ProgramResult CliTest::Run(const std::vector<std::string>& arguments,
                                        const std::string& input) {
    testsupport::ProgramResult result = testsupport::RunProgram(MORLIND_CLI_PATH, arguments, input);
    // Only runs whose arguments hold "--json" as a word of its own are recorded.
    if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
        // The dump is compact and on one line, and invalid UTF-8 in the output is replaced instead
        // of throwing, so the checker gets exactly one record per line.
        jsonRuns += nlohmann::json{{"arguments", arguments}, {"out", result.out}}.dump(
                        -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                    "\n";
    }
    return result;
}

void CliTest::TearDown() {
    // A test without any --json run skips the checker altogether.
    if (!jsonRuns.empty()) {
        EXPECT_EQ(EventSchemaProblems(jsonRuns), "");
    }
}

std::string EventSchemaProblems(const std::string& runs) {
    const testsupport::ProgramResult checked =
        testsupport::RunProgram(MORLIND_PYTHON, {MORLIND_CHECK_EVENTS, MORLIND_EVENT_SCHEMA}, runs);
    // A failing exit with nothing on stdout means the checker itself could not run. Otherwise
    // stdout holds the problems, and it is empty when every event holds.
    if (checked.exitCode != 0 && checked.out.empty()) {
        return "the check could not run: " + checked.err;
    }
    return checked.out;
}

Bytes CliTest::CommittedTable(const std::string& ini) {
    testsupport::TempDir dir;
    testsupport::WriteText(dir / "c.ini", ini);
    config::ConfigTable table;
    config::FormState state = config::StartupFormState();
    const config::LoadResult loaded = config::LoadIniFile((dir / "c.ini").string(), table, state);
    EXPECT_FALSE(loaded.refusal);
    // This follows the desktop's order: the loaded assignments go on top of the browsed form's
    // input, which is then committed against the state the load filled in.
    const config::FormInput input =
        config::FormAfterLoad(config::BrowsedFormInput(), loaded.assignments);
    const config::FormCommit commit = config::CommitForm(input, state);
    EXPECT_TRUE(commit.Succeeded());
    return {commit.table.bytes.begin(), commit.table.bytes.end()};
}

Bytes CliTest::ConfigEEPROM(std::int32_t device) {
    Bytes content(128);
    // The library is loaded before each access, and all 128 bytes are read from offset 0. A return
    // of 0 is expected.
    VivuRAZLib_Load();
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(device, 0, content.data(), 128), 0);
    return content;
}

Bytes CliTest::FirmwareEEPROM(std::size_t length, std::int32_t device) {
    Bytes content(length);
    VivuRAZLib_Load();
    EXPECT_EQ(VivuRAZLib_Q4870_AccessFirmwareEEPROM(device, 0, content.data(),
                                                    static_cast<std::int32_t>(length)),
              0);
    return content;
}

std::vector<std::string> CliTest::WorkingFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> JsonEvents(const std::string& out) {
    std::vector<std::string> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Parsing without exceptions yields a discarded value for a bad line. The check below
        // reports it, and the loop goes on.
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(event.is_discarded()) << "not JSON: " << line;
        // A line without an "event" field counts as an event named "".
        events.push_back(event.value("event", std::string()));
    }
    EXPECT_FALSE(events.empty());
    // The guard keeps front() and erase() off an empty vector after the failed check above.
    if (!events.empty()) {
        EXPECT_EQ(events.front(), "start");
        events.erase(events.begin());
    }
    return events;
}

}  // namespace clitest
