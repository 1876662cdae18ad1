// morlind-cli on a production line, against a SQLite file and a real PostgreSQL server: serial
// pools, units written and logged, stations side by side as real processes each with its own
// simulated controller, a station killed mid-unit, a server restarted under running stations,
// and the messages of what can't be done.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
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
using ::testing::HasSubstr;
using ::testing::Not;

// Parameterised over the store backend: each TEST_P runs once per value listed in the
// INSTANTIATE_TEST_SUITE_P at the end of the file.
class CliProductionTest : public CliTest, public testing::WithParamInterface<BackendKind> {
  protected:
    // The backend comes from GetParam when the fixture is built, so Cli, Store and Station all
    // point at one store for the whole test.
    CliProductionTest() : backend(productiontest::MakeBackend(GetParam())) {}

    // morlind-cli with the store of the test.
    testsupport::ProgramResult Cli(std::vector<std::string> words, const std::string& input = "") {
        // --db is put before the caller's words, so it reaches morlind-cli as a global option
        // ahead of the command.
        words.insert(words.begin(), {"--db", backend->Db()});
        return Run(words, input);
    }

    // A fresh handle on the test's store, for reading pools and rows directly rather than through
    // the CLI.
    std::unique_ptr<production::Store> Store() { return production::OpenStore(backend->Db()); }

    // A shell script, run in the background, that runs morlind-cli with the store of the test.
    std::unique_ptr<testsupport::BackgroundProgram> Station(const std::string& name,
                                                            const std::string& script) {
        // bash -c gets the station name as $0 and the store as $1. The setup puts them into $cli
        // and $db for the script, which can also use "$0" as its station name. Each station's
        // output and errors go to files named after it.
        const std::string setup = "cli='" + std::string(MORLIND_CLI_PATH) + "'; db=\"$1\"; ";
        return std::make_unique<testsupport::BackgroundProgram>(
            "/bin/bash", std::vector<std::string>{"-c", setup + script, name, backend->Db()},
            (work / (name + ".out")).string(), (work / (name + ".err")).string());
    }

    std::unique_ptr<productiontest::TestBackend> backend;
};

// The serials handed out, from --json lines.
std::vector<std::string> Serials(const std::string& jsonLines) {
    // Parsing without exceptions turns a non-JSON line into a discarded value, which is skipped;
    // value("event", "") also copes with a line that has no event member. Serials come back in the
    // order they were printed.
    std::vector<std::string> serials;
    std::istringstream lines(jsonLines);
    for (std::string line; std::getline(lines, line);) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "serial") {
            serials.push_back(event["serial"]);
        }
    }
    return serials;
}

// Every --json line after the start event, parsed.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    // A line that isn't JSON is kept as a discarded value, not dropped. The first line must be the
    // start event; removing it makes index 0 the first event after it.
    std::vector<nlohmann::json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        events.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    EXPECT_FALSE(events.empty());
    if (!events.empty()) {
        EXPECT_EQ(events.front()["event"], "start");
        events.erase(events.begin());
    }
    return events;
}

TEST_P(CliProductionTest, UnitsTakeTheNextSerialAndAreLogged) {
    // A 9-digit prefix plus 3-digit first and last gives 12-digit serials: 00A1B2C3D000 to
    // 00A1B2C3D0FF, 256 of them, printed in upper case although the prefix was given in lower
    // case.
    const auto created =
        Cli({"pool", "create", "line1", "--prefix", "00a1b2c3d", "--first", "0", "--last", "0FF"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_THAT(created.out, HasSubstr("00A1B2C3D000 to 00A1B2C3D0FF"));

    const auto first = Cli({"--json", "write", "--config", "example.ini", "--firmware", "abc.bin",
                            "--serial-from", "line1", "--station", "bench-3"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Serials(first.out), std::vector<std::string>{"00A1B2C3D000"});
    EXPECT_THAT(first.out, HasSubstr("\"serial\":\"00A1B2C3D000\",\"unit\":1"));
    const Bytes table = ConfigEEPROM();
    // Bytes 4 to 15 of the table hold the serial's 12 characters as text.
    EXPECT_EQ(std::string(table.begin() + 4, table.begin() + 16), "00A1B2C3D000");

    // A write that does not verify is logged as failed, and its serial is gone all the same.
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 30, 1);
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line1", "--new-serial"})
                  .exitCode,
              5);
    // Rework keeps the serial the device holds, one the pool handed out.
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--keep-serial", "--serial-from", "line1"})
                  .exitCode,
              0);
    // This unit draws 00A1B2C3D002, so the pool shows next 00A1B2C3D003: three serials handed out,
    // two written, one failed, plus one rework.
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line1"}).exitCode, 0);

    const auto shown = Cli({"pool", "show", "line1"});
    EXPECT_THAT(shown.out, HasSubstr("next 00A1B2C3D003"));
    EXPECT_THAT(shown.out, HasSubstr("written:     2"));
    EXPECT_THAT(shown.out, HasSubstr("failed:      1"));
    EXPECT_THAT(shown.out, HasSubstr("reworked:    1"));

    // Rows come in unit order: written, failed, rework, written.
    const auto rows = Store()->Log({});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].station, "bench-3");
    EXPECT_EQ(rows[0].result, "written");
    EXPECT_EQ(rows[0].firmwareSha256,
              "3359a0a30a8bec214387738bebeb35b4412a84276dd95c58b565ad41929dc814");
    EXPECT_THAT(rows[0].identity, HasSubstr("\"serial_number\":\"00A1B2C3D000\""));
    // 256 'F' characters are the hexadecimal form of 128 bytes of 0xFF, the previous table of an
    // erased device.
    EXPECT_EQ(rows[0].previousTable, std::string(256, 'F'));  // an erased device
    EXPECT_EQ(rows[1].result, "failed");
    // The first mismatch is byte 30, the byte the simulator corrupted.
    EXPECT_EQ(rows[1].firstMismatch, 30);
    EXPECT_THAT(rows[1].reason, HasSubstr("differs from what was written at byte 30"));
    EXPECT_EQ(rows[2].kind, "rework");
    EXPECT_EQ(rows[2].serial, "00A1B2C3D001");  // what the failed unit left on the device

    const auto csv = Cli({"log", "--csv", "--pool", "line1"});
    EXPECT_THAT(csv.out, HasSubstr("unit,time,station,pool,serial,kind,"));
    // A header line plus four rows gives five line ends.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 5);
}

