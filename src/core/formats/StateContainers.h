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
#include <optional>
#include <span>
#include <string>

#include "Compression.h"

namespace valdrake {

enum class Container {
    Snes9xStream,           // a Snes9x state on its own
    RetroArch,              // RetroArch's container around a Snes9x core's state
    RetroArchBsnesMercury,  // RetroArch's container around a bsnes-mercury core's state
    Mednafen,               // a Mednafen state of the snes or snes_faust module
    Mesen,                  // Mesen 2's console data
};

struct WramLocation {
    Container container = Container::Snes9xStream;
    std::size_t wramOffset = 0;  // where work RAM starts in the content
    bool hasReplay = false;      // a RetroArch replay recording rides along
};

// Finds work RAM in uncompressed state content taken out of `packing`; throws LayerError
// when the content is no state this program knows or does not add up.
WramLocation LocateWram(std::span<const std::uint8_t> content, const Packing& packing);

// What kind of state content starting with `start` is, judged by its signatures alone
// (a RetroArch container by the core state at the start of its first block); nothing
// when no known signature is there. Whether the rest adds up is for LocateWram to say.
std::optional<Container> ContainerOf(std::span<const std::uint8_t> start, const Packing& packing);

// The first bytes of `content` in a form fit for a message: printable characters as
// they are, others as hexadecimal.
std::string DescribeStart(std::span<const std::uint8_t> content);

}  // namespace valdrake
