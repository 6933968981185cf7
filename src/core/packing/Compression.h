#pragma once

// The compressed wrappers save states come in: gzip (standalone Snes9x, Mednafen), RZIP
// (RetroArch; zlib chunks in version 1, Zstandard chunks in version 2) and Mesen's
// header before its zlib-compressed console data (MesenPacking.h). Each wrapper is parsed
// strictly (every length must add up) into its content and the settings needed to write
// the content back in the same form.

#include <cstdint>
#include <span>
#include <vector>

namespace valdrake {

using Bytes = std::vector<std::uint8_t>;

enum class Packing { None, Gzip, Rzip, Mesen };

struct Unpacked {
    Packing packing = Packing::None;
    Bytes content;
    // gzip: the member's header as it stands in the file, kept as it was.
    Bytes gzipHeader;
    // RZIP: 1 (zlib) or 2 (Zstandard), and the uncompressed size of every chunk but the last.
    int rzipVersion = 0;
    std::uint32_t rzipChunkSize = 0;
    // RZIP, when asked for: every chunk's compressed bytes as they stand in the file. A
    // chunk whose content an edit leaves alone is written back as it was, not
    // compressed again.
    std::vector<Bytes> rzipChunks;
    // Mesen: everything before the console data, kept as it was, and whether the console
    // data was compressed.
    Bytes mesenHeader;
    bool mesenCompressed = false;
};

// Which wrapper the file's first bytes announce.
Packing PackingOf(std::span<const std::uint8_t> head);

// Takes the wrapper off; throws LayerError when anything does not add up. With
// `keepChunks`, RZIP chunks are kept as they stand (see rzipChunks), for an edit.
Unpacked Unpack(std::span<const std::uint8_t> file, bool keepChunks = false);

// Puts `content` into the same wrapper as `like`. Where `like` came from Unpack and
// `content` is its content with a few bytes changed, only the RZIP chunks holding
// changed bytes are compressed again.
Bytes Pack(const Unpacked& like, std::span<const std::uint8_t> content);

// Throws LayerError unless `file` unpacks to exactly `content` in the wrapper of `like`.
// For `file` made by Pack(like, content), the RZIP chunks copied unchanged from `like`
// are known to hold their content already; only the others are unpacked to check them.
void CheckPacked(const Unpacked& like, std::span<const std::uint8_t> content,
                 std::span<const std::uint8_t> file);
// The first bytes (at most `count`) of the content of a file whose first bytes are
// `head`, as far as they can be unpacked from there; fewer, or none, where the wrapper
// is damaged or `head` ends too soon. Used to tell apart the states a wrapper may hold.
Bytes PeekContent(std::span<const std::uint8_t> head, std::size_t count);

// Whether this build can read and write Zstandard (RZIP version 2).
bool HaveZstandard();

}  // namespace valdrake
