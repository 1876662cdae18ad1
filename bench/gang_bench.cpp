// Many boards in one command: morlind-cli write --device all --config --firmware (65535 raw
// bytes, a 64 KiB firmware EEPROM image) over 1, 2, 4, 8 and 16 simulated boards whose EEPROMs
// take the datasheet's time (vivuraz-sim timing datasheet: 4.07 s to write the image, 1.47 s to
// read it back), against one board written by a plain write. Each board's program waits on its
// board's EEPROM, not on the processor, so the gang's wall time stays near one board's while
// the CPU time per board (the gang's program and all its board programs, over the boards)
// stays flat.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_support.h"
#include "tests/support/temp_dir.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

constexpr std::size_t kRawBytes = 65535;
constexpr std::int32_t kDatasheet = 1'000'000;  // vivuraz-sim timing datasheet

// User and system time of the children waited for so far, in seconds.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunWrites(benchmark::State& state, std::int32_t boards, const std::string& device) {
    const bench::SimScratch scratch;
    const testsupport::ScopedCurrentDir inScratch(scratch.Root());
    bench::WriteUnitInputs(scratch.Root(), kRawBytes);
    if (VivuRAZSim_Attach(boards) != 0 || VivuRAZSim_SetTiming(kDatasheet) != 0) {
        state.SkipWithError("the simulated controller can't be set up");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        const int status =
            bench::RunProcess({MORLIND_CLI_PATH, "write", "--device", device, "--config",
                               "unit.ini", "--firmware", "firmware.bin"});
        cpu += ChildrenCpuSeconds() - before;
        if (status != 0) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            return;
        }
    }
    state.counters["boards"] = boards;
    state.counters["cpu_per_board_ms"] =
        benchmark::Counter(cpu * 1000 / boards, benchmark::Counter::kAvgIterations);
}

void BM_OneBoard(benchmark::State& state) {
    RunWrites(state, 1, "1-1");
}

void BM_Gang(benchmark::State& state) {
    RunWrites(state, static_cast<std::int32_t>(state.range(0)), "all");
}

// A write takes seconds: one iteration per repetition.
BENCHMARK(BM_OneBoard)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Gang)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
