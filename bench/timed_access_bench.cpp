// The simulated controller with timing on: a 65539-byte firmware write and its read-back (the
// real libvivuraz.so.1, timing 0.05), against sleeping the time the timing model gives them.
// The ratio is what the library adds to the model: storing the state, the busy marker, waking
// up to look for an unplug every 5 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "vivuraz/timing.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

constexpr std::int32_t kImageLength = 65539;
constexpr std::int32_t kScalePpm = 50'000;

std::int64_t ModelNs() {
    return vivuraz::WriteNs(vivuraz::Operation::Firmware, kImageLength, kScalePpm) +
           vivuraz::ReadNs(vivuraz::Operation::Firmware, kImageLength, kScalePpm);
}

void BM_TimedFirmwareWriteAndRead(benchmark::State& state) {
    const bench::SimScratch scratch;
    if (VivuRAZSim_SetTiming(kScalePpm) != kVivuRAZSuccess) {
        state.SkipWithError("cannot set the timing");
        return;
    }
    std::vector<unsigned char> image(kImageLength, 0x5A);
    std::vector<unsigned char> read(kImageLength);
    VivuRAZLib_Load();
    DeviceList list{};
    VivuRAZLib_OpenDev(&list);
    for (auto _ : state) {
        if (VivuRAZLib_Q4870_AccessFirmwareEEPROM(list.device, 1, image.data(), kImageLength) !=
                kVivuRAZSuccess ||
            VivuRAZLib_Q4870_AccessFirmwareEEPROM(list.device, 0, read.data(), kImageLength) !=
                kVivuRAZSuccess) {
            state.SkipWithError("a timed access failed");
            break;
        }
    }
    VivuRAZLib_Unload();
}
BENCHMARK(BM_TimedFirmwareWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelTime(benchmark::State& state) {
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(ModelNs()));
    }
}
BENCHMARK(BM_ModelTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
