// Feeds arbitrary bytes to the Snes9x and RetroArch parsers: every layer (gzip, RZIP,
// RASTATE, the Snes9x block stream) must either refuse the bytes with LayerError or
// find work RAM inside the content; and a state that was accepted must come back the
// same after being packed again.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "Compression.h"
#include "LayerError.h"
#include "StateContainers.h"
#include "WholeFileFormat.h"

namespace {

// The first input byte picks a signature to put before the rest, so that the fuzzer
// spends its time inside the formats rather than finding their first bytes.
std::vector<std::uint8_t> MakeFile(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kPrefixes[] = {
        "", "#!s9xsnp:0012\n", "RASTATE\x01", "\x1F\x8B\x08", "#RZIPv\x01#", "#RZIPv\x02#",
    };
    if (size == 0) {
        return {};
    }
    const char* prefix = kPrefixes[data[0] % std::size(kPrefixes)];
    const std::size_t prefixLength = data[0] % std::size(kPrefixes) == 2 ? 8 : std::strlen(prefix);
    std::vector<std::uint8_t> file(prefix, prefix + prefixLength);
    file.insert(file.end(), data + 1, data + size);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file = MakeFile(data, size);
    for (const valdrake::WholeFileFormat* format :
         {&valdrake::Snes9xFormat(), &valdrake::Snes9xGzipFormat(), &valdrake::RetroArchFormat(),
          &valdrake::RetroArchRzipFormat()}) {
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
