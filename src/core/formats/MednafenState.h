#pragma once

// Mednafen save states of its two SNES modules (.mc0-.mc9, .mca), once taken out of
// their gzip wrapper where Mednafen compressed them. Little-endian throughout:
//
//   "MDFNSVST", u64 save time, u32 Mednafen version, u32 total length (bit 31 marks a
//   big-endian host's state), u32 preview width, u32 preview height, the RGB preview
//   (width x height x 3), then sections up to the total length: a 32-byte NUL-padded
//   name, a u32 size, and that many bytes of entries (u8 name length, the name, a u32
//   size, the data).
//
// Work RAM is the entry WRAM of the section SNES in snes_faust's states; in the snes
// module's states the section DATA holds the entry OmniCat, a bsnes 0.59 state ("BST1",
// u32 version 4, u32 ROM CRC32, 512-byte description) followed by work RAM.
//
// Mednafen keeps its old RAM for an entry whose size does not match, without a word, so
// the state is only accepted when every size adds up exactly; edits never change one.

#include <cstdint>
#include <span>
#include <string_view>

namespace valdrake {

inline constexpr std::string_view kMednafenMagic = "MDFNSVST";

// Where work RAM starts in a Mednafen state; throws LayerError when the state does not
// add up or holds no SNES work RAM.
std::size_t LocateMednafenWram(std::span<const std::uint8_t> state);

}  // namespace valdrake
