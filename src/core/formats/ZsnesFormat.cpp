/*
 * Recognises a ZSNES state by its signature and length, and reads or edits values at fixed offsets
 * in it. Reads check that an item's bytes lie inside the state before touching them. An edit is
 * first worked out as a list of single-byte writes, which is checked as a whole and then applied
 * to a copy, so a refused edit yields no partly changed state.
 */
#include "ZsnesFormat.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "ByteOrder.h"
#include "Conversions.h"
#include "StateError.h"

namespace valdrake {

namespace {

// Both versions of the ZSNES state header: 26 characters, then two bytes that end it.
constexpr std::string_view kSignatureV143 = "ZSNES Save State File V143\x1A\x8F";
constexpr std::string_view kSignatureV06 = "ZSNES Save State File V0.6\x1A\x3C";

}  // namespace

// `offset` is the place of one byte, so an offset equal to `size` already fails. For a wider item
// the caller must pass its last byte.
void ZsnesFormat::RequireInside(std::uint64_t size, std::uint64_t offset,
                                const std::string& fileName, StateErrorKind kind,
                                const char* verb) {
    if (offset >= size) {
        throw StateError(kind, std::string("Cannot ") + verb + " position " +
                                   IntToStr(static_cast<std::int64_t>(offset)) + " of file " +
                                   fileName + ": the file is " +
                                   IntToStr(static_cast<std::int64_t>(size)) + " bytes long");
    }
}

// Takes the furthest end of any item, so the order of the table does not matter: a two-byte item
// at offset 9967 needs 9969 bytes.
std::uint64_t ZsnesFormat::RequiredLength() {
    std::uint64_t length = 0;
    for (const LayoutItem* item : layout::kAllItems) {
        length = std::max<std::uint64_t>(length, static_cast<std::uint64_t>(OffsetOf(*item)) +
                                                     static_cast<std::uint64_t>(item->width));
    }
    return length;
}

SaveStateFormat::Match ZsnesFormat::recognise(std::span<const std::uint8_t> head,
                                              std::uint64_t fileSize) const {
    if (!StartsWith(head, kSignatureV143) && !StartsWith(head, kSignatureV06)) {
        return Match::No;
    }
    // Length is judged only once a signature has matched, so TooLong and TooShort always mean a
    // file that starts as a ZSNES state. A file of exactly kLongestState bytes still passes.
    if (fileSize > kLongestState) {
        return Match::TooLong;
    }
    return fileSize >= RequiredLength() ? Match::Yes : Match::TooShort;
}

std::vector<unsigned> ZsnesFormat::readFieldsOf(std::span<const std::uint8_t> state,
                                                std::span<const LayoutItem* const> items) const {
    std::vector<unsigned> values;
    for (const LayoutItem* item : items) {
        const auto offset = static_cast<std::size_t>(OffsetOf(*item));
        if (offset + static_cast<std::size_t>(item->width) > state.size()) {
            throw StateError(StateErrorKind::ReadFailed,
                             "The state is too short for " + std::string(item->name));
        }
        // Low byte first: bytes 0x34, 0x12 give 0x1234. Any width other than 2 reads a single
        // byte.
        values.push_back(state[offset] |
                         (item->width == 2 ? unsigned{state[offset + 1]} << 8 : 0u));
    }
    return values;
}

std::vector<unsigned> ZsnesFormat::readFieldsOf(std::span<const std::uint8_t> state,
                                                std::span<const LayoutItem* const> items,
                                                const std::string& fileName) const {
    // As a read through the file finds it cut short since it was recognised.
    for (const LayoutItem* item : items) {
        // Testing the last byte also refuses a word cut in half: at offset 9967 with width 2,
        // position 9968 must exist.
        const auto last = static_cast<std::uint64_t>(OffsetOf(*item) + item->width - 1);
        RequireInside(state.size(), last, fileName, StateErrorKind::ReadFailed, "read");
    }
    return readFieldsOf(state, items);
}

EditedState ZsnesFormat::edit(std::span<const std::uint8_t> state, std::span<const RawField> fields,
                              const std::string& fileName) const {
    // Must precede the split into bytes: inPlaceWrites keeps just the low `width` bytes of a value
    // and would silently drop the rest.
    RequireFit(fields);
    const std::vector<ByteWrite> writes = inPlaceWrites(fields);
    // Checked before any byte changes, as the in-place write checks each byte's place.
    for (const ByteWrite& write : writes) {
        RequireInside(state.size(), write.offset, fileName, StateErrorKind::WriteFailed, "write");
    }
    EditedState edited;
    edited.bytes.assign(state.begin(), state.end());
    // Applied in list order, so if two fields cover the same byte, the later one wins.
    for (const ByteWrite& write : writes) {
        edited.bytes[static_cast<std::size_t>(write.offset)] = write.value;
    }
    return edited;
}

std::vector<ByteWrite> ZsnesFormat::inPlaceWrites(std::span<const RawField> fields) const {
    // Field by field, a word low byte first, as the in-place save writes them.
    std::vector<ByteWrite> writes;
    for (const RawField& field : fields) {
        for (int i = 0; i < field.item->width; ++i) {
            // For 0x1234 in a two-byte item at offset 9903, this adds 0x34 at 9903, then 0x12 at
            // 9904.
            writes.push_back({static_cast<std::uint64_t>(OffsetOf(*field.item) + i),
                              static_cast<std::uint8_t>(field.value >> (8 * i))});
        }
    }
    return writes;
}

}  // namespace valdrake
