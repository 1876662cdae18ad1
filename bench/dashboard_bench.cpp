// The dashboard's server time over a store such as a line fills in a few days (100,000 units,
// 8 stations, 3 pools, from dashboard_store_generator), in SQLite and in PostgreSQL: the
// overview page (goal: at most 100 ms), a failures page and a serial search, answered by the
// request handling in-process (the HTTP server adds a copy of the page to a socket). Against a
// store of 10,000 units, to show what grows with the log.
//
// Memory: the whole log downloaded as CSV (100,000 rows, sent in batches) while the server's
// resident memory is watched; the counters rss_growth_KiB say how much it grew after the first
// download, which must not depend on the number of units.

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/pg_test_server.h"
#include "dashboard/handler.h"
#include "dashboard/target.h"
#include "tests/support/temp_dir.h"

namespace {

struct Scratch {
    std::string sqliteSmall;  // 10,000 units
    std::string sqlite;       // 100,000 units
    std::string postgresql;   // 100,000 units; "" if the server did not start
};
Scratch scratch;

int Run(const std::string& line) {
    return std::system(line.c_str());
}

bool Generate(const std::string& db, int units) {
    return Run(std::string("'") + DASHBOARD_STORE_GENERATOR + "' \"" + db + "\" " +
               std::to_string(units)) == 0;
}

void Prepare(const std::filesystem::path& folder, const std::string& conninfo) {
    scratch.sqliteSmall = (folder / "small.db").string();
    scratch.sqlite = (folder / "production.db").string();
    Generate(scratch.sqliteSmall, 10'000);
    Generate(scratch.sqlite, 100'000);
    scratch.postgresql = conninfo;
    if (!scratch.postgresql.empty()) {
        if (!Generate(scratch.postgresql, 100'000)) {
            scratch.postgresql.clear();
        }
    }
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_Dashboard(benchmark::State& state, std::string db, std::string target) {
    if (db.empty()) {
        state.SkipWithError("the PostgreSQL server did not start");
        return;
    }
    dashboard::ReaderPool readers(db);
    dashboard::Dashboard server(readers, dashboard::Access(std::nullopt), "");
    const dashboard::Request request = dashboard::RequestFromTarget("GET", target);
    // A running server's connection is open and has counted the hours that are over: the
    // first request does both, timed apart (first_request_ms).
    const auto start = std::chrono::steady_clock::now();
    server.Handle(request);
    state.counters["first_request_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        const dashboard::Response response = server.Handle(request);
        if (response.status != 200) {
            state.SkipWithError(response.body.c_str());
            break;
        }
        benchmark::DoNotOptimize(response.body.data());
    }
}

void BM_LogDownload(benchmark::State& state, std::string db) {
    dashboard::ReaderPool readers(db);
    dashboard::Dashboard server(readers, dashboard::Access(std::nullopt), "");
    const dashboard::Request request = dashboard::RequestFromTarget("GET", "/data/log.csv");
    long afterFirst = 0;
    long highest = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        server.Handle(request).stream([&](std::string_view piece) {
            bytes += piece.size();
            highest = std::max(highest, ResidentKiB());
            return true;
        });
        if (afterFirst == 0) {
            afterFirst = ResidentKiB();
            highest = afterFirst;
        }
    }
    state.counters["rss_growth_KiB"] = static_cast<double>(highest - afterFirst);
    state.counters["rss_KiB"] = static_cast<double>(highest);
    state.counters["csv_bytes"] = static_cast<double>(bytes);
}

void Register() {
    const struct {
        const char* name;
        std::string db;
    } stores[] = {{"sqlite/10000", scratch.sqliteSmall},
                  {"sqlite/100000", scratch.sqlite},
                  {"postgresql/100000", scratch.postgresql}};
    for (const auto& store : stores) {
        for (const auto& [page, target] :
             {std::pair{"BM_DashboardOverview/", "/"},
              std::pair{"BM_DashboardFailures/", "/failures"},
              std::pair{"BM_DashboardSerialSearch/", "/serial?q=00A1B2C1000"}}) {
            benchmark::RegisterBenchmark((page + std::string(store.name)).c_str(), BM_Dashboard,
                                         store.db, target)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const auto& store : stores) {
        if (!store.db.empty()) {
            benchmark::RegisterBenchmark(
                ("BM_DashboardLogDownload/" + std::string(store.name)).c_str(), BM_LogDownload,
                store.db)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithPgTestServer(argc, argv, Prepare, Register);
}
