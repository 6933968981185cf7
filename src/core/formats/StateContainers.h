#pragma once

// What lies inside an (uncompressed) state, down to the console's work RAM:
//
//   Snes9x block stream: "#!s9xsnp:" + four version digits + "\n", then blocks of a
//   three-character name, ":", six decimal digits of length (or "------" with a 4-byte
//   big-endian length in the header's bytes 6..9 for lengths over 999999), ":", data.
//   The "RAM" block is work RAM, exactly 128 KiB, bank $7E first.
//
//   RetroArch container: "RASTATE", 0x01, then blocks of a four-character id, a
//   little-endian 32-bit length and the data padded to a multiple of 8, ending with
//   "END ". "MEM " holds the core's state: a Snes9x block stream, or a bsnes-mercury
//   state (BsnesState.h); "RPLY" a replay.
//
//   Mednafen state: see MednafenState.h. Mesen's console data: see MesenState.h.
//
// Every length must add up to the end exactly, or the state is refused.

#include <cstdint>
#include <span>
#include <string>

namespace valdrake {

struct Container;

struct WramLocation {
    const Container* container = nullptr;  // the kind of state work RAM was found in
    std::size_t wramOffset = 0;            // where work RAM starts in the content
    bool hasReplay = false;                // a RetroArch replay recording rides along
};

// One kind of (uncompressed) state content: the signature its start bears and where work
// RAM lies in it. Each kind has one of these (below); which forms of state hold which
// kinds is said by the list of formats, which points here.
struct Container {
    // Whether content starting with `start` (only its first bytes, when a file is being
    // recognised) bears this kind's signature. Null for content that has no signature
    // and is known by the wrapper around it alone.
    bool (*signedBy)(std::span<const std::uint8_t> start);
    // Finds work RAM in `content`; throws LayerError when the content does not add up.
    WramLocation (*locate)(std::span<const std::uint8_t> content);
};

namespace containers {
// a Snes9x state on its own
extern const Container kSnes9xStream;
// RetroArch's container around a Snes9x core's state, and around a bsnes-mercury core's
// state. Both are read alike: the core state in the MEM block says which it is.
extern const Container kRetroArch;
extern const Container kRetroArchBsnesMercury;
// a Mednafen state of the snes or snes_faust module
extern const Container kMednafen;
// Mesen 2's console data
extern const Container kMesen;
}  // namespace containers

// The first bytes of `content` in a form fit for a message: printable characters as
// they are, others as hexadecimal.
std::string DescribeStart(std::span<const std::uint8_t> content);

}  // namespace valdrake
