#pragma once

// The compressed wrappers save states come in: gzip (standalone Snes9x, Mednafen), RZIP
// (RetroArch; zlib chunks in version 1, Zstandard chunks in version 2) and Mesen's
// header before its zlib-compressed console data (MesenPacking.h). Each wrapper is parsed
// strictly (every length must add up) into its content and the settings needed to write
// the content back in the same form. Each wrapper is one `Packing` entry; which form of
// state comes in which, and so which wrappers there are, is said by the list of formats.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace valdrake {

using Bytes = std::vector<std::uint8_t>;

struct Unpacked;

// One wrapper: the signature its files start with, and how it is taken off, put back,
// checked and looked into. Each wrapper has one of these (below); which wrapper each form
// of state comes in is said by the list of formats, which points here.
struct Packing {
    // What a file in this wrapper starts with; empty for content that is not wrapped.
    std::string_view magic;
    // Takes the wrapper off a file that starts with `magic`; throws LayerError when
    // anything does not add up. With `keepChunks`, RZIP chunks are kept as they stand
    // (see Unpacked::rzipChunks), for an edit.
    Unpacked (*unpack)(std::span<const std::uint8_t> file, bool keepChunks);
    // Puts `content` into this wrapper as `like` was (see Pack).
    Bytes (*pack)(const Unpacked& like, std::span<const std::uint8_t> content);
    // Throws LayerError unless `file` unpacks to exactly `content` (see CheckPacked).
    void (*check)(const Unpacked& like, std::span<const std::uint8_t> content,
                  std::span<const std::uint8_t> file);
    // The first bytes (at most `count`) of the content of a file whose first bytes are
    // `head`, as far as they can be unpacked from there; fewer, or none, where the
    // wrapper is damaged or `head` ends too soon. Used to tell apart the states a wrapper
    // may hold.
    Bytes (*peek)(std::span<const std::uint8_t> head, std::size_t count);
};

namespace packings {
extern const Packing kNone;   // content as it stands
extern const Packing kGzip;   // one gzip member
extern const Packing kRzip;   // RetroArch's RZIP, version 1 or 2
extern const Packing kMesen;  // Mesen's header before its console data
}  // namespace packings

struct Unpacked {
    const Packing* packing = &packings::kNone;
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

// Puts `content` into the same wrapper as `like`. Where `like` came from unpacking a file
// and `content` is its content with a few bytes changed, only the RZIP chunks holding
// changed bytes are compressed again.
Bytes Pack(const Unpacked& like, std::span<const std::uint8_t> content);

// Throws LayerError unless `file` unpacks to exactly `content` in the wrapper of `like`.
// For `file` made by Pack(like, content), the RZIP chunks copied unchanged from `like`
// are known to hold their content already; only the others are unpacked to check them.
void CheckPacked(const Unpacked& like, std::span<const std::uint8_t> content,
                 std::span<const std::uint8_t> file);

// Whether this build can read and write Zstandard (RZIP version 2).
bool HaveZstandard();

}  // namespace valdrake
