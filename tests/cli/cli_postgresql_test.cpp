// morlind-cli against PostgreSQL servers that fail it: closed, asking another password, and
// restarted while stations are in the middle of their units.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "production/store.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/held_station.h"
#include "tests/production/scoped_env.h"
#include "tests/production/store_backend.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CliPostgresqlTest : public CliTest {};

TEST_F(CliPostgresqlTest, AClosedServerOrAWrongPasswordIsSaidSo) {
    const auto closed =
        Run({"--db", "host=127.0.0.1 port=1 dbname=morlind user=station", "pool", "list"});
    EXPECT_EQ(closed.exitCode, 8);
    EXPECT_THAT(closed.err, HasSubstr("cannot connect to PostgreSQL at 127.0.0.1:1"));

    const std::string db = productiontest::TestServerConninfo();
    {
        const productiontest::ScopedEnv wrong("PGPASSWORD", "not-the-password");
        const productiontest::ScopedEnv noFile("PGPASSFILE", "/nonexistent");
        const auto refused = Run({"--db", db, "pool", "list"});
        EXPECT_EQ(refused.exitCode, 8);
        EXPECT_THAT(refused.err, HasSubstr("password authentication failed"));
        EXPECT_THAT(refused.err, Not(HasSubstr("not-the-password")));
    }
    const auto inline_ = Run({"--db", db + " password=hunter2", "pool", "list"});
    EXPECT_EQ(inline_.exitCode, 8);
    EXPECT_THAT(inline_.err, Not(HasSubstr("hunter2")));
}

// A server of the test's own, so that restarting it cuts no other test's connections.
class RestartedServerTest : public CliTest {
  protected:
    RestartedServerTest() {
        EXPECT_EQ(Script("start"), 0) << "cannot start a PostgreSQL server in " << server.path();
        db = testsupport::ReadText(server / "conninfo");
        db.erase(db.find_last_not_of('\n') + 1);
        passfile =
            std::make_unique<productiontest::ScopedEnv>("PGPASSFILE", (server / "pgpass").c_str());
    }
    ~RestartedServerTest() override { Script("stop"); }

    int Script(const std::string& command) {
        const std::string line = std::string("bash '") + MORLIND_PG_TEST_SERVER + "' " + command +
                                 " '" + server.path().string() + "' >/dev/null 2>&1";
        return std::system(line.c_str());
    }

    // A pool "line", and morlind-cli run with `words` on the store, held once it took its
    // serial (HoldStationAfterItsSerial): the descriptor that lets it go on, -1 when it never
    // got there.
    int StartHeldAfterItsSerial(std::vector<std::string> words) {
        EXPECT_EQ(Run({"--db", db, "pool", "create", "line", "--prefix", "00A1B2", "--first",
                       "000000", "--last", "FFFFFF"})
                      .exitCode,
                  0);
        words.insert(words.begin(), {"--db", db});
        return HoldStationAfterItsSerial(folder, db, "line", [&] {
            station = std::make_unique<testsupport::BackgroundProgram>(
                MORLIND_CLI_PATH, words, (work / "station.out").string(),
                (work / "station.err").string());
        });
    }

    testsupport::TempDir server;
    std::string db;
    std::unique_ptr<testsupport::BackgroundProgram> station;
    std::unique_ptr<productiontest::ScopedEnv> passfile;
};

