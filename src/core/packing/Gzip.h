#pragma once

// gzip (RFC 1952), one member: the wrapper of standalone Snes9x and Mednafen states.
// Its entry in the list of wrappers is packings::kGzip.

#include <cstdint>
#include <span>
#include <string_view>

#include "Compression.h"

namespace valdrake {

inline constexpr std::string_view kGzipMagic = "\x1F\x8B";

// Takes the member apart strictly; its header is kept as it stands, for PackGzip.
Unpacked UnpackGzip(std::span<const std::uint8_t> file, bool keepChunks);
// `content` in a member with the header of `like`, at the level its header names.
Bytes PackGzip(const Unpacked& like, std::span<const std::uint8_t> content);
// The first bytes of the member's content, as far as `head` holds them.
Bytes PeekGzip(std::span<const std::uint8_t> head, std::size_t count);

}  // namespace valdrake