TEST_P(CliProductionTest, WhatCantBeDoneIsSaidClearly) {
    // Each case pairs a command line with its exit code and a part of its error. Here, malformed
    // values and unknown pools end with 2, and a refused time or a conflicting option with 1.
    const struct {
        std::vector<std::string> words;
        int exitCode;
        std::string error;
    } cases[] = {
        {{"pool", "create", "bad", "--prefix", "0G", "--first", "0", "--last", "FFFFFFFFFF"},
         2,
         "--prefix \"0G\" is not hexadecimal"},
        {{"pool", "create", "short", "--first", "0", "--last", "FFFF"}, 2, "(12 to 20 allowed)"},
        {{"pool", "show", "nowhere"}, 2, "nowhere"},
        {{"write", "--config", "example.ini", "--serial-from", "nowhere"}, 2, "nowhere"},
        {{"log", "--since", "yesterday"}, 1, "yesterday"},
        {{"write", "--erase-config", "--serial-from", "line"}, 1, "excludes"},
    };
    for (const auto& c : cases) {
        const auto result = Cli(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.words) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.error));
    }
    // Pool two has exactly two serials, 00A1B2C3D400 and 00A1B2C3D401. Both are used by the loop,
    // so the third draw finds the pool exhausted and ends with exit 8.
    ASSERT_EQ(
        Cli({"pool", "create", "two", "--prefix", "00A1B2C3D4", "--first", "00", "--last", "01"})
            .exitCode,
        0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "two", "--new-serial"})
                      .exitCode,
                  0);
    }
    const auto exhausted =
        Cli({"write", "--config", "example.ini", "--serial-from", "two", "--new-serial"});
    EXPECT_EQ(exhausted.exitCode, 8);
    EXPECT_THAT(exhausted.err, HasSubstr("pool \"two\" is exhausted"));
}

// Eight stations at once on one pool, each a process with its own simulated controller:
// 1,600 units, 1,600 distinct serials, each logged once.
TEST_P(CliProductionTest, EightStationsShareOnePoolWithoutADuplicate) {
    // 16,777,216 serials, far more than the 1,600 the stations take.
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    std::vector<std::unique_ptr<testsupport::BackgroundProgram>> stations;
    // Each station loops 200 times and stops at the first failing run with that run's exit code,
    // so a non-zero Wait points at the station that failed; "$0" becomes its --station name.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "station-" + std::to_string(i);
        // Each station a machine of its own: its devices, and the runtime folder of their locks.
        stations.push_back(Station(
            name, "export VIVURAZ_SIM_DIR='" + (temp / name).string() + "' XDG_RUNTIME_DIR='" +
                      (temp / name).string() +
                      "'; mkdir -p \"$XDG_RUNTIME_DIR\"; for unit in $(seq 200); do \"$cli\" --db "
                      "\"$db\" --json write "
                      "--config example.ini --firmware abc.bin --serial-from line --new-serial "
                      "--station \"$0\""
                      " || exit $?; done"));
    }
    std::vector<std::string> handedOut;
    // Each station must end with exit 0 and print exactly 200 serials; 8 times 200 distinct
    // serials gives the 1,600 checked below.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "station-" + std::to_string(i);
        EXPECT_EQ(stations[i]->Wait(), 0) << testsupport::ReadText(work / (name + ".err"));
        const auto serials = Serials(testsupport::ReadText(work / (name + ".out")));
        EXPECT_EQ(serials.size(), 200u) << name;
        handedOut.insert(handedOut.end(), serials.begin(), serials.end());
    }
    EXPECT_EQ(std::set<std::string>(handedOut.begin(), handedOut.end()).size(), 1600u);
    // Counts log rows per serial: 1,600 keys, each counted once and each written, means no serial
    // was logged twice or left unwritten.
    std::map<std::string, int> logged;
    for (const auto& row : Store()->Log({})) {
        EXPECT_EQ(row.result, "written") << row.serial;
        ++logged[row.serial];
    }
    EXPECT_EQ(logged.size(), 1600u);
    for (const auto& [serial, count] : logged) {
        EXPECT_EQ(count, 1) << serial;
    }
}

