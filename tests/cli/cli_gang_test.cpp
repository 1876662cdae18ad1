// Several boards at once, as real processes against the simulated controller with timed
// EEPROMs: one program per device (a second one finds it busy, a killed one leaves it free),
// and write, verify and read config over many devices in one command, each device in a program
// of its own, with a pool that holds too few serials, a board that fails its verify and a board
// pulled out in the middle.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "production/store.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/held_station.h"
#include "tests/production/store_backend.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using productiontest::BackendKind;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// A 64 KiB firmware: with timing at a quarter of the datasheet's, its write takes a second.
constexpr std::int32_t kQuarterDatasheet = 250'000;

// Each line of a --json run is parsed without throwing. A line that is not a JSON object fails the
// test but is still kept, so the events stay in output order.
std::vector<nlohmann::json> Events(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        events.push_back(nlohmann::json::parse(line, nullptr, false));
        EXPECT_TRUE(events.back().is_object()) << line;
    }
    return events;
}

// Keeps, in output order, the events whose "event" field equals name. An event lacking the field
// counts as named "".
std::vector<nlohmann::json> EventsNamed(const std::string& out, const std::string& name) {
    std::vector<nlohmann::json> named;
    for (const auto& event : Events(out)) {
        if (event.value("event", "") == name) {
            named.push_back(event);
        }
    }
    return named;
}

class CliGangTest : public CliTest {
  protected:
    CliGangTest() {
        // There are 65535 bytes, each the low byte of i * 13 (0, 13, 26, ... wrapping at 256), so
        // the image is large enough to keep a timed write busy and it varies from byte to byte.
        std::vector<unsigned char> raw(65535);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            raw[i] = static_cast<unsigned char>(i * 13);
        }
        testsupport::WriteBytes(work / "big.bin", raw);
    }

    // morlind-cli in the background, its output in NAME.out and NAME.err.
    std::unique_ptr<testsupport::BackgroundProgram> Background(
        const std::string& name, const std::vector<std::string>& arguments) {
        // Each name gets its own .out and .err files in the working folder, which Out and Err read
        // back while or after the program runs.
        return std::make_unique<testsupport::BackgroundProgram>(MORLIND_CLI_PATH, arguments,
                                                                (work / (name + ".out")).string(),
                                                                (work / (name + ".err")).string());
    }

    // True once a program holds the device's lock: its lock file names the holder.
    bool Held(const std::string& key) const {
        // WaitFor polls until the lock file exists and is non-empty, and returns false if it gives
        // up first.
        const auto file = temp / "runtime" / "morlind" / ("device-" + key + ".lock");
        return WaitFor(
            [&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; });
    }

    std::string Out(const std::string& name) const {
        return testsupport::ReadText(work / (name + ".out"));
    }
    std::string Err(const std::string& name) const {
        return testsupport::ReadText(work / (name + ".err"));
    }
};

TEST_F(CliGangTest, AKilledHolderLeavesTheDeviceToTheNextAndWaitingGetsIt) {
    // Slowing the simulated EEPROMs keeps the holder's 64 KiB write, and its hold on the lock,
    // going while the other commands run.
    VivuRAZSim_SetTiming(kQuarterDatasheet);
    auto holder = Background("holder", {"write", "--device", "1-1", "--firmware", "big.bin"});
    ASSERT_TRUE(Held("1-1"));

    // Exit 3 is what a busy device gives. The message carries the holder's number and, after "on",
    // a name that the store test below shows to be the --station value.
    const auto busy = Run({"version", "--device", "1-1"});
    EXPECT_EQ(busy.exitCode, 3);
    EXPECT_THAT(busy.err, ContainsRegex("device 1-1 is busy \\(held by [0-9]+ on [^ ]+\\)"));
    // The list of devices shows it held, without reading it.
    const auto listed = EventsNamed(Run({"--json", "devices"}).out, "device");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_THAT(listed[0].value("busy", ""), HasSubstr("device 1-1 is busy"));

    // SIGKILL gives the holder no chance to release its lock, so the next run shows that a dead
    // holder's lock file no longer keeps the device busy.
    holder->Kill(SIGKILL);
    // The test expects 128 plus the signal's number as the killed program's status.
    EXPECT_EQ(holder->Wait(), 128 + SIGKILL);
    EXPECT_EQ(Run({"version", "--device", "1-1"}).exitCode, 0);

    // A program that may wait gets the device once its holder is done with it.
    holder = Background("holder2", {"write", "--device", "1-1", "--firmware", "big.bin"});
    ASSERT_TRUE(Held("1-1"));
    // Without --wait-device this run would fail with exit 3 like the busy run above. With it, the
    // run must wait until holder2 is done and then succeed, and holder2 must also finish with 0.
    const auto waited = Run(
        {"--json", "write", "--device", "1-1", "--wait-device", "60", "--config", "example.ini"});
    EXPECT_EQ(waited.exitCode, 0) << waited.out;
    EXPECT_EQ(holder->Wait(), 0) << Err("holder2");
}

