// How long a Save takes: the four player values written into a ZSNES state (in place,
// byte by byte) and into RetroArch RZIP states of about 800 KiB (decoded, patched,
// encoded, checked and put in place of the original).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "PlayerValues.h"
#include "StateFixtures.h"
#include "TestFiles.h"

namespace {

using valdrake::test::Bytes;

// A RetroArch state whose Snes9x stream carries a block of noise, so that compressed it
// still fills about 800 KiB, as a state with a screenshot does.
Bytes MakeLargeRzipState(int version) {
    Bytes stream = valdrake::test::MakeSnes9xStream(valdrake::test::MakeWram());
    Bytes noise(770 * 1024);
    std::mt19937 random(7);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    valdrake::test::AppendSnes9xBlock(stream, "SHO", noise);
    return valdrake::test::Rzip(valdrake::test::MakeRetroArchContainer(stream), version, 131072);
}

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
    SaveInto(state, MakeLargeRzipState(1), "valdrake.state");
}

void BM_SaveRetroArchRzipZstandard(benchmark::State& state) {
    SaveInto(state, MakeLargeRzipState(2), "valdrake.state");
}

BENCHMARK(BM_SaveZsnes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRetroArchRzipZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRetroArchRzipZstandard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
