#pragma once

// RZIP, RetroArch's wrapper: a header, then chunks of zlib (version 1) or Zstandard
// (version 2) data, each the compressed length and the compressed bytes. Its entry in
// the list of wrappers is packings::kRzip.

#include <cstdint>
#include <span>
#include <string_view>

#include "Compression.h"

namespace valdrake {

inline constexpr std::string_view kRzipMagic = "#RZIPv";

// Takes the chunks apart strictly; with `keepChunks` they are kept as they stand.
Unpacked UnpackRzip(std::span<const std::uint8_t> file, bool keepChunks);
// `content` in chunks as `like` had them; a chunk whose content is unchanged is copied.
Bytes PackRzip(const Unpacked& like, std::span<const std::uint8_t> content);
// Throws LayerError unless `file` holds `content` in the chunks of `like`, unpacking only
// the chunks that were not copied.
void CheckRzip(const Unpacked& like, std::span<const std::uint8_t> content,
               std::span<const std::uint8_t> file);
// The first bytes of the first chunk's content, as far as `head` holds them.
Bytes PeekRzip(std::span<const std::uint8_t> head, std::size_t count);

}  // namespace valdrake
