#include "PlayerValues.h"

#include <array>
#include <vector>

#include "Conversions.h"
#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "PackedDecimal.h"
#include "SaveStateFormat.h"
#include "StateError.h"

namespace valdrake {

namespace {

constexpr std::array<const LayoutItem*, 4> kReadItems{
    &layout::kPlayer1Score, &layout::kPlayer1Lives, &layout::kPlayer2Score,
    &layout::kPlayer2LivesRead};

void AddEdit(std::vector<RawField>& fields, const LayoutItem& item,
             const std::optional<int>& value) {
    if (!value) {
        return;
    }
    const int largest = item.digits() == 4 ? kMaxScore : kMaxLives;
    if (*value < 0 || *value > largest) {
        throw StateError(StateErrorKind::ValueOutOfRange,
                         std::string(item.name) + " " + IntToStr(*value) +
                             " is out of range (0 to " + IntToStr(largest) + ")");
    }
    fields.push_back({&item, EncodePackedDecimal(*value, item.digits())});
}

}  // namespace

PlayerValueEdits PlayerValueEdits::All(const PlayerValues& values) {
    return {values.player1Score, values.player1Lives, values.player2Score, values.player2Lives};
}

bool PlayerValueEdits::empty() const {
    return !player1Score && !player1Lives && !player2Score && !player2Lives;
}

namespace {

// One operation: open, recognise, write, all under the lock the open took.
Warnings WriteFields(const std::string& fileName, std::span<const RawField> fields) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    const SaveStateFormat& format = DetectFormat(file);
    seams::Reach(seams::Point::AfterCheck);
    return format.writeFields(file, fields);
}

}  // namespace

namespace {

// The value read at kReadItems[index]. A byte that is not packed decimal keeps the
// conversion's own words, and says which value of what holds it: with several files, or
// a state of another game, the digits alone do not tell where to look.
int DecodeReadItem(std::size_t index, unsigned raw, const std::string& where) {
    const LayoutItem& item = *kReadItems[index];
    try {
        return DecodePackedDecimal(raw, item.digits());
    } catch (const StateError& error) {
        throw StateError(error.kind(), error.what(), std::string(item.name) + " of " + where);
    }
}

}  // namespace

PlayerValues DecodePlayerValues(std::span<const unsigned> raw, const std::string& where) {
    return {DecodeReadItem(0, raw[0], where), DecodeReadItem(1, raw[1], where),
            DecodeReadItem(2, raw[2], where), DecodeReadItem(3, raw[3], where)};
}

StateReading ReadState(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    const SaveStateFormat& format = DetectFormat(file);
    const std::vector<unsigned> raw = format.readFields(file, kReadItems);
    StateReading reading;
    reading.format = format.id();
    reading.values = DecodePlayerValues(raw, fileName);
    return reading;
}

PlayerValues ReadPlayerValues(const std::string& fileName) {
    return ReadState(fileName).values;
}

std::vector<std::string> WritePlayerValues(const std::string& fileName,
                                           const PlayerValueEdits& edits) {
    std::vector<RawField> fields;
    AddEdit(fields, layout::kPlayer1Score, edits.player1Score);
    AddEdit(fields, layout::kPlayer1Lives, edits.player1Lives);
    AddEdit(fields, layout::kPlayer2Score, edits.player2Score);
    AddEdit(fields, layout::kPlayer2LivesWrite, edits.player2Lives);
    if (fields.empty()) {
        return {};
    }
    return WriteFields(fileName, fields);
}

std::vector<std::string> RechargeHealth(const std::string& fileName, Player player) {
    const LayoutItem& health =
        player == Player::One ? layout::kPlayer1Health : layout::kPlayer2Health;
    const RawField field{&health, static_cast<unsigned>(layout::kFullHealth)};
    return WriteFields(fileName, std::span(&field, 1));
}

std::vector<std::string> WritePlayerValuesKeepingUnedited(const std::string& fileName,
                                                          const PlayerValueEdits& edits) {
    // The user's values are checked before the file is opened.
    std::vector<RawField> checked;
    AddEdit(checked, layout::kPlayer1Score, edits.player1Score);
    AddEdit(checked, layout::kPlayer1Lives, edits.player1Lives);
    AddEdit(checked, layout::kPlayer2Score, edits.player2Score);
    AddEdit(checked, layout::kPlayer2LivesWrite, edits.player2Lives);

    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    const SaveStateFormat& format = DetectFormat(file);
    // What the file holds now, read through the open and under the lock that the write
    // then uses: no save that honours the lock can come in between and be reverted.
    const std::vector<unsigned> now = format.readFields(file, kReadItems);
    // A value nobody edited that is not packed decimal (probably another game's state)
    // refuses the Save rather than have the user's values written into that state.
    const auto valueOf = [&](const std::optional<int>& edit, std::size_t read) {
        return edit ? *edit : DecodeReadItem(read, now[read], fileName);
    };
    std::vector<RawField> fields;
    AddEdit(fields, layout::kPlayer1Score, valueOf(edits.player1Score, 0));
    AddEdit(fields, layout::kPlayer1Lives, valueOf(edits.player1Lives, 1));
    AddEdit(fields, layout::kPlayer2Score, valueOf(edits.player2Score, 2));
    AddEdit(fields, layout::kPlayer2LivesWrite, valueOf(edits.player2Lives, 3));
    seams::Reach(seams::Point::AfterCheck);
    return format.writeFields(file, fields);
}

}  // namespace valdrake
