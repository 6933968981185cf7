/*
 * Translates between the players' scores and lives and the raw bytes or words that stand for them.
 * Reading goes through DecodePlayerValue for each item; writing goes through AddEdit, which turns
 * the edits that are set into a list of fields for the caller to store.
 */
#include "PlayerValues.h"

#include "Conversions.h"
#include "PackedDecimal.h"
#include "StateError.h"

namespace valdrake {

namespace {

void AddEdit(std::vector<RawField>& fields, const LayoutItem& item,
             const std::optional<int>& value) {
    if (!value) {
        return;
    }
    // A two-byte item has four digits and is a score, a one-byte item has two and holds lives.
    // Checking here, ahead of EncodePackedDecimal, lets the message name the value.
    const int largest = item.digits() == 4 ? kMaxScore : kMaxLives;
    if (*value < 0 || *value > largest) {
        throw StateError(StateErrorKind::ValueOutOfRange,
                         std::string(item.name) + " " + IntToStr(*value) +
                             " is out of range (0 to " + IntToStr(largest) + ")");
    }
    // The field keeps a pointer to the item, so the item must outlive the list; the layout
    // constants passed in do.
    fields.push_back({&item, EncodePackedDecimal(*value, item.digits())});
}

}  // namespace

PlayerValueEdits PlayerValueEdits::All(const PlayerValues& values) {
    return {values.player1Score, values.player1Lives, values.player2Score, values.player2Lives};
}

bool PlayerValueEdits::empty() const {
    // Tests presence, not value: an edit that sets lives to 0 is not empty.
    return !player1Score && !player1Lives && !player2Score && !player2Lives;
}

// A byte that is not packed decimal keeps the conversion's own words, and says which
// value of what holds it: with several files, or a state of another game, the digits
// alone do not tell where to look.
int DecodePlayerValue(std::size_t index, unsigned raw, const std::string& where) {
    const LayoutItem& item = *kPlayerValueItems[index];
    try {
        return DecodePackedDecimal(raw, item.digits());
    } catch (const StateError& error) {
        throw StateError(error.kind(), error.what(), std::string(item.name) + " of " + where);
    }
}

PlayerValues DecodePlayerValues(std::span<const unsigned> raw, const std::string& where) {
    // `raw` must hold at least four values, as nothing checks its length. Braces evaluate left to
    // right, so the first bad value is the one reported.
    return {DecodePlayerValue(0, raw[0], where), DecodePlayerValue(1, raw[1], where),
            DecodePlayerValue(2, raw[2], where), DecodePlayerValue(3, raw[3], where)};
}

std::vector<RawField> EncodePlayerValueEdits(const PlayerValueEdits& edits) {
    std::vector<RawField> fields;
    AddEdit(fields, layout::kPlayer1Score, edits.player1Score);
    AddEdit(fields, layout::kPlayer1Lives, edits.player1Lives);
    AddEdit(fields, layout::kPlayer2Score, edits.player2Score);
    AddEdit(fields, layout::kPlayer2LivesWrite, edits.player2Lives);
    return fields;
}

RawField HealthRefill(Player player) {
    const LayoutItem& health =
        player == Player::One ? layout::kPlayer1Health : layout::kPlayer2Health;
    return {&health, static_cast<unsigned>(layout::kFullHealth)};
}

}  // namespace valdrake
