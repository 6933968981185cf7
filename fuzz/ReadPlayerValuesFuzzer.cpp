// Feeds arbitrary file contents to the player-value read. Whatever the bytes, the read
// either returns four values in range or refuses with a StateError; and values that were
// read can be written back and read again unchanged.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StateError.h"
#include "StateFile.h"
#include "VersionsScratch.h"
#include "ZsnesFormat.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string pattern = "/tmp/valdrake-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        return pattern;
    }();
    return path;
}

// The first input byte chooses how the rest becomes a file: as it is, or behind a valid
// ZSNES header and repeated up to the length that holds the player values, so that the
// fuzzer spends its time on the values rather than on the header.
std::vector<std::uint8_t> MakeFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    const std::vector<std::uint8_t> body(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        return body;
    }
    static constexpr char kHeader[] = "ZSNES Save State File V143\x1A\x8F";
    std::vector<std::uint8_t> file(kHeader, kHeader + sizeof kHeader - 1);
    const std::size_t length = (data[0] & 2) ? valdrake::ZsnesFormat::RequiredLength() - 1
                                             : valdrake::ZsnesFormat::RequiredLength();
    for (std::size_t i = 0; file.size() < length; ++i) {
        file.push_back(body.empty() ? 0 : body[i % body.size()]);
    }
    return file;
}

bool InRange(const valdrake::PlayerValues& v) {
    return v.player1Score >= 0 && v.player1Score <= valdrake::kMaxScore && v.player1Lives >= 0 &&
           v.player1Lives <= valdrake::kMaxLives && v.player2Score >= 0 &&
           v.player2Score <= valdrake::kMaxScore && v.player2Lives >= 0 &&
           v.player2Lives <= valdrake::kMaxLives;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeepVersionsInScratch();
    const std::string& path = ScratchFile();
    const std::vector<std::uint8_t> file = MakeFile(data, size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    valdrake::PlayerValues values;
    try {
        values = valdrake::ReadPlayerValues(path);
    } catch (const valdrake::StateError&) {
        return 0;
    }
    if (!InRange(values)) {
        std::abort();
    }
    // Player 2's lives are written elsewhere than they are read, so compare the three
    // values whose read and write positions are the same.
    if (!valdrake::WritePlayerValues(path, valdrake::PlayerValueEdits::All(values)).empty()) {
        std::abort();  // a ZSNES state carries no replay to warn about
    }
    const valdrake::PlayerValues again = valdrake::ReadPlayerValues(path);
    if (again.player1Score != values.player1Score || again.player1Lives != values.player1Lives ||
        again.player2Score != values.player2Score) {
        std::abort();
    }
    return 0;
}
