#pragma once

// Snes9x, RetroArch, Mednafen, bsnes-mercury and Mesen save states made from their
// layouts, with zlib and Zstandard called directly, so that the tests do not check the
// program's encoders against themselves.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace valdrake::test {

using Bytes = std::vector<std::uint8_t>;

// 128 KiB of work RAM holding Player 1 score 1234, lives 3, Player 2 score 500, lives 2
// at the game's addresses, and a varying pattern elsewhere.
Bytes MakeWram();

// Player values as the game keeps them: address in bank $7E -> byte.
using WramBytes = std::map<std::uint32_t, std::uint8_t>;

// A Snes9x block stream ("#!s9xsnp:0012\n" and blocks NAM CPU REG PPU DMA VRA RAM SRA
// FIL SND CTL TIM) around `wram`. With `bigBlock`, a further block longer than 999999
// bytes, whose length is written in binary.
Bytes MakeSnes9xStream(const Bytes& wram, bool bigBlock = false);

// Appends one block to a Snes9x block stream.
void AppendSnes9xBlock(Bytes& stream, const std::string& name, const Bytes& data);

// A RetroArch RASTATE container holding `core` as its MEM block, with an ACHV block,
// a RPLY block when `replay` is set, and END.
Bytes MakeRetroArchContainer(const Bytes& core, bool replay = false);

// A Mednafen 1.29 state around `wram`: a 4x2 preview and the sections of the snes_faust
// module (WRAM in SNES) or of the snes module (WRAM in DATA/OmniCat, a bsnes 0.59 state).
enum class MednafenModule { SnesFaust, Snes };
Bytes MakeMednafenState(const Bytes& wram, MednafenModule module);

// A bsnes-mercury state (BST1 version 27) of the profile "Accuracy", "Balanced" or
// "Performance", with `sramSize` bytes of cartridge SRAM, as long as the real core's
// states of a cartridge without other chips.
Bytes MakeBsnesMercuryState(const Bytes& wram, const std::string& profile, std::size_t sramSize);
// The length of such a state without SRAM, as measured on the real core.
std::size_t BsnesMercuryLengthWithoutSram(const std::string& profile);

// A Mesen 2 state (format version 4, SNES) whose console data holds `wram` among other
// records; compressed as Mesen does, or raw.
Bytes MakeMesenState(const Bytes& wram, bool compressed = true, std::uint32_t formatVersion = 4);
// The console data of a Mesen state made by MakeMesenState, unpacked by zlib directly.
Bytes MesenConsoleData(const Bytes& file);

// The same bytes gzip-compressed (one member, with a file name in the header).
Bytes Gzip(const Bytes& content);
// The same, with the header's own checksum (FHCRC) after the name.
Bytes GzipWithHeaderCrc(const Bytes& content);
// RZIP: version 1 (zlib chunks) or 2 (Zstandard chunks), chunks of `chunkSize`,
// compressed at RetroArch's levels (zlib 6, Zstandard 3) unless `level` says otherwise.
Bytes Rzip(const Bytes& content, int version, std::uint32_t chunkSize, int level = 0);
// The compressed bytes of each chunk of an RZIP file.
std::vector<Bytes> RzipChunks(const Bytes& file);

// The inverse of Gzip and Rzip, for checking what the program wrote.
Bytes Gunzip(const Bytes& file);
Bytes Unrzip(const Bytes& file);
// The chunk size an RZIP file's header gives.
std::uint32_t RzipChunkSize(const Bytes& file);

}  // namespace valdrake::test
