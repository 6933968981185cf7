#pragma once

// What lies inside an (uncompressed) Snes9x or RetroArch state, down to the console's
// work RAM:
//
//   Snes9x block stream: "#!s9xsnp:" + four version digits + "\n", then blocks of a
//   three-character name, ":", six decimal digits of length (or "------" with a 4-byte
//   big-endian length in the header's bytes 6..9 for lengths over 999999), ":", data.
//   The "RAM" block is work RAM, exactly 128 KiB, bank $7E first.
//
//   RetroArch container: "RASTATE", 0x01, then blocks of a four-character id, a
//   little-endian 32-bit length and the data padded to a multiple of 8, ending with
//   "END ". "MEM " holds the core's state, here a Snes9x block stream; "RPLY" a replay.
//
// Every length must add up to the end exactly, or the state is refused.

#include <cstdint>
#include <span>
#include <string>

namespace valdrake {

inline constexpr std::size_t kWramSize = 128 * 1024;

enum class Container { Snes9xStream, RetroArch };

struct WramLocation {
    Container container = Container::Snes9xStream;
    std::size_t wramOffset = 0;  // where work RAM starts in the content
    bool hasReplay = false;      // a RetroArch replay recording rides along
};

// Finds work RAM in uncompressed state content; throws LayerError when the content is
// not a Snes9x state (alone or in a RetroArch container) or does not add up.
WramLocation LocateWram(std::span<const std::uint8_t> content);

// The first bytes of `content` in a form fit for a message: printable characters as
// they are, others as hexadecimal.
std::string DescribeStart(std::span<const std::uint8_t> content);

}  // namespace valdrake
