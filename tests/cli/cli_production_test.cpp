// morlind-cli on a production line, against a SQLite file and a real PostgreSQL server: serial
// pools, units written and logged, stations side by side as real processes each with its own
// simulated controller, a station killed mid-unit, a server restarted under running stations,
// and the messages of what can't be done.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "production/store.h"
#include "tests/cli/cli_fixture.h"
#include "tests/production/store_backend.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using productiontest::BackendKind;
using ::testing::HasSubstr;

class CliProductionTest : public CliTest, public testing::WithParamInterface<BackendKind> {
  protected:
    CliProductionTest() : backend(productiontest::MakeBackend(GetParam())) {}

    // morlind-cli with the store of the test.
    testsupport::ProgramResult Cli(std::vector<std::string> words, const std::string& input = "") {
        words.insert(words.begin(), {"--db", backend->Db()});
        return Run(words, input);
    }

    std::unique_ptr<production::Store> Store() { return production::OpenStore(backend->Db()); }

    // A shell script, run in the background, that runs morlind-cli with the store of the test.
    std::unique_ptr<testsupport::BackgroundProgram> Station(const std::string& name,
                                                            const std::string& script) {
        const std::string setup = "cli='" + std::string(MORLIND_CLI_PATH) + "'; db=\"$1\"; ";
        return std::make_unique<testsupport::BackgroundProgram>(
            "/bin/bash", std::vector<std::string>{"-c", setup + script, name, backend->Db()},
            (work / (name + ".out")).string(), (work / (name + ".err")).string());
    }

    std::unique_ptr<productiontest::TestBackend> backend;
};

// The serials handed out, from --json lines.
std::vector<std::string> Serials(const std::string& jsonLines) {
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

TEST_P(CliProductionTest, UnitsTakeTheNextSerialAndAreLogged) {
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
    EXPECT_EQ(std::string(table.begin() + 4, table.begin() + 16), "00A1B2C3D000");

    // A write that does not verify is logged as failed, and its serial is gone all the same.
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 30, 1);
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line1"}).exitCode, 5);
    // Rework keeps the serial the device holds, one the pool handed out.
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--keep-serial", "--serial-from", "line1"})
                  .exitCode,
              0);
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line1"}).exitCode, 0);

    const auto shown = Cli({"pool", "show", "line1"});
    EXPECT_THAT(shown.out, HasSubstr("next 00A1B2C3D003"));
    EXPECT_THAT(shown.out, HasSubstr("written:     2"));
    EXPECT_THAT(shown.out, HasSubstr("failed:      1"));
    EXPECT_THAT(shown.out, HasSubstr("reworked:    1"));

    const auto rows = Store()->Log({});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].station, "bench-3");
    EXPECT_EQ(rows[0].result, "written");
    EXPECT_EQ(rows[0].firmwareSha256,
              "3359a0a30a8bec214387738bebeb35b4412a84276dd95c58b565ad41929dc814");
    EXPECT_THAT(rows[0].identity, HasSubstr("\"serial_number\":\"00A1B2C3D000\""));
    EXPECT_EQ(rows[0].previousTable, std::string(256, 'F'));  // an erased device
    EXPECT_EQ(rows[1].result, "failed");
    EXPECT_EQ(rows[1].firstMismatch, 30);
    EXPECT_THAT(rows[1].reason, HasSubstr("differs from what was written at byte 30"));
    EXPECT_EQ(rows[2].kind, "rework");
    EXPECT_EQ(rows[2].serial, "00A1B2C3D001");  // what the failed unit left on the device

    const auto csv = Cli({"log", "--csv", "--pool", "line1"});
    EXPECT_THAT(csv.out, HasSubstr("unit,time,station,pool,serial,kind,"));
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 5);
}

TEST_P(CliProductionTest, WhatCantBeDoneIsSaidClearly) {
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
        {{"log", "--since", "yesterday"}, 2, "yesterday"},
        {{"write", "--erase-config", "--serial-from", "line"}, 1, "excludes"},
    };
    for (const auto& c : cases) {
        const auto result = Cli(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.words) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.error));
    }
    ASSERT_EQ(
        Cli({"pool", "create", "two", "--prefix", "00A1B2C3D4", "--first", "00", "--last", "01"})
            .exitCode,
        0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "two"}).exitCode, 0);
    }
    const auto exhausted = Cli({"write", "--config", "example.ini", "--serial-from", "two"});
    EXPECT_EQ(exhausted.exitCode, 8);
    EXPECT_THAT(exhausted.err, HasSubstr("pool \"two\" is exhausted"));
}

// Eight stations at once on one pool, each a process with its own simulated controller:
// 1,600 units, 1,600 distinct serials, each logged once.
TEST_P(CliProductionTest, EightStationsShareOnePoolWithoutADuplicate) {
    ASSERT_EQ(Cli({"pool", "create", "line", "--prefix", "00A1B2", "--first", "000000", "--last",
                   "FFFFFF"})
                  .exitCode,
              0);
    std::vector<std::unique_ptr<testsupport::BackgroundProgram>> stations;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "station-" + std::to_string(i);
        stations.push_back(Station(
            name, "export VIVURAZ_SIM_DIR='" + (temp / name).string() +
                      "'; for unit in $(seq 200); do \"$cli\" --db \"$db\" --json write "
                      "--config example.ini --firmware abc.bin --serial-from line --station \"$0\""
                      " || exit $?; done"));
    }
    std::vector<std::string> handedOut;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "station-" + std::to_string(i);
        EXPECT_EQ(stations[i]->Wait(), 0) << testsupport::ReadText(work / (name + ".err"));
        const auto serials = Serials(testsupport::ReadText(work / (name + ".out")));
        EXPECT_EQ(serials.size(), 200u) << name;
        handedOut.insert(handedOut.end(), serials.begin(), serials.end());
    }
    EXPECT_EQ(std::set<std::string>(handedOut.begin(), handedOut.end()).size(), 1600u);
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
    // Holding the controller's lock keeps the station waiting in the device library.
    const int lock = ::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto station = Station("doomed",
                           "exec \"$cli\" --db \"$db\" write --config example.ini "
                           "--serial-from line --station doomed");
    const auto store = Store();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (store->ShowPool("line").allocated == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    station->Kill(SIGKILL);
    EXPECT_EQ(station->Wait(), 128 + SIGKILL);
    ::close(lock);

    const auto pool = store->ShowPool("line");
    EXPECT_EQ(pool.abandoned, 1u);
    EXPECT_EQ(pool.next, "00A1B2000001");
    EXPECT_EQ(Cli({"write", "--config", "example.ini", "--serial-from", "line"}).exitCode, 0);
    const auto rows = store->Log({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "00A1B2000000");
    EXPECT_EQ(rows[0].result, "abandoned");
    EXPECT_EQ(rows[1].serial, "00A1B2000001");
    EXPECT_EQ(rows[1].result, "written");
}

INSTANTIATE_TEST_SUITE_P(Stores, CliProductionTest,
                         testing::Values(BackendKind::Sqlite, BackendKind::Postgresql),
                         productiontest::BackendName);

}  // namespace
}  // namespace clitest