// A station killed after its serial was handed out and before its device was written: the
// serial shows abandoned and is never handed out again.
TEST_P(CliProductionTest, AStationKilledMidUnitLeavesItsSerialAbandoned) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    std::unique_ptr<testsupport::BackgroundProgram> station;
    // lock is the descriptor that holds the station once it has taken its serial; it is negative
    // when the station never got there. The station is started inside the callback, so it runs
    // while the hold is in place.
    const int lock = HoldStationAfterItsSerial(folder, backend->Db(), "line", [&] {
        station = Station("doomed",
                          "exec \"$cli\" --db \"$db\" write --config example.ini "
                          "--serial-from line --station doomed");
    });
    ASSERT_GE(lock, 0) << "the station never took its serial";
    const auto store = Store();
    // SIGKILL while held gives the station no chance to record anything. Because the script uses
    // exec, Wait sees the killed morlind-cli itself, reported as 128 plus the signal number.
    station->Kill(SIGKILL);
    EXPECT_EQ(station->Wait(), 128 + SIGKILL);
    ::close(lock);

    // The killed unit's serial counts as abandoned, and the next serial is 00A1B2000001:
    // 00A1B2000000 is not handed out again.
    const auto pool = store->ShowPool("line");
    EXPECT_EQ(pool.abandoned, 1u);
    EXPECT_EQ(pool.next, "00A1B2000001");
    // This write takes 00A1B2000001, so the log holds the abandoned row and then the written one.
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line"}).exitCode, 0);
    const auto rows = store->Log({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "00A1B2000000");
    EXPECT_EQ(rows[0].result, "abandoned");
    EXPECT_EQ(rows[1].serial, "00A1B2000001");
    EXPECT_EQ(rows[1].result, "written");
}

// Reads lines from `fd` until one is a --json event named `name`; every line read is kept in
// `lines`. False when the pipe ends, or nothing comes for 30 seconds, before such a line.
bool ReadUntilEvent(int fd, const std::string& name, std::vector<std::string>& lines) {
    // Holds bytes read but not yet ended by a newline, so a line split across two reads is parsed
    // only once it is whole.
    std::string pending;
    for (;;) {
        // Complete lines already buffered are checked before reading more, so an event that
        // arrived in the same block as earlier lines is found without waiting.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            // A line that isn't JSON is kept in lines but can never match.
            const auto event = nlohmann::json::parse(lines.back(), nullptr, false);
            if (!event.is_discarded() && event.value("event", "") == name) {
                return true;
            }
        }
        // Waits up to 30000 ms, that is 30 seconds. A timeout or a poll error ends the search with
        // false.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0) {
            return false;
        }
        char block[4096];
        // A read of 0 means every writer has closed the pipe; the event can no longer come.
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0) {
            return false;
        }
        pending.append(block, static_cast<std::size_t>(got));
    }
}

// A supervising program reads each event as it happens: the serial a station took reaches the
// pipe before the device is written, so a station killed then has told it.
TEST_P(CliProductionTest, EventsReachThePipeAsTheyHappen) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    const std::filesystem::path pipe = work / "events";
    // A named pipe, so the station's standard output can be read while it runs.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // O_NONBLOCK lets a read-only open of a FIFO return before any writer has opened it, where a
    // plain open would block here.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<testsupport::BackgroundProgram> station;
    const int lock = HoldStationAfterItsSerial(folder, backend->Db(), "line", [&] {
        // The station's standard output is the pipe, and its errors go to a file.
        station = std::make_unique<testsupport::BackgroundProgram>(
            MORLIND_CLI_PATH,
            std::vector<std::string>{"--db", backend->Db(), "--json", "write", "--config",
                                     "example.ini", "--serial-from", "line"},
            pipe.string(), (work / "station.err").string());
    });
    ASSERT_GE(lock, 0) << "the station never took its serial";
    std::vector<std::string> lines;
    // Read while the station is still held, so success shows the serial event was delivered before
    // the station's run ended, not flushed at exit.
    const bool told = ReadUntilEvent(reader, "serial", lines);
    station->Kill(SIGKILL);  // still waiting for the controller: the write has not begun
    EXPECT_EQ(station->Wait(), 128 + SIGKILL);
    ::close(lock);
    ::close(reader);
    ASSERT_TRUE(told) << "the serial event did not reach the pipe while the station ran";
    // Exactly two lines arrived: the start event and the serial event, and nothing after them.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "start");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["serial"], "00A1B2000000");
    // Killed before its write, the unit's serial is counted as abandoned.
    EXPECT_EQ(Store()->ShowPool("line").abandoned, 1u);
}

