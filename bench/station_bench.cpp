// morlind-cli station as a line runs it: one process for the shift, boards plugged into the
// simulated controller one after another, its JSON events read as they come.
// - Plug to first write: from VivuRAZSim_Plug to the station's event that the configuration's
//   write began (reading the board and taking its serial come first), at the default poll.
// - CPU while waiting: the station's user and system time over a stretch with no board.
// - Time per unit with timing datasheet (a 4 KiB firmware, so 20 units fit a repetition) against
//   the simulator's model time for the unit's reads and writes.
// - Store cost per unit: the time the station's unit event says it spent in the store (taking
//   the serial, recording the outcome), against Allocate and Finish on an open connection in one
//   process, on SQLite and on PostgreSQL; with units per hour of the station's own work (timing
//   off, the operator's hands not counted).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_support.h"
#include "bench/pg_test_server.h"
#include "production/store.h"
#include "tests/support/temp_dir.h"
#include "vivuraz/timing.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kDatasheet = 1'000'000;  // vivuraz-sim timing datasheet
constexpr std::size_t kRawBytes = 4096;
constexpr std::size_t kImageBytes = kRawBytes + 4;  // length word and checksum around the raw
constexpr int kUnitsPerRun = 20;
constexpr auto kWaitingStretch = std::chrono::seconds(15);
constexpr auto kUnitPace = std::chrono::milliseconds(200);

std::string postgresql;  // the throwaway server's connection string; "" when it did not start

// A station process whose events are read line by line as it prints them, each with the time
// it was read.
class StationProcess {
  public:
    struct Event {
        nlohmann::json json;
        Clock::time_point seen;
    };

