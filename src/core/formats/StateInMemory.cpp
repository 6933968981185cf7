/*
 * Reads and edits a state given as bytes by handing it to the format that DetectFormatOf picks
 * from the bytes and the file name. Reading decodes that format's raw fields into player values;
 * editing turns the request into raw fields first, then lets the format store them.
 */
#include "StateInMemory.h"

#include <vector>

namespace valdrake {

namespace {

EditedState Edit(std::span<const std::uint8_t> state, const std::string& fileName,
                 std::span<const RawField> fields) {
    return DetectFormatOf(state, fileName).edit(state, fields, fileName);
}

}  // namespace

StateValues ReadStateOf(std::span<const std::uint8_t> state, const std::string& fileName) {
    const SaveStateFormat& format = DetectFormatOf(state, fileName);
    const std::vector<unsigned> raw = format.readFieldsOf(state, kPlayerValueItems, fileName);
    return {&format, DecodePlayerValues(raw, fileName)};
}

EditedState EditPlayerValues(std::span<const std::uint8_t> state, const std::string& fileName,
                             const PlayerValueEdits& edits) {
    const std::vector<RawField> fields = EncodePlayerValueEdits(edits);
    if (fields.empty()) {
        return {{state.begin(), state.end()}, {}};
    }
    return Edit(state, fileName, fields);
}

EditedState EditHealth(std::span<const std::uint8_t> state, const std::string& fileName,
                       Player player) {
    const RawField refill = HealthRefill(player);
    // The span views the local `refill` as a list of one field, so it is valid only until this
    // function returns.
    return Edit(state, fileName, std::span(&refill, 1));
}

}  // namespace valdrake