// A station takes a serial only from a device that answered: with no device, or one whose table
// can't be read, no serial is taken and no row is left.
TEST_P(CliProductionTest, NoDeviceMeansNoSerialAndNoRow) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // With no device attached, the write ends with exit 3.
    VivuRAZSim_Attach(0);
    auto result = Cli({"write", "--config", "example.ini", "--serial-from", "line"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    VivuRAZSim_Attach(1);
    // The device is back, but reading its configuration fails with status 7; that too ends with
    // exit 3, before any serial is drawn.
    VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, 7, 1);
    result = Cli({"write", "--config", "example.ini", "--serial-from", "line"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_THAT(result.err, HasSubstr("can't read its configuration (status 7), so no serial"));
    // Neither failed run drew a serial or left a row.
    EXPECT_EQ(Store()->ShowPool("line").allocated, 0u);
    EXPECT_TRUE(Store()->Log({}).empty());
}

TEST_P(CliProductionTest, ASerializedDeviceIsRefusedUnlessReworkOrANewSerialIsAsked) {
    // 4,096 serials, 00A1B2C3D000 to 00A1B2C3DFFF.
    ASSERT_EQ(Cli({"pool", "create", "line1", "--prefix", "00A1B2C3", "--first", "D000", "--last",
                   "DFFF"})
                  .exitCode,
              0);
    ASSERT_EQ(
        Cli({"write", "--config", "example.ini", "--serial-from", "line1", "--station", "bench-1"})
            .exitCode,
        0);
    // The device already holds the serial of unit 1, so a plain write is refused with exit 2 and
    // draws nothing: allocated stays at 1.
    const auto refused = Cli({"write", "--config", "example.ini", "--serial-from", "line1"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("device 1 holds serial 00A1B2C3D000, written to unit 1 by "
                                       "station bench-1 on 20"));
    EXPECT_THAT(refused.err, HasSubstr("use --keep-serial to rework it, or --new-serial"));
    EXPECT_EQ(Store()->ShowPool("line1").allocated, 1u);

    // --new-serial draws 00A1B2C3D001 and reports a replaced event for the device's old serial.
    const auto renewed = Cli(
        {"--json", "write", "--config", "example.ini", "--serial-from", "line1", "--new-serial"});
    EXPECT_EQ(renewed.exitCode, 0) << renewed.err;
    EXPECT_EQ(Serials(renewed.out), std::vector<std::string>{"00A1B2C3D001"});
    EXPECT_THAT(renewed.out, HasSubstr("\"event\":\"replaced\""));
    // --keep-serial then reworks the device with 00A1B2C3D001, the serial it now holds.
    const auto kept =
        Cli({"write", "--config", "example.ini", "--serial-from", "line1", "--keep-serial"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_THAT(kept.out, HasSubstr("serial 00A1B2C3D001 kept"));

    const auto rows = Store()->Log({});
    ASSERT_EQ(rows.size(), 3u);
    // Unit 1's row points at unit 2, which replaced it; unit 2's row has no replacement.
    EXPECT_EQ(rows[0].replacedBy, 2);
    EXPECT_EQ(rows[1].replacedBy, std::nullopt);
    EXPECT_EQ(rows[2].kind, "rework");
    EXPECT_EQ(rows[2].deviceKey, "1-1");  // the key the library reports
    EXPECT_THAT(Cli({"log"}).out, HasSubstr("00A1B2C3D000  new  written, replaced by unit 2"));
    EXPECT_THAT(Cli({"pool", "show", "line1"}).out, HasSubstr("replaced:    1"));
}

TEST_P(CliProductionTest, KeepSerialKeepsTheDevicesSerialByteForByte) {
    // Puts a lower-case serial on the device through --set, with no pool involved.
    ASSERT_EQ(
        Cli({"write", "--config", "example.ini", "--set", "serial_number=00a1b2c3d0ff"}).exitCode,
        0);
    // Creating a pool makes the store exist, so the next write has a store to log its row in; this
    // call's exit code is not checked.
    Cli({"pool", "create", "other", "--first", "0", "--last", "FFFFFFFFFFFFF"});
    const auto kept = Cli({"write", "--config", "example.ini", "--keep-serial"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    const Bytes table = ConfigEEPROM();
    // The serial is kept exactly as the device holds it, in lower case, and the row records it the
    // same way.
    EXPECT_EQ(std::string(table.begin() + 4, table.begin() + 16), "00a1b2c3d0ff");
    EXPECT_EQ(Store()->Log({}).at(0).serial, "00a1b2c3d0ff");
}

TEST_P(CliProductionTest, AContradictoryOrForgingCommandLineIsRefused) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // Each line must be refused with exit 1: a serial set next to a pool or next to --keep-serial,
    // whatever the case of the key; a station name with a line break, an escape sequence, 65
    // characters, or nothing at all; --new-serial without a pool; --keep-serial together with
    // --new-serial.
    const std::vector<std::vector<std::string>> lines{
        {"write", "--config", "example.ini", "--serial-from", "line", "--set",
         "serial_number=00A1B2FFFFFF"},
        {"write", "--config", "example.ini", "--keep-serial", "--set", "SERIAL_NUMBER=0"},
        {"write", "--config", "example.ini", "--serial-from", "line", "--station",
         "bench\n2026-12-13T00:00:00.000Z  forged"},
        {"write", "--config", "example.ini", "--serial-from", "line", "--station", "\x1b[31mred"},
        {"write", "--config", "example.ini", "--serial-from", "line", "--station",
         std::string(65, 's')},
        {"write", "--config", "example.ini", "--serial-from", "line", "--station", ""},
        {"write", "--config", "example.ini", "--new-serial"},
        {"write", "--config", "example.ini", "--keep-serial", "--serial-from", "line",
         "--new-serial"},
    };
    for (const auto& words : lines) {
        const auto result = Cli(words);
        EXPECT_EQ(result.exitCode, 1) << testing::PrintToString(words) << result.err;
    }
    // No refused line left a row.
    EXPECT_TRUE(Store()->Log({}).empty());
    // A 64-character station name is accepted, so 64 is the longest allowed.
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line", "--station",
                   std::string(64, 's')})
                  .exitCode,
              0);
}

// A failed unit is logged with its reason code and, like a written one, its serial and unit are
// in the command's result; a unit written without read-back never reads like a verified one.
TEST_P(CliProductionTest, TheLogSaysWhatWasVerifiedAndWhyAUnitFailed) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // Read-back differs at byte 30, so the write ends with exit 5.
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 30, 1);
    const auto failed =
        Cli({"--json", "write", "--config", "example.ini", "--serial-from", "line"});
    EXPECT_EQ(failed.exitCode, 5);
    // The last event after start is the command's result, and it still names the serial and unit
    // of the failed write.
    const auto result = JsonLines(failed.out).back();
    EXPECT_EQ(result["serial"], "00A1B2000000");
    EXPECT_EQ(result["unit"], 1);
    EXPECT_EQ(result["ok"], false);
    // With --no-verify the unit ends with exit 0, but its row must not read like a verified one.
    EXPECT_EQ(
        Cli({"write", "--config", "example.ini", "--serial-from", "line", "--no-verify"}).exitCode,
        0);

    const auto rows = Store()->Log({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reasonCode, "verify-mismatch");
    EXPECT_EQ(rows[0].verified, false);
    // Each row records the version of the tool that wrote it.
    EXPECT_EQ(rows[0].toolVersion, MORLIND_VERSION);
    EXPECT_EQ(rows[1].result, "written, not verified");
    EXPECT_EQ(rows[1].reasonCode, "");
    const auto text = Cli({"log"}).out;
    EXPECT_THAT(text, HasSubstr("00A1B2000000  new  failed (verify-mismatch): device 1:"));
    EXPECT_THAT(text, HasSubstr("00A1B2000001  new  written, not verified\n"));
    // The pool counts the unverified unit as written and shows it apart: 1 written, 1 of them not
    // verified.
    EXPECT_THAT(Cli({"pool", "show", "line"}).out, HasSubstr("written:     1 (1 not verified)"));
}

// Rows hold text from stations and hand edits: the text log escapes control characters, the
// CSV is RFC 4180 with formulas neutralised, the JSON has the identity as an object and nulls.
TEST_P(CliProductionTest, EveryLogFormatIsSafeToRead) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // The = form makes -bench the station name rather than an option.
    ASSERT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line", "--station=-bench"})
                  .exitCode,
              0);
    // A row written straight into the table, past the tool's own checks: no pool, a station with a
    // line break and an escape byte, and a reason that begins with =.
    backend->Execute(
        "INSERT INTO morlind_units (pool_id, serial, kind, allocated_at, station, host, pid, "
        "handed_out, result, reason) VALUES (NULL, '00A1B2000000', 'rework', "
        "'2026-12-13T10:00:00.000Z', 'evil\n2026-12-13T10:00:01.000Z  forged\x1b[31m', 'h', 1, "
        "1, 'failed', '=HYPERLINK(\"http://x\",\"y\")')");

    const auto text = Cli({"log"});
    EXPECT_EQ(text.exitCode, 0);
    // The line break and the escape byte show as \x0A and \x1B. No raw escape byte is left, and
    // the two rows give exactly two line ends.
    EXPECT_THAT(text.out, HasSubstr("evil\\x0A2026-12-13T10:00:01.000Z  forged\\x1B[31m"));
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 2);

    const auto csv = Cli({"log", "--csv"}).out;
    // Records end with \r\n. A field starting with - or = gets a leading apostrophe, and quotes
    // inside a quoted field are doubled.
    EXPECT_THAT(csv, HasSubstr("\r\n1,"));
    EXPECT_THAT(csv, HasSubstr(",'-bench,line,"));
    EXPECT_THAT(csv, HasSubstr(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\","));
    EXPECT_THAT(csv, HasSubstr(",\"evil\n2026"));  // a quoted field keeps its line end

    // Two rows and a final event follow the start event; index 0 is the row the tool wrote.
    const auto events = JsonLines(Cli({"--json", "log"}).out);
    ASSERT_EQ(events.size(), 3u);
    const auto& first = events[0];
    // The identity is a JSON object, not a string, and absent reason and first mismatch are null.
    EXPECT_EQ(first["identity"]["serial_number"], "00A1B2000000");
    EXPECT_TRUE(first["reason"].is_null());
    EXPECT_TRUE(first["first_mismatch"].is_null());
    EXPECT_EQ(first["verified"], true);
    const auto& forged = events[1];
    // The directly written row has no pool and no identity, and both come out as null.
    EXPECT_TRUE(forged["pool"].is_null());
    EXPECT_TRUE(forged["identity"].is_null());
}

