// Feeds arbitrary bytes to the parsers of the states that are rewritten whole: every
// layer (gzip, RZIP, Mesen's wrapper, RASTATE, the Snes9x block stream, Mednafen's
// sections, the bsnes states, Mesen's records) must either refuse the bytes with
// LayerError or find work RAM inside the content; and a state that was accepted must
// come back the same after being packed again. Recognition, which looks into the
// wrappers' first bytes, must pick at most one format for any file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "Compression.h"
#include "LayerError.h"
#include "SaveStateFormat.h"
#include "StateContainers.h"
#include "WholeFileFormat.h"

namespace {

// The first input byte picks a signature to put before the rest, so that the fuzzer
// spends its time inside the formats rather than finding their first bytes.
std::vector<std::uint8_t> MakeFile(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kPrefixes[] = {
        "",
        "#!s9xsnp:0012\n",
        "RASTATE\x01",
        "\x1F\x8B\x08",
        "#RZIPv\x01#",
        "#RZIPv\x02#",
        "MDFNSVST",
        "MSS\x01\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00",
    };
    if (size == 0) {
        return {};
    }
    const char* prefix = kPrefixes[data[0] % std::size(kPrefixes)];
    // Two prefixes hold NULs: RASTATE's version byte and Mesen's numbers.
    const std::size_t choice = data[0] % std::size(kPrefixes);
    const std::size_t prefixLength = choice == 2 ? 8 : choice == 7 ? 15 : std::strlen(prefix);
    std::vector<std::uint8_t> file(prefix, prefix + prefixLength);
    file.insert(file.end(), data + 1, data + size);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file = MakeFile(data, size);
    const auto head = std::span(file).first(std::min(file.size(), valdrake::kHeadLength));
    int claimed = 0;
    for (const valdrake::SaveStateFormat* known : valdrake::KnownFormats()) {
        claimed += known->recognise(head, file.size()) != valdrake::SaveStateFormat::Match::No;
    }
    if (claimed > 1) {
        std::abort();
    }
    for (const valdrake::SaveStateFormat* known : valdrake::KnownFormats()) {
        const auto* format = dynamic_cast<const valdrake::WholeFileFormat*>(known);
        if (format == nullptr) {
            continue;
        }
        valdrake::WholeFileFormat::Decoded decoded;
        try {
            decoded = format->decode(file);
        } catch (const valdrake::LayerError&) {
            continue;
        }
        const auto& content = decoded.unpacked.content;
        if (decoded.wram.wramOffset + valdrake::kWramSize > content.size()) {
            std::abort();
        }
        const auto again = format->decode(valdrake::Pack(decoded.unpacked, content));
        if (again.unpacked.content != content || again.wram.wramOffset != decoded.wram.wramOffset) {
            std::abort();
        }
    }
    return 0;
}
