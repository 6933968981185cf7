#pragma once

// The four player values and the health refill, as the game keeps them: which items are
// read and written, the range of each, and their packed-decimal coding. A save state
// (StateFile.h) and the running game (RetroArchLive.h) go through this one codec, so
// they cannot read or write the values differently.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SaveStateLayout.h"

namespace valdrake {

inline constexpr int kMaxScore = 9999;
inline constexpr int kMaxLives = 99;

struct PlayerValues {
    int player1Score = 0;
    int player1Lives = 0;
    int player2Score = 0;
    int player2Lives = 0;

    friend bool operator==(const PlayerValues&, const PlayerValues&) = default;
};

// The values to write; an empty one is left as the file has it.
struct PlayerValueEdits {
    std::optional<int> player1Score = std::nullopt;
    std::optional<int> player1Lives = std::nullopt;
    std::optional<int> player2Score = std::nullopt;
    std::optional<int> player2Lives = std::nullopt;

    static PlayerValueEdits All(const PlayerValues& values);
    bool empty() const;
};

enum class Player { One = 1, Two = 2 };

// The items the four values are read from, in the order Player 1 score, Player 1 lives,
// Player 2 score, Player 2 lives.
inline constexpr std::array<const LayoutItem*, 4> kPlayerValueItems{
    &layout::kPlayer1Score, &layout::kPlayer1Lives, &layout::kPlayer2Score,
    &layout::kPlayer2LivesRead};

// The four values from their raw bytes, as read at the read positions in the order
// above. A byte that is not packed decimal fails with the conversion's own words and,
// as the reason, which value of what holds it: "<value> of <where>", where `where` is
// the file's path or the running game.
PlayerValues DecodePlayerValues(std::span<const unsigned> raw, const std::string& where);

// One of them: the value read at kPlayerValueItems[index], failing as above.
int DecodePlayerValue(std::size_t index, unsigned raw, const std::string& where);

// The values to store for `edits`, in the order above; Player 2's lives go to their
// write position, not to the one they are read from. Each value is range-checked
// (scores 0..9999, lives 0..99): "Player 1 lives 100 is out of range (0 to 99)".
std::vector<RawField> EncodePlayerValueEdits(const PlayerValueEdits& edits);

// The player's health byte, set to full.
RawField HealthRefill(Player player);

}  // namespace valdrake
