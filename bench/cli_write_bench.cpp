// morlind-cli write --config CONFIG.ini --firmware RAW (65535 raw bytes, the largest image) as
// a whole process, against the floor: a small C program (cli_floor.c) that makes the same
// library calls with the same bytes, read back and compared, and nothing else. Both run as new
// processes on the same simulated controller, its state folder in the scratch folder.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_support.h"
#include "config/form_commit.h"
#include "config/form_state.h"
#include "config/ini_reader.h"
#include "image/firmware_image.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::size_t kRawBytes = image::kMaxFirmwareBytes;

// The configuration and the firmware, as files for both programs.
void WriteInputs(const bench::SimScratch& scratch) {
    bench::WriteUnitInputs(scratch.Root(), kRawBytes);
    config::ConfigTable table;
    config::FormState state = config::StartupFormState();
    const auto loaded = config::LoadIniFile((scratch.Root() / "unit.ini").string(), table, state);
    table = config::CommitForm(
                config::FormAfterLoad(config::BrowsedFormInput(), loaded.assignments), state)
                .table;
    testsupport::WriteBytes(scratch.Root() / "table.bin", {table.bytes.begin(), table.bytes.end()});
    const std::vector<std::uint8_t> raw = testsupport::ReadBytes(scratch.Root() / "firmware.bin");
    testsupport::WriteBytes(scratch.Root() / "image.bin", *image::MakeFirmwareImage(raw));
}

void RunEach(benchmark::State& state, const std::vector<std::string>& words) {
    const bench::SimScratch scratch;
    WriteInputs(scratch);
    for (auto _ : state) {
        if (const int status = bench::RunProcess(words); status != 0) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            return;
        }
    }
}

void BM_CliWrite(benchmark::State& state) {
    RunEach(state,
            {MORLIND_CLI_PATH, "write", "--config", "unit.ini", "--firmware", "firmware.bin"});
}

void BM_CliFloor(benchmark::State& state) {
    RunEach(state, {CLI_FLOOR_PATH, "table.bin", "image.bin"});
}

BENCHMARK(BM_CliWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
