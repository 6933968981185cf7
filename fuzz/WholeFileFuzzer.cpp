// Runs what `show` and `set` do on whole files: the file is read, then the four values
// are saved into it. Either the save succeeds and the state reads back with exactly the
// saved values, or it fails and the file is byte for byte what it was.
//
// A structured mutator keeps the fuzzer inside the formats: it mutates the content
// under a file's compression (so RASTATE blocks, the Snes9x block stream and work RAM
// are reached behind a valid gzip or RZIP layer), mutates the file as it stands (the
// compression layer itself and ZSNES states), or starts again from a fresh state of a
// random form.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Compression.h"
#include "ExclusiveFile.h"
#include "FileAccess.h"
#include "LayerError.h"
#include "SaveStateFormat.h"
#include "StateError.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "VersionsScratch.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using valdrake::Bytes;

// Work RAM that is zero but for the player values: states around it compress to a few
// hundred bytes, small enough for the fuzzer to handle many of them.
Bytes SparseWram() {
    Bytes wram(128 * 1024, 0);
    wram[0x1A9C] = 0x34;
    wram[0x1A9D] = 0x12;
    wram[0x1AA0] = 0x03;
    wram[0x1ADD] = 0x05;
    wram[0x1AE0] = 0x02;
    return wram;
}

Bytes SmallSnes9xStream() {
    const std::string prefix = "#!s9xsnp:0012\n";
    Bytes stream(prefix.begin(), prefix.end());
    valdrake::test::AppendSnes9xBlock(stream, "NAM", Bytes{'V', 'a', 'l'});
    valdrake::test::AppendSnes9xBlock(stream, "CPU", Bytes(48, 1));
    valdrake::test::AppendSnes9xBlock(stream, "RAM", SparseWram());
    return stream;
}

Bytes FreshState(std::mt19937& random) {
    switch (random() % 5) {
        case 0: {
            // The shortest ZSNES state that holds every value.
            const std::string header = "ZSNES Save State File V143\x1A\x8F";
            Bytes state(9972, 0);
            std::copy(header.begin(), header.end(), state.begin());
            return state;
        }
        case 1:
            return valdrake::test::Gzip(SmallSnes9xStream());
        case 2:
            return valdrake::test::Rzip(valdrake::test::MakeRetroArchContainer(SmallSnes9xStream()),
                                        1, 131072);
        case 3:
            return valdrake::test::Rzip(SmallSnes9xStream(), 1, 65536);
        default:
            return valdrake::HaveZstandard()
                       ? valdrake::test::Rzip(
                             valdrake::test::MakeRetroArchContainer(SmallSnes9xStream(), true), 2,
                             131072)
                       : valdrake::test::Gzip(
                             valdrake::test::MakeRetroArchContainer(SmallSnes9xStream(), true));
    }
}

// Mutates a window of the content: most often near a block header, where lengths and
// names decide how the rest is read.
void MutateContent(Bytes& content, std::mt19937& random) {
    static constexpr std::array<const char*, 6> kLandmarks{"RASTATE", "MEM ", "END ",
                                                           "RAM:",    "NAM:", "RPLY"};
    std::size_t at = random() % (content.size() + 1);
    if (random() % 3 != 0) {
        const std::string landmark = kLandmarks[random() % kLandmarks.size()];
        const auto found =
            std::search(content.begin(), content.end(), landmark.begin(), landmark.end());
        if (found != content.end()) {
            at = static_cast<std::size_t>(found - content.begin()) + random() % 16;
        }
    }
    at = std::min(at, content.size());
    const std::size_t length = std::min<std::size_t>(random() % 32 + 1, content.size() - at);
    std::vector<std::uint8_t> window(content.begin() + static_cast<std::ptrdiff_t>(at),
                                     content.begin() + static_cast<std::ptrdiff_t>(at + length));
    window.resize(length + 16);
    window.resize(LLVMFuzzerMutate(window.data(), length, window.size()));
    content.erase(content.begin() + static_cast<std::ptrdiff_t>(at),
                  content.begin() + static_cast<std::ptrdiff_t>(at + length));
    content.insert(content.begin() + static_cast<std::ptrdiff_t>(at), window.begin(), window.end());
}

const std::string& StatePath() {
    static const std::string path =
        "/tmp/valdrake-whole-file-fuzzer-" + std::to_string(::getpid()) + ".state";
    return path;
}

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
    std::mt19937 random(seed);
    Bytes file;
    const unsigned choice = random() % 8;
    if (choice == 0 || size == 0) {
        file = FreshState(random);
    } else if (choice <= 4) {
        try {
            const std::span<const std::uint8_t> packed(data, size);
            const valdrake::Unpacked unpacked = valdrake::PackingOf(packed).unpack(packed, true);
            if (unpacked.packing != &valdrake::packings::kNone) {
                Bytes content = unpacked.content;
                MutateContent(content, random);
                file = valdrake::Pack(unpacked, content);
            }
        } catch (const valdrake::LayerError&) {
        }
    }
    if (file.empty() || file.size() > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeepVersionsInScratch();
    const std::string& path = StatePath();
    WriteBytes(path, data, size);
    try {
        (void)valdrake::ReadState(path);
    } catch (const valdrake::StateError&) {
    }

    constexpr valdrake::PlayerValues kSaved{1234, 56, 7890, 12};
    try {
        (void)valdrake::WritePlayerValues(path, valdrake::PlayerValueEdits::All(kSaved));
    } catch (const valdrake::StateError&) {
        if (ReadBytes(path) != Bytes(data, data + size)) {
            std::abort();  // a failed save changed the file
        }
        return 0;
    }
    // Saved: the state must read back, with the values where they were written.
    valdrake::ExclusiveFile file(path, valdrake::ExclusiveFile::Mode::Read);
    static constexpr std::array<const valdrake::LayoutItem*, 4> kWritten{
        &valdrake::layout::kPlayer1Score, &valdrake::layout::kPlayer1Lives,
        &valdrake::layout::kPlayer2Score, &valdrake::layout::kPlayer2LivesWrite};
    const std::vector<unsigned> raw =
        valdrake::AccessOf(valdrake::DetectFormat(file)).readFields(file, kWritten);
    if (raw != std::vector<unsigned>{0x1234, 0x56, 0x7890, 0x12}) {
        std::abort();
    }
    return 0;
}
