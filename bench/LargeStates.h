#pragma once

// States of the size real ones have: a RetroArch state carries a screenshot and the
// core's whole memory, about 800 KiB compressed. Noise stands in for the screenshot so
// that the compressed file keeps that size.

#include <random>

#include "StateFixtures.h"

namespace valdrake::bench {

inline test::Bytes MakeLargeSnes9xStream() {
    test::Bytes stream = test::MakeSnes9xStream(test::MakeWram());
    test::Bytes noise(770 * 1024);
    std::mt19937 random(7);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    test::AppendSnes9xBlock(stream, "SHO", noise);
    return stream;
}

// RZIP version 1 (zlib) or 2 (Zstandard), 128 KiB chunks, as RetroArch writes.
inline test::Bytes MakeLargeRzipState(int version) {
    return test::Rzip(test::MakeRetroArchContainer(MakeLargeSnes9xStream()), version, 131072);
}

inline test::Bytes MakeLargeGzipState() {
    return test::Gzip(MakeLargeSnes9xStream());
}

}  // namespace valdrake::bench
