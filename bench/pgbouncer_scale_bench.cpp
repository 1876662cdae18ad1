// A factory of 1,000 stations on one PostgreSQL server through PgBouncer (transaction pooling,
// at most 20 server connections): each station a thread with its own connection (its own
// Store), taking a unit (Allocate, then Finish) at random arrivals, one every 10 s on average,
// for two minutes. It checks that every serial handed out is distinct and reports the
// allocation latency's percentiles, as Google Benchmark JSON that scripts/bench_table.py reads.
//   bench_pgbouncer_scale [--stations N] [--seconds S] [--mean-gap S] [--samples CSV]
//                         [--benchmark_out=FILE]
//
// The PostgreSQL server and PgBouncer are throwaway ones (scripts/pg-test-server.sh and
// scripts/pgbouncer-test.sh), with their data under $TMPDIR, stopped at the end. The clock
// starts once every station is connected and PgBouncer holds its server connections, as in a
// factory that has been running for a while: what is measured is an allocation as a station
// sees it, not the set-up. --samples writes every unit's timings, to see when the slow ones came.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "production/store.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPool = "factory";

struct Options {
    int stations = 1000;
    double seconds = 120;
    double meanGap = 10;  // seconds between a station's units, on average
    std::string out;
    std::string samples;
};

struct Outcome {
    std::vector<double> allocateMs;
    std::vector<double> askedAtMs;  // since the start
    std::vector<double> finishMs;
    std::vector<std::string> serials;
    std::vector<std::string> errors;
};

int Script(const char* script, const std::string& arguments, const testsupport::TempDir& dir,
           const std::string& log) {
    const std::string line =
        std::string("bash '") + script + "' " + arguments + " >'" + (dir / log).string() + "' 2>&1";
    return std::system(line.c_str());
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The stations connect one after the other; the clock starts when the last one has connected,
// so that no arrival falls in the connecting and a backlog of them does not come at once.
struct StartLine {
    explicit StartLine(int stations) : connected(stations) {}
    std::mutex connecting;
    std::latch connected;
    std::latch go{1};
    Clock::time_point start;
};

// One station: its connection opened before the start, one station after the other (a
// thousand connections at once would overrun the listening socket's queue, as a factory's
// stations starting over an hour would not), then units at random arrivals.
void Station(int index, const std::string& conninfo, const Options& options, StartLine& line,
             Outcome& outcome) {
    std::unique_ptr<production::Store> store;
    try {
        const std::lock_guard<std::mutex> turn(line.connecting);
        store = production::OpenStore(conninfo, production::StoreAccess::Write);
    } catch (const production::StoreError& error) {
        outcome.errors.push_back(error.what());
    }
    line.connected.count_down();
    line.go.wait();
    const Clock::time_point start = line.start;
    if (!store) {
        return;
    }
    std::mt19937_64 random(0x5eed + static_cast<unsigned>(index));
    std::exponential_distribution<double> gap(1.0 / options.meanGap);
    const auto end = start + std::chrono::duration<double>(options.seconds);
    const std::string station = "station-" + std::to_string(index);
    production::UnitOutcome written;
    written.written = true;
    written.verified = true;
    written.identity = "E1D0:4870";
    auto next = start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(gap(random)));
    while (next < end) {
        std::this_thread::sleep_until(next);
        try {
            const auto asked = Clock::now();
            const production::Allocation unit = store->Allocate(kPool, {station, "1-1", "bench"});
            const auto allocated = Clock::now();
            store->Finish(unit.unitId, written);
            const auto finished = Clock::now();
            outcome.allocateMs.push_back(
                std::chrono::duration<double, std::milli>(allocated - asked).count());
            outcome.finishMs.push_back(
                std::chrono::duration<double, std::milli>(finished - allocated).count());
            outcome.serials.push_back(unit.serial);
            outcome.askedAtMs.push_back(
                std::chrono::duration<double, std::milli>(asked - start).count());
        } catch (const production::StoreError& error) {
            outcome.errors.push_back(error.what());
        }
        next +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(random)));
    }
}

