#pragma once

// States of the bsnes cores that this program can edit. bsnes states begin with "BST1"
// and a u32 version, and their layout is tied to that version, so only versions whose
// layout has been checked on real states are accepted:
//
//   version 4, bsnes 0.59 inside Mednafen's snes module: u32 ROM CRC32, 512-byte
//   description, then work RAM (at 524).
//
//   version 27, bsnes-mercury (v094) in RetroArch's MEM block: 64-character SHA-256 of
//   the ROM, 512-byte description, 16-byte NUL-padded profile ("Accuracy", "Balanced",
//   "Performance"), the cartridge's SRAM (its size depends on the game), then the system
//   (8 bytes), random (4), CPU registers (41), thread (12) and PPU counter (10250), then
//   work RAM: at 10915 + the SRAM size, the same in the three profiles. The state says
//   nothing of the SRAM size, so it is found from the state's length: each profile's
//   state of a plain cartridge without SRAM has one length, and SRAM adds its size.

#include <cstdint>
#include <span>
#include <string_view>

namespace valdrake {

inline constexpr std::string_view kBsnesMagic = "BST1";
inline constexpr std::uint32_t kBsnesMercuryVersion = 27;

// Whether `core` starts as a bsnes-mercury state does ("BST1", version 27).
bool IsBsnesMercuryState(std::span<const std::uint8_t> core);

// Where work RAM starts in a bsnes-mercury state; throws LayerError when it is not one
// or its length fits no profile and SRAM size.
std::size_t LocateBsnesMercuryWram(std::span<const std::uint8_t> core);

// Where work RAM starts in a bsnes 0.59 state (Mednafen's snes module).
std::size_t LocateBsnes059Wram(std::span<const std::uint8_t> core);

}  // namespace valdrake
