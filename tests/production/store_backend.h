#pragma once

// The two stores the tests run against: a SQLite file in a fresh temporary folder, and a fresh
// schema of the PostgreSQL test server that the CTest fixture starts (its folder, which holds
// its connection string and password file, named by MORLIND_TEST_PG_DIR).

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace productiontest {

enum class BackendKind { Sqlite, Postgresql };

class TestBackend {
  public:
    virtual ~TestBackend() = default;
    // What OpenStore and the station processes are given.
    virtual std::string Db() const = 0;
    // Runs SQL on the store's database directly, as a person with a database shell would.
    virtual void Execute(const std::string& sql) = 0;
    // The first value of the first row the query gives, as text ("" for none or NULL).
    virtual std::string Scalar(const std::string& sql) = 0;
    // Makes the store a copy of the version 1 store that the program before version 2 made
    // (tests/production/fixtures).
    virtual void LoadVersion1Store() = 0;
};

std::unique_ptr<TestBackend> MakeBackend(BackendKind kind);

void PrintTo(BackendKind kind, std::ostream* out);
std::string BackendName(const testing::TestParamInfo<BackendKind>& info);

// Holds the store `db` (a SQLite path or a PostgreSQL connection string) locked against new
// units while it lives (SQLite: the whole file; PostgreSQL: the units' table): a station that
// allocates waits for it, one that only reads does not.
class PoolsLock {
  public:
    virtual ~PoolsLock() = default;
};
std::unique_ptr<PoolsLock> LockPools(const std::string& db);

// The PostgreSQL test server's connection string (no password), from MORLIND_TEST_PG_DIR;
// points PGPASSFILE at the server's password file.
std::string TestServerConninfo();

}  // namespace productiontest
