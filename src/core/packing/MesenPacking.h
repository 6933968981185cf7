#pragma once

// The wrapper of Mesen 2 save states (.mss): the header, then the console data, which
// may be zlib-compressed. It follows Mesen 2's own code in SourMesen/Mesen2 (read at commit
// f469f136; the emulator test runs its core of commit fabc9a62 on it):
// Core/Shared/SaveStateManager.h (FileFormatVersion = 4), SaveStateManager::
// GetSaveStateHeader and SaveVideoData, Emulator::Serialize (compression level 1 by
// default) and Utilities/Serializer.cpp (SaveTo, LoadFrom). Little-endian throughout:
//
//   "MSS", u32 emulator version, u32 format version, u32 console type (0 = SNES), the
//   screenshot (u32 frame-buffer size, u32 width, u32 height, u32 scale x 100, u32
//   compressed size, that many bytes of zlib data), u32 ROM-name length, the ROM name;
//   then the serialised console: u8 1 and u32 raw size, u32 compressed size and one
//   zlib stream of that size ending the file, or u8 0 and the raw data to the end.
//
// Format version 3 states carried a 40-byte ROM hash after the format version, and
// older ones were laid out differently; only version 4 is accepted. What the console
// data holds is read in MesenState.h.

#include <cstdint>
#include <span>
#include <string_view>

#include "Compression.h"

namespace valdrake {

inline constexpr std::string_view kMesenMagic = "MSS";

// Takes the serialised console out of a Mesen state, keeping everything before it.
Unpacked UnpackMesen(std::span<const std::uint8_t> file);
// Puts serialised console data back behind the header of `like`, compressed as it was.
Bytes PackMesen(const Unpacked& like, std::span<const std::uint8_t> records);

}  // namespace valdrake
