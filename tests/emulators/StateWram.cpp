// state-wram FILE ADDRESS COUNT: prints COUNT bytes of the work RAM held in the save state
// FILE from ADDRESS (hexadecimal, in bank $7E) on, as lower-case hexadecimal pairs.
// Lets the emulator test look at the spare work RAM where the test cartridge copies the
// values it read, which the program's own commands never show. ZSNES states hold work RAM
// as it is at a fixed offset; the other forms are decoded to it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "SaveStateFormat.h"
#include "StateContainers.h"
#include "WholeFileFormat.h"
#include "ZsnesFormat.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: state-wram FILE ADDRESS COUNT\n");
        return 2;
    }
    try {
        const std::string file = argv[1];
        const std::size_t address = std::stoul(argv[2], nullptr, 16);
        const std::size_t count = std::stoul(argv[3]);
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        const auto& format = valdrake::DetectFormat(file);
        std::span<const std::uint8_t> wram;
        valdrake::WholeFileFormat::Decoded decoded;
        if (dynamic_cast<const valdrake::ZsnesFormat*>(&format) != nullptr) {
            // Work RAM as it is, cut short where the state ends; the range is checked below.
            const std::size_t start = valdrake::ZsnesFormat::kWramOffset;
            wram = std::span(bytes).subspan(
                std::min(start, bytes.size()),
                std::min(valdrake::kWramSize, bytes.size() - std::min(start, bytes.size())));
        } else if (const auto* whole = dynamic_cast<const valdrake::WholeFileFormat*>(&format)) {
            decoded = whole->decode(bytes);
            wram = std::span(decoded.unpacked.content)
                       .subspan(decoded.wram.wramOffset, valdrake::kWramSize);
        } else {
            std::fprintf(stderr, "state-wram: %s is a form this tool does not read\n", argv[1]);
            return 1;
        }
        if (address + count > wram.size()) {
            std::fprintf(stderr, "state-wram: past the end of work RAM\n");
            return 1;
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::printf(i == 0 ? "%02x" : " %02x", wram[address + i]);
        }
        std::printf("\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "state-wram: %s\n", error.what());
        return 1;
    }
}