// A station whose unit is under way when the server goes away ends with exit 8 and names the
// serial its device got; nothing is handed out twice; the next run goes on from the pool.
TEST_F(RestartedServerTest, AStationInFlightExitsEightAndTheNextGoesOn) {
    // The station waits in the device library, its serial taken, while the server stops.
    const int lock =
        StartHeldAfterItsSerial({"write", "--config", "example.ini", "--serial-from", "line"});
    ASSERT_GE(lock, 0) << "the station never took its serial";
    ASSERT_EQ(Script("halt"), 0);
    ::close(lock);

    EXPECT_EQ(station->Wait(), 8);
    const std::string error = testsupport::ReadText(work / "station.err");
    EXPECT_THAT(error, HasSubstr("serial 00A1B2000000 was written, but the production store "
                                 "can't record it"));
    EXPECT_THAT(error, HasSubstr("PostgreSQL at 127.0.0.1:"));

    ASSERT_EQ(Script("resume"), 0);
    const auto next = Run(
        {"--db", db, "write", "--config", "example.ini", "--serial-from", "line", "--new-serial"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_THAT(next.out, HasSubstr("serial 00A1B2000001 from pool line"));
    const auto pool = production::OpenStore(db)->ShowPool("line");
    EXPECT_EQ(pool.abandoned, 1u);
    EXPECT_EQ(pool.written, 1u);
}

// A running station whose store goes away after it wrote a board: the unit is told as failed,
// naming its serial and why, and the station stops with exit 8 instead of taking the next one.
TEST_F(RestartedServerTest, AStationRunWhoseStoreGoesAwayAfterAWriteStopsNamingTheSerial) {
    const int lock =
        StartHeldAfterItsSerial({"--json", "station", "--config", "example.ini", "--serial-from",
                                 "line", "--station", "bench-1", "--count", "3"});
    ASSERT_GE(lock, 0) << "the station never took its serial";
    ASSERT_EQ(Script("halt"), 0);
    ::close(lock);

    EXPECT_EQ(station->Wait(), 8);
    const std::string out = testsupport::ReadText(work / "station.out");
    EXPECT_THAT(out, HasSubstr("\"reason\":\"store-unreachable-after-write\""));
    EXPECT_THAT(out, HasSubstr("serial 00A1B2000000 was written, but the production store "
                               "can't record it"));
    EXPECT_THAT(out, Not(HasSubstr("\"event\":\"removed\"")));
    ASSERT_EQ(Script("resume"), 0);
    EXPECT_EQ(production::OpenStore(db)->ShowPool("line").allocated, 1u);
}

// Stations writing unit after unit while the server restarts: each run ends done or with exit
// 8 and the server named, no serial is handed out twice, and the runs after go on.
TEST_F(RestartedServerTest, StationsRunningThroughARestartNeverShareASerial) {
    ASSERT_EQ(Run({"--db", db, "pool", "create", "line", "--prefix", "00A1B2", "--first", "000000",
                   "--last", "FFFFFF"})
                  .exitCode,
              0);
    std::vector<std::unique_ptr<testsupport::BackgroundProgram>> stations;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "station-" + std::to_string(i);
        // Each station a machine of its own: its devices, and the runtime folder of their locks.
        const std::string script = "export VIVURAZ_SIM_DIR='" + (temp / name).string() +
                                   "' XDG_RUNTIME_DIR='" + (temp / name).string() +
                                   "'; mkdir -p \"$XDG_RUNTIME_DIR\"; while [ ! -e stop ]; do '" +
                                   MORLIND_CLI_PATH +
                                   "' --db \"$1\" --json write --config example.ini --serial-from "
                                   "line --new-serial; echo \"exit $?\" >&2; done";
        stations.push_back(std::make_unique<testsupport::BackgroundProgram>(
            "/bin/bash", std::vector<std::string>{"-c", script, name, db},
            (work / (name + ".out")).string(), (work / (name + ".err")).string()));
    }
    const auto store = production::OpenStore(db);
    const auto waitFor = [&](std::uint64_t units) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (store->ShowPool("line").allocated < units &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    waitFor(20);
    ASSERT_EQ(Script("restart"), 0);
    waitFor(store->ShowPool("line").allocated + 20);
    testsupport::WriteText(work / "stop", "");

    std::vector<std::string> serials;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "station-" + std::to_string(i);
        EXPECT_EQ(stations[i]->Wait(), 0);
        const std::string errors = testsupport::ReadText(work / (name + ".err"));
        static const std::regex kExit("exit (\\d+)");
        for (std::sregex_iterator it(errors.begin(), errors.end(), kExit), end; it != end; ++it) {
            EXPECT_THAT((*it)[1].str(), testing::AnyOf("0", "8")) << errors;
        }
        const std::string out = testsupport::ReadText(work / (name + ".out"));
        if (errors.find("exit 8") != std::string::npos) {
            EXPECT_THAT(out, HasSubstr("\"exit_code\":8"));
            EXPECT_THAT(out, HasSubstr("PostgreSQL at 127.0.0.1:"));
        }
        static const std::regex kSerial(
            "\"event\":\"serial\",\"pool\":\"line\",\"serial\":\"(\\w+)\"");
        for (std::sregex_iterator it(out.begin(), out.end(), kSerial), end; it != end; ++it) {
            serials.push_back((*it)[1].str());
        }
    }
    EXPECT_GE(serials.size(), 40u);
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size());
    const auto pool = store->ShowPool("line");
    EXPECT_EQ(pool.written + pool.failed + pool.abandoned, pool.allocated);
}

}  // namespace
}  // namespace clitest
