// fix-checksum ROM: writes a LoROM cartridge's header checksum and its complement (at
// $7FDC-$7FDF of the file), as the emulators expect of a well-formed cartridge.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fix-checksum ROM\n");
        return 2;
    }
    std::vector<std::uint8_t> rom;
    {
        std::ifstream in(argv[1], std::ios::binary);
        rom.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    constexpr std::size_t kComplement = 0x7FDC;
    if (rom.size() != 0x8000) {
        std::fprintf(stderr, "fix-checksum: %s is not a 32 KiB cartridge\n", argv[1]);
        return 1;
    }
    // The checksum covers the whole cartridge with complement FFFF and checksum 0000,
    // whose bytes add up to the same as any checksum and its complement.
    rom[kComplement] = rom[kComplement + 1] = 0xFF;
    rom[kComplement + 2] = rom[kComplement + 3] = 0x00;
    unsigned sum = 0;
    for (const std::uint8_t byte : rom) {
        sum += byte;
    }
    const unsigned checksum = sum & 0xFFFF;
    const unsigned complement = checksum ^ 0xFFFF;
    rom[kComplement] = static_cast<std::uint8_t>(complement);
    rom[kComplement + 1] = static_cast<std::uint8_t>(complement >> 8);
    rom[kComplement + 2] = static_cast<std::uint8_t>(checksum);
    rom[kComplement + 3] = static_cast<std::uint8_t>(checksum >> 8);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    return out ? 0 : 1;
}