TEST_F(CliGangTest, ReadConfigWritesAnIniFilePerDeviceAndVerifyComparesEach) {
    // Three devices, 1-1 to 1-3, are attached, and only 1-2 is given a configuration.
    VivuRAZSim_Attach(3);
    ASSERT_EQ(Run({"write", "--device", "1-2", "--config", "example.ini"}).exitCode, 0);

    const auto read = Run({"read", "config", "--device", "all", "--ini", "inis"});
    EXPECT_EQ(read.exitCode, 2) << read.err;  // erased devices can't give an INI file
    EXPECT_THAT(read.out, HasSubstr("[1-2] "));
    EXPECT_TRUE(std::filesystem::exists(work / "inis" / "1-2.ini"));
    // Erased 1-1 gets no INI file.
    EXPECT_FALSE(std::filesystem::exists(work / "inis" / "1-1.ini"));
    EXPECT_EQ(Run({"check", "inis/1-2.ini"}).exitCode, 0);
    // The plain summary counts 1-2 as passed and the two erased devices as failed.
    EXPECT_THAT(read.out, HasSubstr("3 devices: 1 passed, 2 failed"));

    const auto verify = Run({"--json", "verify", "--device", "1-3,1-2", "--config", "example.ini"});
    // The gang exits with 5 because erased 1-3 fails its verify with 5, while 1-2 matches
    // example.ini and gives 0.
    EXPECT_EQ(verify.exitCode, 5);
    const auto results = EventsNamed(verify.out, "device_result");
    ASSERT_EQ(results.size(), 2u);
    std::map<std::string, int> exits;
    for (const auto& result : results) {
        exits[result["key"]] = result["exit_code"];
    }
    EXPECT_EQ(exits, (std::map<std::string, int>{{"1-2", 0}, {"1-3", 5}}));
    // Only 1-2 may report a verified event.
    for (const auto& event : EventsNamed(verify.out, "verified")) {
        EXPECT_EQ(event["key"], "1-2");
    }
    const auto summary = EventsNamed(verify.out, "gang_summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["devices"][0]["key"], "1-2");  // in key order
    EXPECT_EQ(summary[0]["devices"][1]["key"], "1-3");
    EXPECT_EQ(Events(verify.out).back()["event"], "result");

    // Keys not attached fail on their own; the summary's order reads digit runs as numbers.
    const auto absent = Run({"verify", "--device", "1-10,1-9", "--config", "example.ini"});
    // Neither key is attached, so both fail with 3. The regex requires 1-9 before 1-10, which
    // plain string order would reverse.
    EXPECT_EQ(absent.exitCode, 3);
    EXPECT_THAT(absent.out, ContainsRegex("1-9 +FAILED \\(exit 3\\)[^\n]*\n +1-10 +FAILED"));
}

TEST_F(CliGangTest, WhatAGangCantDoIsAWrongCommandLine) {
    VivuRAZSim_Attach(2);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each line must be refused as a usage error with exit 1. The lines cover a gang on a command
    // that can't take one, a key named twice, a key such as ../x, and standard input or output
    // where each device needs a file of its own.
    const std::vector<Case> cases = {
        {{"version", "--device", "all"}, "work with write, verify, read config and station"},
        {{"write", "--device", "1-1,1-1", "--config", "example.ini"}, "named twice"},
        {{"write", "--device", "1-1,../x", "--config", "example.ini"}, "separated by commas"},
        {{"write", "--device", "all", "--config", "-"}, "standard input"},
        {{"read", "config", "--device", "all", "--ini", "-"}, "a folder"},
    };
    for (const Case& c : cases) {
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments[0] << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    // Device 1's configuration EEPROM is still 128 bytes of FF, so none of the refused lines wrote
    // to it.
    EXPECT_EQ(ConfigEEPROM(1), Bytes(128, 0xFF));
}

// With a production store: SQLite and PostgreSQL.
class CliGangStoreTest : public CliGangTest, public testing::WithParamInterface<BackendKind> {
  protected:
    // Every store test starts with the pool "line", which has prefix 00A1B2 and suffixes 000000 to
    // FFFFFF, so its first serials are 00A1B2000000, 00A1B2000001 and so on.
    CliGangStoreTest() : backend(productiontest::MakeBackend(GetParam())) {
        const auto created = Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first",
                                  "000000", "--last", "FFFFFF"});
        EXPECT_EQ(created.exitCode, 0) << created.err;
    }

    testsupport::ProgramResult Cli(std::vector<std::string> words) {
        // --db is a program option, so it goes before the command words. Cli runs the result,
        // while WithDb only builds the words for Background.
        words.insert(words.begin(), {"--db", backend->Db()});
        return Run(words);
    }

    std::vector<std::string> WithDb(std::vector<std::string> words) const {
        words.insert(words.begin(), {"--db", backend->Db()});
        return words;
    }

    std::unique_ptr<production::Store> Store() { return production::OpenStore(backend->Db()); }

    // The serial the configuration EEPROM of the device `reference` holds.
    static std::string BoardSerial(std::int32_t reference) {
        const Bytes table = ConfigEEPROM(reference);
        // Takes the 12 bytes at offsets 4 to 15 of the table as text, to compare with the
        // 12-character serials the pool hands out.
        return std::string(table.begin() + 4, table.begin() + 16);
    }

    std::unique_ptr<productiontest::TestBackend> backend;
};

