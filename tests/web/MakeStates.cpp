// Writes a state of every form the tool edits, and a few it refuses, into the folder
// given, for the check of the WebAssembly module against the command-line tool
// (ModuleMatchesCli.js). Each holds Player 1 score 1234, lives 3, Player 2 score 500,
// lives 2.

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "StateFixtures.h"
#include "TestFiles.h"

using valdrake::test::Bytes;
namespace test = valdrake::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Bytes wram = test::MakeWram();
    const Bytes stream = test::MakeSnes9xStream(wram);
    const Bytes container = test::MakeRetroArchContainer(stream);
    const Bytes mercury =
        test::MakeRetroArchContainer(test::MakeBsnesMercuryState(wram, "Accuracy", 0));
    const Bytes faust = test::MakeMednafenState(wram, test::MednafenModule::SnesFaust);
    Bytes cut = test::Gzip(stream);
    cut.resize(cut.size() - 200);
    const std::vector<std::pair<std::string, Bytes>> states = {
        {"valdrake.zst", test::MakeExampleState()},
        {"valdrake.000", stream},
        {"valdrake.001", test::Gzip(stream)},
        {"valdrake.state", container},
        {"replay.state", test::MakeRetroArchContainer(stream, true)},
        {"valdrake.state1", test::Rzip(container, 1, 131072)},
        {"valdrake.state2", test::Rzip(container, 2, 131072)},
        {"mercury.state", mercury},
        {"valdrake.mc0", faust},
        {"valdrake.mca", test::Gzip(faust)},
        {"valdrake_1.mss", test::MakeMesenState(wram)},
        // Refused.
        {"bad-text.state", {'t', 'e', 'x', 't', '\n'}},
        {"bad-cut.001", cut},
    };
    for (const auto& [name, bytes] : states) {
        test::WriteFile(folder + "/" + name, bytes);
    }
    return 0;
}
