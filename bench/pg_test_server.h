#pragma once

// Shared by the benchmarks that measure the production store on PostgreSQL: a throwaway server
// from scripts/pg-test-server.sh (MORLIND_PG_TEST_SERVER), its data under $TMPDIR (the disk it
// syncs to), started before the benchmarks and stopped after them.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/support/temp_dir.h"

namespace bench {

// scripts/pg-test-server.sh COMMAND DIR, its output in DIR.COMMAND.log; its exit status.
inline int PgTestServer(const std::string& command, const std::filesystem::path& dir) {
    const std::string line = std::string("bash '") + MORLIND_PG_TEST_SERVER + "' " + command +
                             " '" + dir.string() + "' >'" + dir.string() + "." + command +
                             ".log' 2>&1";
    return std::system(line.c_str());
}

// Starts a server described in DIR and points PGPASSFILE at its password: its connection
// string, or "" when it did not start.
inline std::string StartPgTestServer(const std::filesystem::path& dir) {
    if (PgTestServer("start", dir) != 0) {
        return "";
    }
    std::string conninfo;
    std::ifstream file(dir / "conninfo");
    std::getline(file, conninfo);
    setenv("PGPASSFILE", (dir / "pgpass").c_str(), 1);
    return conninfo;
}

// A benchmark program's main: the command line, then `prepare` (which registers the
// benchmarks), the benchmarks, and `cleanUp`.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& prepare,
                         const std::function<void()>& cleanUp) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanUp();
    return 0;
}

// What a benchmark program with a server makes before its benchmarks are registered, given a
// scratch folder and the server's connection string ("" when it did not start).
using PgPrepare =
    std::function<void(const std::filesystem::path& folder, const std::string& conninfo)>;

// The main of a benchmark program with a server: a scratch folder; after the command line, the
// server started in the folder's "pg", `prepare` and `registerBenchmarks`; the benchmarks; the
// server stopped.
inline int RunWithPgTestServer(int argc, char** argv, const PgPrepare& prepare,
                               const std::function<void()>& registerBenchmarks) {
    const testsupport::TempDir folder;
    const std::filesystem::path server = folder.path() / "pg";
    return RunBenchmarks(
        argc, argv,
        [&] {
            prepare(folder.path(), StartPgTestServer(server));
            registerBenchmarks();
        },
        [&] { PgTestServer("stop", server); });
}

}  // namespace bench