    StationProcess(const std::string& db, const std::string& pool) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid = bench::StartProcess(
            {MORLIND_CLI_PATH, "--db", db, "--json", "station", "--config", "unit.ini",
             "--firmware", "firmware.bin", "--serial-from", pool, "--station", "bench-1"},
            fds[1]);
        ::close(fds[1]);
        out = fds[0];
        if (pid < 0) {
            throw std::runtime_error("cannot start morlind-cli");
        }
    }
    ~StationProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(out);
    }
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    pid_t Pid() const { return pid; }

    // The next event of that name (a phase: of that phase), skipping the others.
    Event Next(const std::string& name, const std::string& phase = "") {
        for (;;) {
            Event event = NextLine();
            if (event.json.value("event", "") == name &&
                (phase.empty() || event.json.value("phase", "") == phase)) {
                return event;
            }
        }
    }

  private:
    Event NextLine() {
        for (;;) {
            if (const std::size_t end = buffer.find('\n'); end != std::string::npos) {
                Event event{nlohmann::json::parse(buffer.substr(0, end)), seen};
                buffer.erase(0, end + 1);
                return event;
            }
            pollfd ready{out, POLLIN, 0};
            if (::poll(&ready, 1, 60'000) != 1) {
                throw std::runtime_error("the station said nothing for a minute");
            }
            char chunk[4096];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) {
                throw std::runtime_error("the station ended");
            }
            seen = Clock::now();
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid = 0;
    int out = -1;
    std::string buffer;
    Clock::time_point seen;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A station's bench: the simulated controller with no board, the inputs, a store with a pool
// of its own (a PostgreSQL server is shared by the benchmarks).
struct Bench {
    explicit Bench(const std::string& storeDb = "") : db(storeDb) {
        bench::WriteUnitInputs(scratch.Root(), kRawBytes);
        if (db.empty()) {
            db = (scratch.Root() / "production.db").string();
        }
        if (VivuRAZSim_Unplug("1-1") != kVivuRAZSuccess) {
            throw std::runtime_error("cannot empty the simulated bench");
        }
        ++pools;
        pool = "line" + std::to_string(pools);
        production::OpenStore(db)->CreatePool(
            {pool, fmt::format("00A1B2{:02X}", pools), "000000", "FFFFFF"});
    }

    // Seats a new erased board and waits for the station to take it: the plug's time and the
    // unit's events.
    struct Unit {
        Clock::time_point plugged;
        StationProcess::Event read, serial, config, record, unit;
    };
    Unit RunUnit(StationProcess& station) {
        const std::string key = "board-" + std::to_string(++boards);
        Unit unit;
        unit.plugged = Clock::now();
        if (VivuRAZSim_Plug(key.c_str(), nullptr) != kVivuRAZSuccess) {
            throw std::runtime_error("cannot plug " + key);
        }
        unit.read = station.Next("phase", "read");
        unit.serial = station.Next("phase", "serial");
        unit.config = station.Next("phase", "config");
        unit.record = station.Next("phase", "record");
        unit.unit = station.Next("unit");
        if (unit.unit.json["result"] != "pass") {
            throw std::runtime_error("a unit failed: " + unit.unit.json.dump());
        }
        VivuRAZSim_Unplug(key.c_str());
        station.Next("removed");
        station.Next("waiting");
        return unit;
    }

    bench::SimScratch scratch;
    std::string db;
    std::string pool;
    int boards = 0;
    static inline int pools = 0;
};

void BM_PlugToFirstWrite(benchmark::State& state) {
    Bench bench;
    StationProcess station(bench.db, bench.pool);
    station.Next("waiting");
    for (auto _ : state) {
        const Bench::Unit unit = bench.RunUnit(station);
        state.SetIterationTime(Seconds(unit.config.seen - unit.plugged));
    }
}
BENCHMARK(BM_PlugToFirstWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// User and system time of a process so far, in seconds (/proc/PID/stat, fields 14 and 15).
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The time is the CPU time per second of waiting: 10 ms is 1 % of one core.
void BM_CpuWhileWaiting(benchmark::State& state) {
    Bench bench;
    StationProcess station(bench.db, bench.pool);
    station.Next("waiting");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up done
    for (auto _ : state) {
        const double before = CpuSeconds(station.Pid());
        std::this_thread::sleep_for(kWaitingStretch);
        const double used = CpuSeconds(station.Pid()) - before;
        state.SetIterationTime(used / static_cast<double>(kWaitingStretch.count()));
        state.counters["cpu_percent"] = 100 * used / static_cast<double>(kWaitingStretch.count());
    }
    state.counters["seconds_waited"] = static_cast<double>(kWaitingStretch.count());
}
BENCHMARK(BM_CpuWhileWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The model's time for one unit: the board's table read, then the table and the firmware
// image each written and read back.
std::int64_t ModelNsPerUnit() {
    using vivuraz::Operation;
    return vivuraz::ReadNs(Operation::Config, 128, kDatasheet) +
           vivuraz::WriteNs(Operation::Config, 128, kDatasheet) +
           vivuraz::ReadNs(Operation::Config, 128, kDatasheet) +
           vivuraz::WriteNs(Operation::Firmware, kImageBytes, kDatasheet) +
           vivuraz::ReadNs(Operation::Firmware, kImageBytes, kDatasheet);
}

// The station's own time per unit (its unit event's duration) over 20 units of one run.
void BM_StationUnit(benchmark::State& state) {
    Bench bench;
    VivuRAZSim_SetTiming(kDatasheet);
    StationProcess station(bench.db, bench.pool);
    station.Next("waiting");
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < kUnitsPerRun; ++i) {
            total += bench.RunUnit(station).unit.json["duration_ms"].get<double>() / 1e3;
        }
        state.SetIterationTime(total / kUnitsPerRun);
    }
    state.counters["units"] = kUnitsPerRun;
}
BENCHMARK(BM_StationUnit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StationUnitModel(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(static_cast<double>(ModelNsPerUnit()) / 1e9);
    }
}
BENCHMARK(BM_StationUnitModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

std::string StoreOf(bool onPostgresql) {
    return onPostgresql ? postgresql : "";
}

// The store's share of a unit in a running station, as the station timed it: its serial's
// allocation and the recording of its outcome. Timing off.
void BM_StationStore(benchmark::State& state, bool onPostgresql) {
    if (onPostgresql && postgresql.empty()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    Bench bench(StoreOf(onPostgresql));
    StationProcess station(bench.db, bench.pool);
    station.Next("waiting");
    double unitSeconds = 0;
    for (auto _ : state) {
        const Bench::Unit unit = bench.RunUnit(station);
        state.SetIterationTime(unit.unit.json["store_ms"].get<double>() / 1e3);
        unitSeconds += unit.unit.json["duration_ms"].get<double>() / 1e3;
    }
    state.counters["units_per_hour"] =
        3600.0 * static_cast<double>(state.iterations()) / std::max(unitSeconds, 1e-9);
}

// The same store work on an open connection in one process: Allocate and Finish, after the
// library's read of the table as a station does; back to back, or paced as a station's units
// come (a board seated every 200 ms), so that the store and the machine wake from the same idle
// time between units.
void BM_OpenConnectionStore(benchmark::State& state, bool onPostgresql, bool paced) {
    if (onPostgresql && postgresql.empty()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    Bench bench(StoreOf(onPostgresql));
    VivuRAZSim_Plug("seated", nullptr);
    auto store = production::OpenStore(bench.db, production::StoreAccess::Write);
    VivuRAZLib_Load();
    DeviceList list{};
    VivuRAZLib_OpenDev(&list);
    unsigned char table[128];
    production::UnitOutcome outcome;
    outcome.written = true;
    outcome.verified = true;
    for (auto _ : state) {
        if (paced) {
            std::this_thread::sleep_for(kUnitPace);
        }
        if (VivuRAZLib_Q4870_AccessConfigEEPROM(list.device, 0, table, sizeof table) !=
            kVivuRAZSuccess) {
            state.SkipWithError("the table could not be read");
            break;
        }
        const auto started = Clock::now();
        const production::Allocation unit =
            store->Allocate(bench.pool, {"bench-1", "seated", "bench"});
        store->Finish(unit.unitId, outcome);
        state.SetIterationTime(Seconds(Clock::now() - started));
    }
    VivuRAZLib_Unload();
}

void Register() {
    for (const bool onPostgresql : {false, true}) {
        const std::string name = onPostgresql ? "postgresql" : "sqlite";
        benchmark::RegisterBenchmark(("BM_StationStore/" + name).c_str(), BM_StationStore,
                                     onPostgresql)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(30);
        benchmark::RegisterBenchmark(("BM_OpenConnectionStore/" + name).c_str(),
                                     BM_OpenConnectionStore, onPostgresql, false)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(300);
        benchmark::RegisterBenchmark(("BM_OpenConnectionStore/" + name + "/paced").c_str(),
                                     BM_OpenConnectionStore, onPostgresql, true)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(30);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithPgTestServer(
        argc, argv,
        [](const std::filesystem::path&, const std::string& conninfo) { postgresql = conninfo; },
        Register);
}
