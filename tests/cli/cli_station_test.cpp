// morlind-cli station as a line runs it: a station process beside the test, which seats and
// pulls boards with vivuraz-sim as an operator would, and follows the station through the JSON
// events it prints as they happen. Nothing waits on a clock: each step waits for the event that
// says the station got there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "production/store.h"
#include "tests/cli/cli_fixture.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// The JSON events a station has printed so far, read as the file grows.
class EventStream {
  public:
    explicit EventStream(std::filesystem::path path) : path(std::move(path)) {}

    // The next event named `name`, skipping the others; a null event when the station's output
    // ends without one (it exited) or it never comes.
    nlohmann::json Next(const std::string& name, const testsupport::BackgroundProgram* running) {
        // A guard against a hung station, not a measurement: two minutes.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < giveUp) {
            while (read < Lines().size()) {
                const nlohmann::json event = nlohmann::json::parse(Lines()[read++]);
                seen.push_back(event);
                if (event.value("event", "") == name) {
                    return event;
                }
            }
            if (running == nullptr) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no \"" << name << "\" event from the station";
        return nullptr;
    }

    // Every event read so far, by name.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const nlohmann::json& event : seen) {
            names.push_back(event.value("event", ""));
        }
        return names;
    }

  private:
    // The complete lines of the file (a line still being written is left for later).
    const std::vector<std::string>& Lines() {
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        lines.clear();
        std::size_t start = 0;
        for (std::size_t end; (end = content.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(content.substr(start, end - start));
        }
        return lines;
    }

    std::filesystem::path path;
    std::vector<std::string> lines;
    std::vector<nlohmann::json> seen;
    std::size_t read = 0;
};

class CliStationTest : public CliTest {
  protected:
    CliStationTest() {
        Sim("unplug 1-1");  // an empty bench
        EXPECT_EQ(Run({"--db", Db(), "pool", "create", "line1", "--prefix", "00A1B2C3", "--first",
                       "D000", "--last", "D009"})
                      .exitCode,
                  0);
    }

    std::string Db() const { return (work / "production.db").string(); }

    static void Sim(const std::string& words) {
        const simtest::CliResult result = simtest::RunCli(words);
        ASSERT_EQ(result.exitCode, 0) << words << ": " << result.err;
    }

    // A station with the store of the test, its events followed in `events`.
    void Start(std::vector<std::string> words) {
        words.insert(words.begin(), {"--db", Db(), "--json", "station", "--config", "example.ini",
                                     "--serial-from", "line1", "--station", "bench-1"});
        arguments = words;
        station = std::make_unique<testsupport::BackgroundProgram>(MORLIND_CLI_PATH, words,
                                                                   (work / "station.out").string(),
                                                                   (work / "station.err").string());
        events = std::make_unique<EventStream>(work / "station.out");
        Next("waiting");
    }

    nlohmann::json Next(const std::string& name) { return events->Next(name, station.get()); }

    // The station's exit code, once every line it printed was checked against the events'
    // schema.
    int Exit() {
        const int code = station->Wait();
        station.reset();
        std::ifstream in(work / "station.out", std::ios::binary);
        const std::string out((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(EventSchemaProblems(
                      nlohmann::json{{"arguments", arguments}, {"out", out}}.dump() + "\n"),
                  "");
        return code;
    }

    std::vector<production::LogRow> Log() { return production::OpenStore(Db())->Log({}); }

    std::unique_ptr<testsupport::BackgroundProgram> station;
    std::vector<std::string> arguments;
    std::unique_ptr<EventStream> events;
};

TEST_F(CliStationTest, ThreeBoardsOneAfterAnotherAndNoneTwice) {
    Start({"--count", "3"});
    Sim("plug left");
    EXPECT_EQ(Next("attached")["key"], "left");
    const nlohmann::json first = Next("unit");
    EXPECT_EQ(first["result"], "pass");
    EXPECT_EQ(first["serial"], "00A1B2C3D000");
    // The store's part of the unit's time: taking the serial and recording the unit.
    EXPECT_GT(first["store_ms"].get<double>(), 0.0);
    EXPECT_LE(first["store_ms"].get<double>(), first["duration_ms"].get<double>() + 1.0);

    // Left stays seated while another board comes: left is never taken again, and the next
    // board only once left is gone.
    Sim("plug right");
    Sim("unplug left");
    EXPECT_EQ(Next("removed")["key"], "left");
    EXPECT_EQ(Next("attached")["key"], "right");
    EXPECT_EQ(Next("unit")["serial"], "00A1B2C3D001");
    Sim("unplug right");
    EXPECT_EQ(Next("removed")["key"], "right");
    Sim("plug");
    EXPECT_EQ(Next("unit")["serial"], "00A1B2C3D002");
    const nlohmann::json summary = Next("summary");
    // Each unit told each phase, though with timing off a write ends before it can be looked at.
    const std::vector<std::string> names = events->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "phase"), 3 * 4);  // no firmware here
    EXPECT_EQ(summary["passed"], 3);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(Next("result")["exit_code"], 0);
    EXPECT_EQ(Exit(), 0);

    const auto rows = Log();
    ASSERT_EQ(rows.size(), 3u);
    std::set<std::string> keys;
    for (const production::LogRow& row : rows) {
        EXPECT_EQ(row.result, "written");
        EXPECT_EQ(row.station, "bench-1");
        keys.insert(row.deviceKey);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"left", "right", "1-1"}));
    EXPECT_EQ(ConfigEEPROM(1)[0], CommittedTable(kExampleIni)[0]);
}

