#include "StateFile.h"

#include <vector>

#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "SaveStateFormat.h"

namespace valdrake {

namespace {

// One operation: open, recognise, write, all under the lock the open took.
Warnings WriteFields(const std::string& fileName, std::span<const RawField> fields) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    const SaveStateFormat& format = DetectFormat(file);
    seams::Reach(seams::Point::AfterCheck);
    return format.writeFields(file, fields);
}

}  // namespace

StateReading ReadState(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    const SaveStateFormat& format = DetectFormat(file);
    const std::vector<unsigned> raw = format.readFields(file, kPlayerValueItems);
    StateReading reading;
    reading.format = format.id();
    reading.stamp = file.stamp();
    reading.values = DecodePlayerValues(raw, fileName);
    return reading;
}

PlayerValues ReadPlayerValues(const std::string& fileName) {
    return ReadState(fileName).values;
}

std::vector<std::string> WritePlayerValues(const std::string& fileName,
                                           const PlayerValueEdits& edits) {
    const std::vector<RawField> fields = EncodePlayerValueEdits(edits);
    if (fields.empty()) {
        return {};
    }
    return WriteFields(fileName, fields);
}

std::vector<std::string> RechargeHealth(const std::string& fileName, Player player) {
    const RawField field = HealthRefill(player);
    return WriteFields(fileName, std::span(&field, 1));
}

std::vector<std::string> WritePlayerValuesKeepingUnedited(const std::string& fileName,
                                                          const PlayerValueEdits& edits) {
    // The user's values are checked before the file is opened.
    (void)EncodePlayerValueEdits(edits);

    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    const SaveStateFormat& format = DetectFormat(file);
    // What the file holds now, read through the open and under the lock that the write
    // then uses: no save that honours the lock can come in between and be reverted.
    const std::vector<unsigned> now = format.readFields(file, kPlayerValueItems);
    // A value nobody edited that is not packed decimal (probably another game's state)
    // refuses the Save rather than have the user's values written into that state.
    const auto valueOf = [&](const std::optional<int>& edit, std::size_t read) {
        return edit ? *edit : DecodePlayerValue(read, now[read], fileName);
    };
    const std::vector<RawField> fields =
        EncodePlayerValueEdits({valueOf(edits.player1Score, 0), valueOf(edits.player1Lives, 1),
                                valueOf(edits.player2Score, 2), valueOf(edits.player2Lives, 3)});
    seams::Reach(seams::Point::AfterCheck);
    return format.writeFields(file, fields);
}

}  // namespace valdrake
