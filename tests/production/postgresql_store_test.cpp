// What only a PostgreSQL store meets: a closed server, a wrong or missing password, a password
// in the connection string, statements prepared in a session that may lose them, and a server
// restarted or crashed while stations work.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "production/postgresql_connection.h"
#include "production/sql_values.h"
#include "tests/production/scoped_env.h"
#include "tests/production/station_process.h"
#include "tests/production/store_backend.h"
#include "tests/production/store_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace productiontest {
namespace {

using production::StoreErrorKind;
using testing::HasSubstr;
using testing::Not;

// A TCP port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(PostgresqlStore, ClosedServerIsNamed) {
    const std::string port = std::to_string(ClosedPort());
    const auto error = ExpectStoreError(StoreErrorKind::Unusable, [&] {
        production::OpenStore("host=127.0.0.1 port=" + port +
                              " dbname=morlind_test user=morlind_test");
    });
    EXPECT_STREQ(error.what(), ("cannot connect to PostgreSQL at 127.0.0.1:" + port +
                                " (database \"morlind_test\"): connection refused")
                                   .c_str());
}

// A statement run again is prepared in the session. A session that does not hold it (as a
// transaction pooler's next session may not) refuses it unrun; it runs unnamed then, and so
// does every statement after it.
TEST(PostgresqlStore, AStatementTheSessionNoLongerHoldsRunsUnnamed) {
    using production::sql::Int;
    production::sql::PostgresqlConnection db(TestServerConninfo());
    const std::string sum = "SELECT $1::bigint + 1";
    const std::string held = "SELECT count(*) FROM pg_prepared_statements WHERE name LIKE $1";
    for (std::int64_t run = 0; run < 3; ++run) {
        EXPECT_EQ(db.Run(sum, {Int(run)}).at(0).at(0), std::to_string(run + 1));
        EXPECT_EQ(db.RunUnsynced(sum, {Int(run)}).at(0).at(0), std::to_string(run + 1));
    }
    using production::sql::Text;
    EXPECT_EQ(db.Run(held, {Text("morlind_%")}).at(0).at(0), "1");

    db.Run("DEALLOCATE ALL", {});
    EXPECT_EQ(db.RunUnsynced(sum, {Int(41)}).at(0).at(0), "42");
    EXPECT_EQ(db.Run(sum, {Int(42)}).at(0).at(0), "43");
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(db.Run(held, {Text("morlind_%")}).at(0).at(0), "0");
    }
}

// Stations behind PgBouncer in transaction pooling mode, more of them than it has server
// connections: each statement may meet another server session, so the store keeps nothing in
// a session that it needs (no currval(), no session settings), and a statement it prepared
// and the next session lacks runs unnamed.
TEST(PostgresqlStore, StationsWorkThroughATransactionPooler) {
    TestServerConninfo();  // the server's password file, which PgBouncer logs in with
    testsupport::TempDir dir;
    const std::string bouncer = (dir / "bouncer").string();
    const std::string script = MORLIND_PGBOUNCER_TEST;
    ASSERT_EQ(std::system(("bash '" + script + "' start '" + bouncer + "' '" +
                           std::getenv("MORLIND_TEST_PG_DIR") + "' 2 >/dev/null")
                              .c_str()),
              0);
    const std::string conninfo = testsupport::ReadText(dir / "bouncer" / "conninfo");
    const std::string db = conninfo.substr(0, conninfo.find('\n'));
    production::OpenStore(db)->CreatePool({"pooled", "00B0", "00000000", "FFFFFFFF"});

    constexpr int kStations = 6;
    constexpr int kUnits = 20;
    std::vector<std::vector<std::string>> serials(kStations);
    std::vector<std::string> errors(kStations);
    {
        std::vector<std::jthread> stations;
        for (int i = 0; i < kStations; ++i) {
            stations.emplace_back([&, i] {
                try {
                    const auto store = production::OpenStore(db, production::StoreAccess::Write);
                    production::UnitOutcome outcome;
                    outcome.written = true;
                    for (int unit = 0; unit < kUnits; ++unit) {
                        const auto allocation =
                            store->Allocate("pooled", "pooled-" + std::to_string(i));
                        store->Finish(allocation.unitId, outcome);
                        serials[i].push_back(allocation.serial);
                    }
                } catch (const production::StoreError& error) {
                    errors[i] = error.what();
                }
            });
        }
    }
    const auto pool = production::OpenStore(db, production::StoreAccess::Read)->ShowPool("pooled");
    std::system(("bash '" + script + "' stop '" + bouncer + "'").c_str());
    std::set<std::string> distinct;
    for (int i = 0; i < kStations; ++i) {
        EXPECT_EQ(errors[i], "") << "station " << i;
        distinct.insert(serials[i].begin(), serials[i].end());
    }
    EXPECT_EQ(distinct.size(), std::size_t{kStations * kUnits});
    EXPECT_EQ(pool.written, std::uint64_t{kStations * kUnits});
    EXPECT_EQ(pool.skipped, 0u);
}

