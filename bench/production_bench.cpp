// Units allocated and recorded per second (Allocate + Finish, no device) by 1 and 8 stations
// sharing one pool, in SQLite and in PostgreSQL, against the floor of the same number of
// connections doing the least a unit needs: PostgreSQL nextval() plus one INSERT, SQLite one
// INSERT (each autocommitted, with the store's durability settings).
//
// Stations are threads, each with its own connection (its own Store), as separate processes
// would have: PostgreSQL serves each connection with its own server process, and SQLite locks
// the file between connections of one process as between processes. Google Benchmark adds up
// the iterations of all threads, so each reported time is wall-clock time per unit of all
// stations together: its inverse is the units per second.
//
// The PostgreSQL server is a throwaway one, started by scripts/pg-test-server.sh with its data
// under $TMPDIR (the disk it syncs to), and stopped at the end.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/pg_test_server.h"
#include "production/store.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kPool = "bench";

struct Scratch {
    std::string sqlite;      // the SQLite store's file
    std::string postgresql;  // the server's connection string; "" if it did not start
};
Scratch scratch;

std::string Db(bool postgresql) {
    return postgresql ? scratch.postgresql : scratch.sqlite;
}

void RunOn(const std::string& conninfo, const char* sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PQclear(PQexec(conn, sql));
    PQfinish(conn);
}

// The store with its pool, and the floor's table, before any benchmark runs.
void Prepare(const std::filesystem::path& folder, const std::string& conninfo) {
    scratch.sqlite = (folder / "production.db").string();
    scratch.postgresql = conninfo;
    if (!scratch.postgresql.empty()) {
        RunOn(scratch.postgresql,
              "CREATE SEQUENCE bench_floor_ids; "
              "CREATE TABLE bench_floor (id BIGINT PRIMARY KEY, station TEXT NOT NULL, "
              "allocated_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    }
    for (bool postgresql : {false, true}) {
        if (!Db(postgresql).empty()) {
            production::OpenStore(Db(postgresql))
                ->CreatePool({kPool, "", "00000000000000000000", "FFFFFFFFFFFFFFFFFFFF"});
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(scratch.sqlite.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE bench_floor (id INTEGER PRIMARY KEY, station TEXT NOT NULL, "
                 "allocated_at TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::string StationName(const benchmark::State& state) {
    return "station-" + std::to_string(state.thread_index());
}

// With `finish` false, the allocation alone: what a unit waits for before its device is written.
void BM_Units(benchmark::State& state, bool postgresql, bool finish) {
    if (Db(postgresql).empty()) {
        state.SkipWithError("the PostgreSQL server did not start");
        return;
    }
    std::unique_ptr<production::Store> store = production::OpenStore(Db(postgresql));
    const std::string station = StationName(state);
    production::UnitOutcome outcome;
    outcome.written = true;
    outcome.identity = "E1D0:4870";
    outcome.firmwareSha256 = std::string(64, '0');
    for (auto _ : state) {
        try {
            const production::Allocation allocation = store->Allocate(kPool, station);
            if (finish) {
                store->Finish(allocation.unitId, outcome);
            }
        } catch (const production::StoreError& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FloorPostgresql(benchmark::State& state) {
    if (scratch.postgresql.empty()) {
        state.SkipWithError("the PostgreSQL server did not start");
        return;
    }
    PGconn* conn = PQconnectdb(scratch.postgresql.c_str());
    PQclear(PQprepare(conn, "next", "SELECT nextval('bench_floor_ids')", 0, nullptr));
    PQclear(PQprepare(conn, "insert", "INSERT INTO bench_floor (id, station) VALUES ($1, $2)", 2,
                      nullptr));
    const std::string station = StationName(state);
    for (auto _ : state) {
        PGresult* next = PQexecPrepared(conn, "next", 0, nullptr, nullptr, nullptr, 0);
        const std::string id =
            PQresultStatus(next) == PGRES_TUPLES_OK ? PQgetvalue(next, 0, 0) : "";
        PQclear(next);
        const char* values[] = {id.c_str(), station.c_str()};
        PGresult* inserted = PQexecPrepared(conn, "insert", 2, values, nullptr, nullptr, 0);
        const bool ok = !id.empty() && PQresultStatus(inserted) == PGRES_COMMAND_OK;
        PQclear(inserted);
        if (!ok) {
            state.SkipWithError(PQerrorMessage(conn));
            break;
        }
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations());
}

void BM_FloorSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(scratch.sqlite.c_str(), &db);
    sqlite3_busy_timeout(db, 60'000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO bench_floor (station, allocated_at) "
                       "VALUES (?1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
                       -1, &insert, nullptr);
    const std::string station = StationName(state);
    sqlite3_bind_text(insert, 1, station.c_str(), -1, SQLITE_STATIC);
    for (auto _ : state) {
        const int stepped = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (stepped != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void Register() {
    for (int stations : {1, 8}) {
        benchmark::RegisterBenchmark("BM_Units/sqlite", BM_Units, false, true)
            ->Threads(stations)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_Floor/sqlite", BM_FloorSqlite)
            ->Threads(stations)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_Units/postgresql", BM_Units, true, true)
            ->Threads(stations)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_Allocate/postgresql", BM_Units, true, false)
            ->Threads(stations)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_Floor/postgresql", BM_FloorPostgresql)
            ->Threads(stations)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithPgTestServer(argc, argv, Prepare, Register);
}
