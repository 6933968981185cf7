// How long a Save takes: the four player values written into a ZSNES state (in place,
// byte by byte) and into RetroArch RZIP states of about 800 KiB (decoded, patched,
// encoded, checked and put in place of the original).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "LargeStates.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "TestFiles.h"

namespace {

using valdrake::test::Bytes;

void SaveInto(benchmark::State& state, const Bytes& file, const char* name) {
    valdrake::test::TempDir dir;
    const std::string path = dir.path(name);
    valdrake::test::WriteFile(path, file);
    state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
    int score = 0;
    for (auto _ : state) {
        score = (score + 1) % 10000;
        const auto warnings =
            valdrake::WritePlayerValues(path, valdrake::PlayerValueEdits::All({score, 3, 500, 2}));
        benchmark::DoNotOptimize(warnings);
    }
}

void BM_SaveZsnes(benchmark::State& state) {
    SaveInto(state, valdrake::test::MakeExampleState(), "valdrake.zst");
}

void BM_SaveRetroArchRzipZlib(benchmark::State& state) {
    SaveInto(state, valdrake::bench::MakeLargeRzipState(1), "valdrake.state");
}

void BM_SaveRetroArchRzipZstandard(benchmark::State& state) {
    SaveInto(state, valdrake::bench::MakeLargeRzipState(2), "valdrake.state");
}

BENCHMARK(BM_SaveZsnes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRetroArchRzipZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRetroArchRzipZstandard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