TEST(PostgresqlStore, WrongPasswordIsNamedButNeverShown) {
    testsupport::TempDir dir;
    testsupport::WriteText(dir / "pgpass", "*:*:*:*:wrong-file-password-4711\n");
    std::filesystem::permissions(
        dir / "pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string conninfo = TestServerConninfo();
    for (const char* environment : {static_cast<const char*>(nullptr), "wrong-env-password-4712"}) {
        SCOPED_TRACE(environment != nullptr ? "PGPASSWORD" : "PGPASSFILE");
        ScopedEnv passfile("PGPASSFILE", (dir / "pgpass").c_str());
        ScopedEnv password("PGPASSWORD", environment);
        const auto error =
            ExpectStoreError(StoreErrorKind::Unusable, [&] { production::OpenStore(conninfo); });
        EXPECT_THAT(error.what(), HasSubstr("cannot connect to PostgreSQL at 127.0.0.1:"));
        EXPECT_THAT(error.what(),
                    HasSubstr("password authentication failed for user \"morlind_test\""));
        EXPECT_THAT(error.what(), Not(HasSubstr("4711")));
        EXPECT_THAT(error.what(), Not(HasSubstr("4712")));
    }
}

TEST(PostgresqlStore, MissingPasswordSaysWhereToGiveIt) {
    const std::string conninfo = TestServerConninfo();
    ScopedEnv passfile("PGPASSFILE", "/nonexistent/pgpass");
    ScopedEnv password("PGPASSWORD", nullptr);
    const auto error =
        ExpectStoreError(StoreErrorKind::Unusable, [&] { production::OpenStore(conninfo); });
    EXPECT_THAT(error.what(), HasSubstr("no password supplied (give it in a password file"));
}

TEST(PostgresqlStore, PasswordInTheConnectionStringIsRefused) {
    const std::string conninfo = TestServerConninfo();
    const auto portAt = conninfo.find("port=") + 5;
    const std::string port = conninfo.substr(portAt, conninfo.find(' ', portAt) - portAt);
    for (const std::string& db :
         {conninfo + " password=hunter2-secret",
          "postgresql://morlind_test:hunter2-secret@127.0.0.1:" + port + "/morlind_test"}) {
        const auto error =
            ExpectStoreError(StoreErrorKind::Unusable, [&] { production::OpenStore(db); });
        EXPECT_THAT(error.what(), HasSubstr("holds a password"));
        EXPECT_THAT(error.what(), Not(HasSubstr("hunter2")));
    }
}

// A server of the test's own, so that restarting it cuts no other test's connections.
class RestartedServerTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(Script("start"), 0) << "cannot start a PostgreSQL server in " << dir.path();
        const auto bytes = testsupport::ReadBytes(dir / "conninfo");
        conninfo.assign(bytes.begin(), bytes.end());
        conninfo.erase(conninfo.find_last_not_of('\n') + 1);
        passfile = std::make_unique<ScopedEnv>("PGPASSFILE", (dir / "pgpass").c_str());
    }
    void TearDown() override { Script("stop"); }

    int Script(const std::string& command) {
        const std::string line = std::string("bash '") + MORLIND_PG_TEST_SERVER + "' " + command +
                                 " '" + dir.path().string() + "' >'" +
                                 (dir / (command + ".log")).string() + "' 2>&1";
        return std::system(line.c_str());
    }

    testsupport::TempDir dir;
    testsupport::TempDir outputs;
    std::string conninfo;
    std::unique_ptr<ScopedEnv> passfile;
};

TEST_F(RestartedServerTest, StationsInFlightFailCleanlyAndTheNextRunGoesOn) {
    auto store = production::OpenStore(conninfo);
    store->CreatePool({"line1", "00A1B2C3", "000000", "FFFFFF"});
    std::vector<std::string> handedOut;
    for (const std::string phase : {"restart", "crash"}) {
        SCOPED_TRACE(phase);
        const auto before = store->ShowPool("line1").allocated;
        std::vector<std::unique_ptr<StationProcess>> stations;
        for (int i = 0; i < 4; ++i) {
            const std::string name = phase + "-" + std::to_string(i);
            stations.push_back(std::make_unique<StationProcess>(
                std::vector<std::string>{conninfo, "line1", name, "1000000"}, outputs.path(),
                name));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (store->ShowPool("line1").allocated < before + 40 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(Script(phase), 0) << "pg-test-server.sh " << phase << " failed";
        for (auto& station : stations) {
            EXPECT_EQ(station->Wait(), 3) << station->Output();
            EXPECT_THAT(station->Errors(), HasSubstr("PostgreSQL at 127.0.0.1:"));
            EXPECT_THAT(station->Errors(), HasSubstr("(database \"morlind_test\")"));
            const auto serials = station->AllocatedSerials();
            handedOut.insert(handedOut.end(), serials.begin(), serials.end());
        }
        // The next run connects again and goes on from the pool; so does this store.
        StationProcess next({conninfo, "line1", phase + "-next", "20"}, outputs.path(),
                            phase + "-next");
        ASSERT_EQ(next.Wait(), 0) << next.Errors();
        const auto serials = next.AllocatedSerials();
        handedOut.insert(handedOut.end(), serials.begin(), serials.end());
    }

    const std::set<std::string> distinct(handedOut.begin(), handedOut.end());
    EXPECT_EQ(distinct.size(), handedOut.size()) << "a serial was handed out twice";
    std::map<std::string, int> logged;
    for (const auto& row : store->Log({})) {
        ++logged[row.serial];
        EXPECT_NE(row.result, "in progress") << row.serial;
    }
    for (const auto& [serial, count] : logged) {
        EXPECT_EQ(count, 1) << serial;
    }
    for (const std::string& serial : handedOut) {
        EXPECT_EQ(logged.count(serial), 1u) << serial << " was handed out but not logged";
    }
    const auto status = store->ShowPool("line1");
    EXPECT_EQ(status.allocated, logged.size());
    EXPECT_EQ(status.written + status.failed + status.abandoned, status.allocated);
}

}  // namespace
}  // namespace productiontest