TEST_P(CliGangStoreTest, TwoProgramsForOneBoardOneIsBusyAndTheLogMatchesTheBoard) {
    VivuRAZSim_SetTiming(kQuarterDatasheet);
    // st-a takes the lock and a serial before its slow 64 KiB write, and st-b arrives while that
    // write is running.
    auto first = Background(
        "first", WithDb({"write", "--device", "1-1", "--config", "example.ini", "--firmware",
                         "big.bin", "--serial-from", "line", "--station", "st-a"}));
    ASSERT_TRUE(Held("1-1"));
    const auto second = Cli({"write", "--device", "1-1", "--config", "example.ini", "--firmware",
                             "abc.bin", "--serial-from", "line", "--station", "st-b"});
    EXPECT_EQ(second.exitCode, 3);
    // The busy message names st-a, the --station of the program holding the device.
    EXPECT_THAT(second.err, ContainsRegex("device 1-1 is busy \\(held by [0-9]+ on st-a\\)"));
    EXPECT_EQ(first->Wait(), 0) << Err("first");

    const auto rows = Store()->Log({});
    ASSERT_EQ(rows.size(), 1u);  // the busy one took no serial
    EXPECT_EQ(rows[0].station, "st-a");
    EXPECT_EQ(rows[0].result, "written");
    // The one logged serial is the one the board holds.
    EXPECT_EQ(rows[0].serial, BoardSerial(1));
    // The image starts with its length, low byte first, so 65535 gives FF FF. The next byte is
    // big.bin's first, 0 * 13 = 0, whereas abc.bin from st-b would have started with 03 00.
    EXPECT_EQ(FirmwareEEPROM(3), (Bytes{0xFF, 0xFF, 0x00}));  // the 65535 bytes' length field
}

TEST_P(CliGangStoreTest, AGangOfFourWithOneFailedVerify) {
    VivuRAZSim_Attach(4);
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimFirmware, 1, 1);  // one board's firmware won't verify
    const auto gang =
        Cli({"--json", "write", "--device", "all", "--config", "example.ini", "--firmware",
             "abc.bin", "--serial-from", "line", "--station", "gang-1"});
    // One failed verify makes the whole gang exit 5, while the other three boards still pass.
    EXPECT_EQ(gang.exitCode, 5) << gang.out << gang.err;

    std::set<std::string> serials;
    for (const auto& event : EventsNamed(gang.out, "serial")) {
        serials.insert(event["serial"].get<std::string>());
        EXPECT_TRUE(event.contains("key"));
    }
    // Four devices got four distinct serials.
    EXPECT_EQ(serials.size(), 4u);
    const auto summary = EventsNamed(gang.out, "gang_summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["passed"], 3);
    EXPECT_EQ(summary[0]["failed"], 1);
    const auto result = Events(gang.out).back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["exit_code"], 5);

    std::map<std::string, std::string> resultByKey;
    // The log is keyed by device, and a failed row must give verify-mismatch as its reason.
    for (const auto& row : Store()->Log({})) {
        resultByKey[row.deviceKey] = row.result;
        if (row.result == "failed") {
            EXPECT_EQ(row.reasonCode, "verify-mismatch");
        }
    }
    ASSERT_EQ(resultByKey.size(), 4u);
    int written = 0;
    for (std::int32_t reference = 1; reference <= 4; ++reference) {
        const std::string key = "1-" + std::to_string(reference);
        EXPECT_TRUE(serials.count(BoardSerial(reference))) << key;  // each board its own serial
        written += resultByKey[key] == "written" ? 1 : 0;
    }
    // Three boards are written and one failed, matching the summary's counts.
    EXPECT_EQ(written, 3);
}

