#pragma once

// Where Valdrake keeps the player values. The game holds them at fixed addresses of the
// console's work RAM (bank $7E), the same in every emulator; each save-state format says
// where work RAM lies in its file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace valdrake {

// The console's work RAM: 128 KiB, bank $7E first. Every state holds it whole.
inline constexpr std::size_t kWramSize = 128 * 1024;

enum class Encoding {
    PackedDecimal,  // two decimal digits per byte, low digits at the lower address
    PlainByte,      // a byte taken as it is
};

struct LayoutItem {
    std::string_view name;
    std::uint32_t wramAddress;  // offset into bank $7E
    int width;                  // bytes; a two-byte value is stored low byte first
    Encoding encoding;

    constexpr int digits() const { return width * 2; }
};

// A value to store at a layout item: a byte, or a word stored low byte first.
struct RawField {
    const LayoutItem* item;
    unsigned value;
};

namespace layout {

inline constexpr LayoutItem kPlayer1Score{"Player 1 score", 0x1A9C, 2, Encoding::PackedDecimal};
inline constexpr LayoutItem kPlayer1Lives{"Player 1 lives", 0x1AA0, 1, Encoding::PackedDecimal};
inline constexpr LayoutItem kPlayer2Score{"Player 2 score", 0x1ADC, 2, Encoding::PackedDecimal};
// Player 2's lives are shown from one address and saved to another. Saving writes the
// second, and the game's own value at the first is left alone.
inline constexpr LayoutItem kPlayer2LivesRead{"Player 2 lives", 0x1AE0, 1, Encoding::PackedDecimal};
inline constexpr LayoutItem kPlayer2LivesWrite{"Player 2 lives", 0x03F6, 1,
                                               Encoding::PackedDecimal};
inline constexpr LayoutItem kPlayer1Health{"Player 1 health", 0x044A, 1, Encoding::PlainByte};
inline constexpr LayoutItem kPlayer2Health{"Player 2 health", 0x04BA, 1, Encoding::PlainByte};

inline constexpr std::array kAllItems{&kPlayer1Score,     &kPlayer1Lives,      &kPlayer2Score,
                                      &kPlayer2LivesRead, &kPlayer2LivesWrite, &kPlayer1Health,
                                      &kPlayer2Health};

// Health is refilled to this value.
inline constexpr int kFullHealth = 255;

}  // namespace layout

}  // namespace valdrake