// Every unit as a CSV row, for a look at when the slow ones came (station, its unit's number,
// when it was asked for since the start, the allocation's and the outcome's latency).
void WriteSamples(const std::vector<Outcome>& outcomes, const std::string& path) {
    std::ofstream file(path);
    file << "station,unit,asked_at_ms,allocate_ms,finish_ms\n";
    for (std::size_t station = 0; station < outcomes.size(); ++station) {
        const Outcome& outcome = outcomes[station];
        for (std::size_t unit = 0; unit < outcome.askedAtMs.size(); ++unit) {
            file << station << ',' << unit + 1 << ',' << outcome.askedAtMs[unit] << ','
                 << outcome.allocateMs[unit] << ',' << outcome.finishMs[unit] << '\n';
        }
    }
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()));
    return values[std::min(rank, values.size() - 1)];
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (word == "--stations") {
            options.stations = std::stoi(value());
        } else if (word == "--seconds") {
            options.seconds = std::stod(value());
        } else if (word == "--mean-gap") {
            options.meanGap = std::stod(value());
        } else if (word == "--samples") {
            options.samples = value();
        } else if (word.rfind("--benchmark_out=", 0) == 0) {
            options.out = word.substr(16);
        } else if (word.rfind("--benchmark_", 0) != 0) {  // bench.sh's options for the others
            throw std::invalid_argument("unknown argument: " + word);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    testsupport::TempDir dir;
    const std::string pgDir = (dir / "pg").string();
    const std::string bouncerDir = (dir / "bouncer").string();
    if (Script(MORLIND_PG_TEST_SERVER, "start '" + pgDir + "'", dir, "pg.log") != 0 ||
        Script(MORLIND_PGBOUNCER_TEST, "start '" + bouncerDir + "' '" + pgDir + "'", dir,
               "bouncer.log") != 0) {
        std::cerr << "the PostgreSQL server or PgBouncer did not start\n"
                  << FirstLine(dir / "pg.log") << "\n"
                  << FirstLine(dir / "bouncer.log") << "\n";
        Script(MORLIND_PG_TEST_SERVER, "stop '" + pgDir + "'", dir, "pg-stop.log");
        return 1;
    }
    setenv("PGPASSFILE", (dir / "pg" / "pgpass").c_str(), 1);
    const std::string conninfo = FirstLine(dir / "bouncer" / "conninfo");
    production::OpenStore(conninfo)->CreatePool({kPool, "00C0", "0000000000", "FFFFFFFFFF"});

    std::vector<Outcome> outcomes(static_cast<std::size_t>(options.stations));
    StartLine line(options.stations);
    {
        std::vector<std::jthread> stations;
        for (int i = 0; i < options.stations; ++i) {
            stations.emplace_back(Station, i, std::cref(conninfo), std::cref(options),
                                  std::ref(line), std::ref(outcomes[i]));
        }
        line.connected.wait();
        // PgBouncer opens its server connections once clients are connected.
        if (Script(MORLIND_PGBOUNCER_TEST, "warm '" + bouncerDir + "'", dir, "bouncer-warm.log") !=
            0) {
            std::cerr << "warning: " << FirstLine(dir / "bouncer-warm.log") << "\n";
        }
        line.start = Clock::now() + std::chrono::milliseconds(100);
        line.go.count_down();
    }

    Outcome all;
    for (Outcome& outcome : outcomes) {
        all.allocateMs.insert(all.allocateMs.end(), outcome.allocateMs.begin(),
                              outcome.allocateMs.end());
        all.finishMs.insert(all.finishMs.end(), outcome.finishMs.begin(), outcome.finishMs.end());
        all.serials.insert(all.serials.end(), outcome.serials.begin(), outcome.serials.end());
        all.errors.insert(all.errors.end(), outcome.errors.begin(), outcome.errors.end());
    }
    if (!options.samples.empty()) {
        WriteSamples(outcomes, options.samples);
    }
    const std::set<std::string> distinct(all.serials.begin(), all.serials.end());
    const production::PoolStatus pool = production::OpenStore(conninfo)->ShowPool(kPool);
    Script(MORLIND_PGBOUNCER_TEST, "stop '" + bouncerDir + "'", dir, "bouncer-stop.log");
    Script(MORLIND_PG_TEST_SERVER, "stop '" + pgDir + "'", dir, "pg-stop.log");

    const double p99 = Percentile(all.allocateMs, 0.99);
    const bool ok = all.errors.empty() && distinct.size() == all.serials.size() &&
                    pool.allocated == all.serials.size() && pool.written == all.serials.size();
    std::printf(
        "%d stations through PgBouncer for %.0f s: %zu units (%zu distinct serials; the store "
        "counts %llu written), %zu errors\n"
        "allocation latency: median %.2f ms, p99 %.2f ms, max %.2f ms; finish median %.2f ms, "
        "p99 %.2f ms\n",
        options.stations, options.seconds, all.serials.size(), distinct.size(),
        static_cast<unsigned long long>(pool.written), all.errors.size(),
        Percentile(all.allocateMs, 0.5), p99, Percentile(all.allocateMs, 1.0),
        Percentile(all.finishMs, 0.5), Percentile(all.finishMs, 0.99));
    for (std::size_t i = 0; i < std::min<std::size_t>(all.errors.size(), 5); ++i) {
        std::printf("error: %s\n", all.errors[i].c_str());
    }
    if (!options.out.empty()) {
        nlohmann::json entry = {{"name", "PgBouncerScale/allocation_p99"},
                                {"run_name", "PgBouncerScale/allocation_p99"},
                                {"run_type", "iteration"},
                                {"iterations", all.serials.size()},
                                {"real_time", p99},
                                {"time_unit", "ms"},
                                {"stations", options.stations},
                                {"seconds", options.seconds},
                                {"units", all.serials.size()},
                                {"distinct_serials", distinct.size()},
                                {"errors", all.errors.size()},
                                {"allocation_median_ms", Percentile(all.allocateMs, 0.5)},
                                {"allocation_max_ms", Percentile(all.allocateMs, 1.0)}};
        if (!ok) {
            entry["error_occurred"] = true;
            entry["error_message"] =
                all.errors.empty() ? "serials not distinct or not all written" : all.errors.front();
        }
        std::ofstream(options.out) << nlohmann::json{{"benchmarks", {entry}}}.dump(2) << "\n";
    }
    return ok ? 0 : 1;
}