TEST_P(CliGangStoreTest, APoolWithFewerSerialsThanBoardsTouchesNone) {
    // Suffixes 0000 to 0002 give 3 serials, one short of the 4 devices attached below.
    ASSERT_EQ(Cli({"pool", "create", "small", "--prefix", "00C0FFEE", "--first", "0000", "--last",
                   "0002"})
                  .exitCode,
              0);
    VivuRAZSim_Attach(4);
    // Clearing the journal lets the loop at the end see only what this gang did.
    VivuRAZSim_ClearJournal();
    const auto gang =
        Cli({"write", "--device", "all", "--config", "example.ini", "--serial-from", "small"});
    // A short pool gives exit 8, with no log rows and no Access call in the journal: no device was
    // touched.
    EXPECT_EQ(gang.exitCode, 8);
    EXPECT_THAT(gang.err, HasSubstr("pool \"small\" has 3 serials left, fewer than the 4 devices"));
    EXPECT_TRUE(Store()->Log({}).empty());
    for (const std::string& line : simtest::JournalLines()) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("Access"))) << "a device was touched";
    }
}

TEST_P(CliGangStoreTest, ABoardPulledOutDuringAGangWriteFailsAloneAndItsSerialIsKept) {
    VivuRAZSim_Attach(3);
    VivuRAZSim_SetTiming(kQuarterDatasheet);
    auto gang = Background(
        "gang", WithDb({"--json", "write", "--device", "all", "--config", "example.ini",
                        "--firmware", "big.bin", "--serial-from", "line", "--station", "gang-2"}));
    // Once 1-2 is held, the gang has started its per-device programs.
    ASSERT_TRUE(Held("1-2"));
    const auto store = Store();
    // With all three serials allocated, every device's program has reached the store before the
    // board is pulled.
    ASSERT_TRUE(WaitFor([&] { return store->ShowPool("line").allocated == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the firmware write
    // Pulling 1-2 in the middle of its write must fail only that device.
    ASSERT_EQ(VivuRAZSim_Unplug("1-2"), 0);

    const int exitCode = gang->Wait();
    EXPECT_NE(exitCode, 0);
    std::map<std::string, int> exits;
    for (const auto& result : EventsNamed(Out("gang"), "device_result")) {
        exits[result["key"]] = result["exit_code"];
    }
    ASSERT_EQ(exits.size(), 3u) << Out("gang");
    EXPECT_EQ(exits["1-1"], 0);
    EXPECT_EQ(exits["1-3"], 0);
    // The gang's exit code is the failed device's own.
    EXPECT_EQ(exits["1-2"], exitCode);

    std::map<std::string, production::LogRow> rows;
    for (const auto& row : store->Log({})) {
        rows[row.deviceKey] = row;
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["1-2"].result, "failed");
    EXPECT_FALSE(rows["1-2"].reasonCode.empty());
    // Serials 000000 to 000002 went to the three devices. next stays at 000003 even though 1-2
    // failed, so the pulled board's serial is not handed out again.
    EXPECT_EQ(store->ShowPool("line").next, "00A1B2000003");  // its serial is not handed out again
}

TEST_P(CliGangStoreTest, AStationOnEveryPortTakesBoardsAsTheyComeAndGo) {
    // No board is attached at first, so the stations wait on the ports while the test plugs boards
    // in one at a time.
    ASSERT_EQ(VivuRAZSim_Attach(0), 0);
    VivuRAZSim_SetTiming(50'000);
    auto stations = Background(
        "stations",
        WithDb({"--json", "station", "--device", "all", "--config", "example.ini", "--firmware",
                "abc.bin", "--serial-from", "line", "--station", "line-4", "--poll", "20"}));
    const auto store = Store();
    // written(n) waits until the pool counts n serials as written, one per finished unit.
    const auto written = [&](std::uint64_t units) {
        return WaitFor([&] { return store->ShowPool("line").written == units; });
    };
    ASSERT_EQ(VivuRAZSim_Plug("1-1", nullptr), 0);
    ASSERT_TRUE(written(1)) << Out("stations");
    ASSERT_EQ(VivuRAZSim_Plug("1-2", nullptr), 0);
    ASSERT_TRUE(written(2)) << Out("stations");
    // A board taken from port 1-1 and another seated there: that port's station takes it too,
    // while 1-2's board, left seated, is not programmed again.
    ASSERT_EQ(VivuRAZSim_Unplug("1-1"), 0);
    // Waiting for the removed event ensures the station has seen the port empty before a new board
    // is seated there.
    ASSERT_TRUE(WaitFor([&] { return Out("stations").find("\"removed\"") != std::string::npos; }));
    ASSERT_EQ(VivuRAZSim_Plug("1-1", nullptr), 0);
    ASSERT_TRUE(written(3)) << Out("stations");

    stations->Kill(SIGINT);
    EXPECT_EQ(stations->Wait(), 0) << Err("stations");
    std::vector<std::string> unitKeys;
    std::set<std::string> serials;
    for (const auto& unit : EventsNamed(Out("stations"), "unit")) {
        EXPECT_EQ(unit["result"], "pass");
        unitKeys.push_back(unit["key"]);
        serials.insert(unit["serial"].get<std::string>());
    }
    // Units appear in the order the boards were seated, with port 1-1 twice.
    EXPECT_EQ(unitKeys, (std::vector<std::string>{"1-1", "1-2", "1-1"}));
    EXPECT_EQ(serials.size(), 3u);
    const auto summary = EventsNamed(Out("stations"), "gang_summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["passed"], 2);  // the two ports' stations
    EXPECT_EQ(store->Log({}).size(), 3u);
}

// Ctrl-C twice while every port's board is in its firmware write: the signals reach each
// port's station, which records its unit as interrupted and stops at once; the gang ends with
// 130 and no unit is left without its outcome.
TEST_P(CliGangStoreTest, CtrlCTwiceStopsEveryPortsStationAtOnce) {
    ASSERT_EQ(VivuRAZSim_Attach(0), 0);
    VivuRAZSim_SetTiming(kQuarterDatasheet);
    auto stations = Background(
        "stations",
        WithDb({"--json", "station", "--device", "all", "--config", "example.ini", "--firmware",
                "big.bin", "--serial-from", "line", "--station", "line-5", "--poll", "20"}));
    // Counts the events with the given name and, when phase is given, only those whose phase field
    // matches it.
    const auto count = [&](const std::string& name, const std::string& phase = "") {
        std::size_t found = 0;
        for (const auto& event : EventsNamed(Out("stations"), name)) {
            found += phase.empty() || event.value("phase", "") == phase ? 1 : 0;
        }
        return found;
    };
    ASSERT_EQ(VivuRAZSim_Plug("1-1", nullptr), 0);
    ASSERT_EQ(VivuRAZSim_Plug("1-2", nullptr), 0);
    // Both ports' boards are now in their firmware write.
    ASSERT_TRUE(WaitFor([&] { return count("phase", "firmware") == 2; })) << Out("stations");
    stations->Kill(SIGINT);
    // After the first SIGINT, each port's station must announce that it is stopping. The second
    // SIGINT then stops both at once.
    ASSERT_TRUE(WaitFor([&] { return count("stopping") == 2; })) << Out("stations");
    stations->Kill(SIGINT);

    // An interrupted station gives 130, the station row of the program's exit table.
    EXPECT_EQ(stations->Wait(), 130) << Err("stations");
    std::set<std::string> keys;
    for (const auto& unit : EventsNamed(Out("stations"), "unit")) {
        EXPECT_EQ(unit["result"], "fail");
        EXPECT_EQ(unit["reason"], "interrupted");
        keys.insert(unit["key"].get<std::string>());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"1-1", "1-2"}));
    const auto rows = Store()->Log({});
    // The store agrees with the events: two rows, both failed as interrupted.
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.result, "failed");
        EXPECT_EQ(row.reasonCode, "interrupted");
    }
}

// Each CliGangStoreTest runs once against SQLite and once against PostgreSQL, and BackendName
// names the instances.
INSTANTIATE_TEST_SUITE_P(Stores, CliGangStoreTest,
                         testing::Values(BackendKind::Sqlite, BackendKind::Postgresql),
                         productiontest::BackendName);

}  // namespace
}  // namespace clitest