TEST_P(CliProductionTest, PoolsAreCountedExactlyAndImportedWhole) {
    const auto none = Cli({"pool", "list"});
    // Exit 8 before any pool is created: the store does not exist yet.
    EXPECT_EQ(none.exitCode, 8);  // no store yet
    // 20 hexadecimal digits give 16^20 = 1208925819614629174706176 serials. --json gives the size
    // as a string, so it stays exact beyond what a JSON double can hold.
    auto result = Cli({"pool", "create", "huge", "--first", "0", "--last", "FFFFFFFFFFFFFFFFFFFF"});
    EXPECT_THAT(result.out, HasSubstr("(1208925819614629174706176 serials) created"));
    result = Cli({"--json", "pool", "show", "huge"});
    EXPECT_THAT(result.out, HasSubstr("\"size\":\"1208925819614629174706176\""));
    // AB plus 10 zero digits is one serial, AB0000000000. Below, AB00 plus 8 zero digits would
    // give the same serial, so that pool is refused with exit 2.
    result =
        Cli({"pool", "create", "one", "--prefix", "AB", "--first", "0", "--last", "0000000000"});
    EXPECT_THAT(result.out, HasSubstr("(1 serial) created"));
    result =
        Cli({"pool", "create", "twin", "--prefix", "AB00", "--first", "0", "--last", "00000000"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err,
                HasSubstr("overlaps pool \"one\": both would give serial AB0000000000"));

    // Standard input with \r\n line ends gives two serials, handed out in file order, so the first
    // unit gets 00C0FFEE0002.
    result = Cli({"pool", "import", "labels", "-"}, "00C0FFEE0002\r\n00C0FFEE0001\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("(2 serials) imported"));
    // The second line is already in pool one, so the import ends with exit 2, and pool list shows
    // that none of pool more was kept.
    result = Cli({"pool", "import", "more", "-"}, "00C0FFEE0003\nAB0000000000\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("line 2 of standard input: serial AB0000000000 is in pool "
                                      "\"one\" already"));
    const auto written =
        Cli({"--json", "write", "--config", "example.ini", "--serial-from", "labels"});
    EXPECT_EQ(Serials(written.out), std::vector<std::string>{"00C0FFEE0002"});
    EXPECT_EQ(Cli({"pool", "list"}).out.find("more"), std::string::npos);
}

TEST_P(CliProductionTest, AStoreThatIsNotThereIsNotMadeByAccident) {
    // On PostgreSQL the server is there but holds no store, and log says so with exit 8.
    if (GetParam() == BackendKind::Postgresql) {
        const auto result = Cli({"log"});
        EXPECT_EQ(result.exitCode, 8);
        EXPECT_THAT(result.err, HasSubstr("no production store in PostgreSQL at"));
        return;
    }
    // A path where no file exists; every command, including a dry run, must stop with exit 8
    // rather than create it.
    const std::string typo = (work / "prodution.db").string();
    const std::vector<std::vector<std::string>> commands{
        {"log"},
        {"pool", "list"},
        {"pool", "show", "line"},
        {"write", "--config", "example.ini", "--serial-from", "line"},
        {"write", "--config", "example.ini", "--serial-from", "line", "--dry-run"},
    };
    for (auto words : commands) {
        words.insert(words.begin(), {"--db", typo});
        const auto result = Run(words);
        EXPECT_EQ(result.exitCode, 8) << testing::PrintToString(words);
        EXPECT_THAT(result.err, HasSubstr("no production store at " + typo));
    }
    // No file was made at the path, and the device still holds 128 bytes of 0xFF.
    EXPECT_FALSE(std::filesystem::exists(typo));
    EXPECT_EQ(ConfigEEPROM(), Bytes(128, 0xFF));  // no device was written either
}

// A serial from a pool or the device is the configuration's serial: the INI file needs no
// serial_number line, and the one table written carries the given serial.
TEST_P(CliProductionTest, APoolSerialNeedsNoSerialLine) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // Cuts the text from serial_number up to manufacturer_string, which removes the serial line of
    // the example INI.
    std::string noSerial = kExampleIni;
    noSerial.erase(noSerial.find("serial_number"),
                   noSerial.find("manufacturer_string") - noSerial.find("serial_number"));
    testsupport::WriteText(work / "no-serial.ini", noSerial);
    // Without a pool or --keep-serial, the INI file lacking a serial is refused with exit 2.
    EXPECT_EQ(Cli({"write", "--config", "no-serial.ini"}).exitCode, 2);

    const auto dry =
        Cli({"write", "--config", "no-serial.ini", "--serial-from", "line", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_THAT(dry.out, HasSubstr("00A1B2000000"));
    EXPECT_THAT(dry.out, Not(HasSubstr("000000000000")));
    const auto kept = Cli({"write", "--config", "no-serial.ini", "--keep-serial", "--dry-run"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_THAT(kept.out, HasSubstr("the one the device holds (left empty above)"));

    const auto written = Cli({"write", "--config", "no-serial.ini", "--serial-from", "line"});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    const Bytes table = ConfigEEPROM();
    // The single table written carries the pool's first serial at bytes 4 to 15.
    EXPECT_EQ(std::string(table.begin() + 4, table.begin() + 16), "00A1B2000000");
}

TEST_P(CliProductionTest, VersionNeedsNoDevice) {
    // --version succeeds with no device attached and prints exactly the name, the version and a
    // newline.
    VivuRAZSim_Attach(0);
    const auto result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("morlind-cli ") + MORLIND_VERSION + "\n");
}

TEST_P(CliProductionTest, TheSummaryCountsEachGroup) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    // The shared words of a new-serial unit; each use appends its station name last.
    const std::vector<std::string> unit{"write", "--config",     "example.ini", "--serial-from",
                                        "line",  "--new-serial", "--station"};
    for (const char* station : {"bench-1", "bench-1", "bench-2"}) {
        auto words = unit;
        words.push_back(station);
        ASSERT_EQ(Cli(words).exitCode, 0);
    }
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 30, 1);
    auto words = unit;
    words.push_back("bench-2");
    // bench-2's second unit fails read-back and ends with exit 5; the rework after it draws from
    // no pool.
    EXPECT_EQ(Cli(words).exitCode, 5);
    EXPECT_EQ(
        Cli({"write", "--config", "example.ini", "--keep-serial", "--station", "bench-2"}).exitCode,
        0);

    const auto text = Cli({"log", "--summary"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("station  written  failed  abandoned  in_progress  reworked  "
                                    "yield   median_ms  p95_ms  skipped\n"));
    // bench-1 has 2 written out of 2, so 100.0%. bench-2 has 1 written and 1 failed, so 50.0%, and
    // its rework is counted apart from the yield.
    EXPECT_THAT(text.out, testing::ContainsRegex("bench-1  2 +0 +0 +0 +0 +100.0%"));
    EXPECT_THAT(text.out, testing::ContainsRegex("bench-2  1 +1 +0 +0 +1 +50.0%"));

    // Grouped by reason code: the group with no code first, verify-mismatch next, then the result
    // event.
    const auto reasons = JsonLines(Cli({"--json", "log", "--summary", "--by", "reason"}).out);
    ASSERT_EQ(reasons.size(), 3u);  // no reason code, verify-mismatch, and the result
    EXPECT_TRUE(reasons[0]["group"].is_null());
    // The 3 units written without a reason code share the null group.
    EXPECT_EQ(reasons[0]["written"], 3);
    EXPECT_EQ(reasons[1]["group"], "verify-mismatch");
    EXPECT_EQ(reasons[1]["failed"], 1);
    // verify-mismatch holds only the failure, so its yield is 0.0, while its timing is still a
    // number.
    EXPECT_EQ(reasons[1]["yield"], 0.0);
    EXPECT_TRUE(reasons[1]["median_ms"].is_number());

    const auto csv = Cli({"log", "--summary", "--by", "pool", "--csv"}).out;
    // The first row has an empty pool: the rework drew from no pool and shows only reworked 1.
    EXPECT_THAT(csv, HasSubstr("pool,written,failed,abandoned,in_progress,reworked,yield,"
                               "median_ms,p95_ms,skipped\r\n,0,0,0,0,1,,"));
    // Pool line has 3 written and 1 failed, so 3 of 4 gives 75.0%.
    EXPECT_THAT(csv, HasSubstr("\r\nline,3,1,0,0,0,75.0%,"));
    // Serials drawn for a unit that never committed are the pool's, not a station's.
    EXPECT_THAT(csv, testing::ContainsRegex("\r\nline,3,1,0,0,0,75.0%,[0-9]+,[0-9]+,0\r\n"));
    // Grouped by station, the default, skipped is null.
    EXPECT_EQ(JsonLines(Cli({"--json", "log", "--summary"}).out)[0]["skipped"], nullptr);
    // --by without --summary is refused with exit 1.
    EXPECT_EQ(Cli({"log", "--by", "day"}).exitCode, 1);  // --by needs --summary
}

// A store on read-only media, or a snapshot: the folder and the file may not be written. The
// reading commands open it read-only and read it; the file is left exactly as it was. Root may
// write whatever the modes say, so there the commands run as the user nobody, from copies of
// the program, its store module and the device library in a folder that user may reach: the
// build folder may lie in a private folder (root's home is 0700).
class CliReadOnlyStoreTest : public CliTest {
  protected:
    // Needs work only as root. The copies go into a folder opened to everyone (0755), and the test
    // is skipped when nobody still can't run the copied program.
    void SetUp() override {
        CliTest::SetUp();
        if (::geteuid() != 0) {
            return;
        }
        namespace fs = std::filesystem;
        fs::permissions(programs.path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        for (const fs::path file :
             {MORLIND_CLI_PATH, MORLIND_PRODUCTION_MODULE_PATH, MORLIND_VIVURAZ_LIBRARY_PATH}) {
            // The program, its store module and the device library are copied into that folder.
            fs::copy_file(file, programs / file.filename().string());
        }
        const auto reachable =
            testsupport::RunProgram(kRunuser, {"-u", "nobody", "--", "test", "-x", ReaderCli()});
        if (reachable.exitCode != 0) {
            GTEST_SKIP() << "the user nobody cannot run " << ReaderCli()
                         << ": a folder above the temporary folder is closed to it (set TMPDIR "
                            "to a folder every user may reach)";
        }
    }

    // Not root, the modes already bind the current user, so the command runs as it is. As root,
    // runuser runs it as nobody, and LD_LIBRARY_PATH points at the copies so the module and
    // library load from the reachable folder.
    testsupport::ProgramResult RunAsReader(std::vector<std::string> words) {
        if (::geteuid() != 0) {
            return Run(words);
        }
        words.insert(words.begin(), {"-u", "nobody", "--", "/usr/bin/env",
                                     "LD_LIBRARY_PATH=" + programs.path().string(), ReaderCli()});
        return testsupport::RunProgram(kRunuser, words);
    }

  private:
    static constexpr const char* kRunuser = "/usr/sbin/runuser";
    // The path of the copied morlind-cli in the programs folder.
    std::string ReaderCli() const {
        return (programs / std::filesystem::path(MORLIND_CLI_PATH).filename().string()).string();
    }
    testsupport::TempDir programs;
};

TEST_F(CliReadOnlyStoreTest, ReadingCommandsWorkOnAStoreTheyMayNotWrite) {
    // A store is made and given one written unit while still writable; its bytes and modification
    // time are kept for comparison.
    testsupport::TempDir media;
    const std::filesystem::path folder = media / "snapshot";
    std::filesystem::create_directory(folder);
    const std::string db = (folder / "production.db").string();
    ASSERT_EQ(Run({"--db", db, "pool", "create", "line", "--prefix", "00A1B2", "--first", "000000",
                   "--last", "FFFFFF"})
                  .exitCode,
              0);
    ASSERT_EQ(
        Run({"--db", db, "write", "--config", "example.ini", "--serial-from", "line"}).exitCode, 0);
    const std::string bytes = testsupport::ReadText(db);
    const auto modified = std::filesystem::last_write_time(db);
    using std::filesystem::perms;
    // The media folder is opened to everyone (0755), the store file is made read-only (0444) and
    // its folder read-and-search only (0555).
    std::filesystem::permissions(media.path(), perms::owner_all | perms::group_read |
                                                   perms::group_exec | perms::others_read |
                                                   perms::others_exec);
    std::filesystem::permissions(db, perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read |
                                             perms::group_exec | perms::others_read |
                                             perms::others_exec);

    // log, pool list and pool show must all work on the read-only store.
    const auto log = RunAsReader({"--db", db, "log"});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    EXPECT_THAT(log.out, HasSubstr("00A1B2000000  new  written"));
    const auto list = RunAsReader({"--db", db, "pool", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("pool line: 00A1B2000000 to 00A1B2FFFFFF, next 00A1B2000001"));
    const auto show = RunAsReader({"--db", db, "pool", "show", "line"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_THAT(show.out, HasSubstr("written:     1"));
    // A command that writes can't, and says so.
    EXPECT_EQ(RunAsReader(
                  {"--db", db, "pool", "create", "more", "--first", "0", "--last", "FFFFFFFFFFFFF"})
                  .exitCode,
              8);

    // Contents, modification time, and a folder that still holds only the store file show that no
    // reading command changed the file or left another file next to it.
    EXPECT_EQ(testsupport::ReadText(db), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(db), modified);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    // Owner-only modes are restored, so the current user, root included, could write the store
    // file again.
    std::filesystem::permissions(folder, perms::owner_all);
    std::filesystem::permissions(db, perms::owner_read | perms::owner_write);

    // Opened read-only where it could be written (as root, whatever the modes), the store file
    // is left as it was too.
    EXPECT_EQ(Run({"--db", db, "log"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadText(db), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(db), modified);
}

// BackendName turns each backend value into the name of the test instance.
INSTANTIATE_TEST_SUITE_P(Stores, CliProductionTest,
                         testing::Values(BackendKind::Sqlite, BackendKind::Postgresql),
                         productiontest::BackendName);

}  // namespace
}  // namespace clitest
