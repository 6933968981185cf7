// The native side of the page's benchmark (bench/web-benchmark.mjs): writes a RetroArch RZIP
// Zstandard state of about 800 KiB, as real ones are, and times the edit the page makes of
// it (one field set, through the same interface the WebAssembly build exports), in one
// process, as the page runs it: the median of ROUNDS, in milliseconds, on standard output.
//
// Usage: web_edit_benchmark STATE ROUNDS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "LargeStates.h"
#include "StateEditor.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: web_edit_benchmark STATE ROUNDS\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[2]));
    const valdrake::test::Bytes state = valdrake::bench::MakeLargeRzipState(2);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(state.data()),
              static_cast<std::streamsize>(state.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "web_edit_benchmark: cannot write %s\n", argv[1]);
        return 1;
    }
    valdrake::PlayerValueEdits edits;
    edits.player1Score = 4321;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const valdrake::web::Change change = valdrake::web::Set(state, "valdrake.state", edits);
        const auto end = std::chrono::steady_clock::now();
        if (!change.failure.empty() || change.bytes.empty()) {
            std::fprintf(stderr, "web_edit_benchmark: the edit failed: %s\n",
                         change.failure.c_str());
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::ranges::sort(times);
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}
