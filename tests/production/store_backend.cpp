#include "tests/production/store_backend.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace productiontest {
namespace {

class SqliteBackend : public TestBackend {
  public:
    std::string Db() const override { return (dir / "production.db").string(); }

    void Execute(const std::string& sql) override {
        sqlite3* db = nullptr;
        sqlite3_open(Db().c_str(), &db);
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (result != SQLITE_OK) {
            throw std::runtime_error("sqlite: " + message);
        }
    }

    std::string Scalar(const std::string& sql) override {
        sqlite3* db = nullptr;
        sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    void LoadVersion1Store() override {
        std::filesystem::copy_file(std::string(MORLIND_TEST_FIXTURES) + "/v1_store.db", Db(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

  private:
    testsupport::TempDir dir;
};

void ExecutePostgresql(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string message = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) {
        throw std::runtime_error("postgresql: " + message);
    }
}

// Each test gets a schema of its own, found first on the search path, so tests run side by
// side on one server without seeing each other's tables.
class PostgresqlBackend : public TestBackend {
  public:
    PostgresqlBackend() : schema("test_" + std::to_string(std::random_device()())) {
        ExecutePostgresql(TestServerConninfo(), "CREATE SCHEMA " + schema);
    }
    ~PostgresqlBackend() override {
        try {
            ExecutePostgresql(TestServerConninfo(), "DROP SCHEMA " + schema + " CASCADE");
        } catch (const std::exception&) {
            // A test that stopped the server leaves the schema to the server's folder.
        }
    }

    std::string Db() const override {
        return TestServerConninfo() + " options='-c search_path=" + schema + "'";
    }
    void Execute(const std::string& sql) override { ExecutePostgresql(Db(), sql); }

    std::string Scalar(const std::string& sql) override {
        PGconn* conn = PQconnectdb(Db().c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        std::string value;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0 &&
            !PQgetisnull(result, 0, 0)) {
            value = PQgetvalue(result, 0, 0);
        }
        PQclear(result);
        PQfinish(conn);
        return value;
    }

    void LoadVersion1Store() override {
        Execute(
            testsupport::ReadText(std::string(MORLIND_TEST_FIXTURES) + "/v1_store_postgresql.sql"));
    }

  private:
    std::string schema;
};

class SqlitePoolsLock : public PoolsLock {
  public:
    explicit SqlitePoolsLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error("sqlite: cannot lock " + path);
        }
    }
    ~SqlitePoolsLock() override {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

  private:
    sqlite3* db = nullptr;
};

class PostgresqlPoolsLock : public PoolsLock {
  public:
    explicit PostgresqlPoolsLock(const std::string& conninfo)
        : conn(PQconnectdb(conninfo.c_str())) {
        PGresult* result = PQexec(conn, "BEGIN; LOCK TABLE morlind_units IN EXCLUSIVE MODE");
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok) {
            const std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("postgresql: " + message);
        }
    }
    ~PostgresqlPoolsLock() override { PQfinish(conn); }

  private:
    PGconn* conn;
};

}  // namespace

std::unique_ptr<PoolsLock> LockPools(const std::string& db) {
    if (db.find('=') != std::string::npos || db.rfind("postgres", 0) == 0) {
        return std::make_unique<PostgresqlPoolsLock>(db);
    }
    return std::make_unique<SqlitePoolsLock>(db);
}

std::string TestServerConninfo() {
    const char* dir = std::getenv("MORLIND_TEST_PG_DIR");
    if (dir == nullptr) {
        throw std::runtime_error("MORLIND_TEST_PG_DIR is not set: run the test through ctest");
    }
    // The password reaches libpq, and the station processes, through the server's password
    // file; a test that tries another file sets PGPASSFILE after this.
    setenv("PGPASSFILE", (std::string(dir) + "/pgpass").c_str(), 1);
    std::ifstream file(std::string(dir) + "/conninfo");
    std::string conninfo;
    if (!std::getline(file, conninfo)) {
        throw std::runtime_error(std::string("no PostgreSQL test server described in ") + dir);
    }
    return conninfo;
}

std::unique_ptr<TestBackend> MakeBackend(BackendKind kind) {
    if (kind == BackendKind::Sqlite) {
        return std::make_unique<SqliteBackend>();
    }
    return std::make_unique<PostgresqlBackend>();
}

void PrintTo(BackendKind kind, std::ostream* out) {
    *out << (kind == BackendKind::Sqlite ? "sqlite" : "postgresql");
}

std::string BackendName(const testing::TestParamInfo<BackendKind>& info) {
    return info.param == BackendKind::Sqlite ? "sqlite" : "postgresql";
}

}  // namespace productiontest