// A board pulled in the middle of its firmware write fails as device-gone; its serial stays
// spent, and the next board gets the next one.
TEST_F(CliStationTest, ABoardPulledMidWriteFailsAndItsSerialIsNotReused) {
    testsupport::WriteBytes(work / "big.bin", Bytes(16000, 0x5A));
    Sim("timing datasheet");  // 16 kB take about a second to write
    Start({"--firmware", "big.bin"});
    Sim("plug");
    while (Next("phase")["phase"] != "firmware") {
    }
    Sim("unplug 1-1");
    const nlohmann::json failed = Next("unit");
    EXPECT_EQ(failed["result"], "fail");
    EXPECT_EQ(failed["reason"], "device-gone");
    EXPECT_EQ(failed["serial"], "00A1B2C3D000");
    Next("removed");
    Sim("timing off");
    Sim("plug");
    EXPECT_EQ(Next("unit")["serial"], "00A1B2C3D001");
    Sim("unplug 1-1");
    Next("removed");
    Next("waiting");
    station->Kill(SIGINT);  // waiting: the station stops at once with its summary
    const nlohmann::json summary = Next("summary");
    EXPECT_EQ(summary["failures"]["device-gone"], 1);
    EXPECT_EQ(Exit(), 3);  // the board gone ended the last failing unit

    const auto rows = Log();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].result, "failed");
    EXPECT_EQ(rows[0].reasonCode, "device-gone");
    EXPECT_EQ(rows[1].result, "written");
}

// The first Ctrl-C lets the unit finish; a second stops at once and the unit is recorded as
// interrupted.
TEST_F(CliStationTest, CtrlCOnceFinishesTheUnitTwiceInterruptsIt) {
    testsupport::WriteBytes(work / "big.bin", Bytes(60000, 0x5A));
    Sim("timing datasheet");  // about four seconds of firmware write to stop in
    for (const int stops : {1, 2}) {
        SCOPED_TRACE(stops);
        Start({"--firmware", "big.bin"});
        Sim("plug");
        while (Next("phase")["phase"] != "firmware") {
        }
        station->Kill(SIGINT);
        Next("stopping");
        if (stops == 2) {
            station->Kill(SIGINT);
        }
        const nlohmann::json unit = Next("unit");
        EXPECT_EQ(unit["result"], stops == 1 ? "pass" : "fail");
        EXPECT_EQ(Next("summary")["units"], 1);
        EXPECT_EQ(Exit(), stops == 1 ? 0 : 130);
        Sim("unplug 1-1");
    }
    const auto rows = Log();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].result, "written");
    EXPECT_EQ(rows[1].result, "failed");
    EXPECT_EQ(rows[1].reasonCode, "interrupted");
}

// --on-unit hears of every unit with its JSON line; when the command fails, the unit keeps its
// result, the failure is told with the unit and noted in its row.
TEST_F(CliStationTest, TheOnUnitCommandHearsOfEachUnitAndItsFailureChangesNoResult) {
    const std::string heard = (work / "heard.jsonl").string();
    Start({"--count", "2", "--on-unit",
           "cat >> '" + heard + "'; echo printed; [ $(wc -l < '" + heard + "') -lt 2 ]"});
    Sim("plug left");
    const nlohmann::json first = Next("unit");
    EXPECT_EQ(first["result"], "pass");
    EXPECT_FALSE(first.contains("on_unit"));
    Sim("unplug left");
    Next("removed");
    Sim("plug right");
    const nlohmann::json second = Next("unit");
    EXPECT_EQ(second["result"], "pass");
    EXPECT_EQ(second["on_unit"], "exit 1");
    EXPECT_EQ(Exit(), 0);

    std::vector<nlohmann::json> lines;
    std::istringstream in(testsupport::ReadText(heard));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["serial"], "00A1B2C3D000");
    EXPECT_EQ(lines[1]["serial"], "00A1B2C3D001");
    EXPECT_EQ(lines[1]["result"], "pass");
    // What the command printed went to standard error, not among the events.
    EXPECT_THAT(testsupport::ReadText(work / "station.err"), HasSubstr("printed"));

    const auto rows = Log();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, "");
    EXPECT_EQ(rows[1].result, "written");
    EXPECT_EQ(rows[1].reason, "--on-unit command failed: exit 1");
}

// A pool that runs out stops the station with exit 8; the board it could not serve is not
// written.
TEST_F(CliStationTest, APoolThatRunsOutStopsTheStation) {
    ASSERT_EQ(Run({"--db", Db(), "pool", "create", "short", "--prefix", "00A1B2C4", "--first",
                   "0000", "--last", "0000"})
                  .exitCode,
              0);
    arguments = {"--db",          Db(),    "--json",    "station", "--config", "example.ini",
                 "--serial-from", "short", "--station", "bench-1"};
    station = std::make_unique<testsupport::BackgroundProgram>(MORLIND_CLI_PATH, arguments,
                                                               (work / "station.out").string(),
                                                               (work / "station.err").string());
    events = std::make_unique<EventStream>(work / "station.out");
    Sim("plug");
    EXPECT_EQ(Next("unit")["result"], "pass");
    Sim("unplug 1-1");
    Next("removed");
    Sim("plug");
    const nlohmann::json refused = Next("unit");
    EXPECT_EQ(refused["result"], "fail");
    EXPECT_EQ(refused["reason"], "store");
    EXPECT_THAT(refused["message"].get<std::string>(), HasSubstr("exhausted"));
    EXPECT_EQ(Exit(), 8);
    EXPECT_EQ(Log().size(), 1u);
}

}  // namespace
}  // namespace clitest
