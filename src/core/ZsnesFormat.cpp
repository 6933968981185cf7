#include "ZsnesFormat.h"

#include <algorithm>
#include <string_view>

#include "ByteOrder.h"
#include "Functions.h"

namespace valdrake {

namespace {

// Both versions of the ZSNES state header: 26 characters, then two bytes that end it.
constexpr std::string_view kSignatureV143 = "ZSNES Save State File V143\x1A\x8F";
constexpr std::string_view kSignatureV06 = "ZSNES Save State File V0.6\x1A\x3C";

unsigned LoadField(const std::string& fileName, const LayoutItem& item) {
    const std::int32_t offset = ZsnesFormat::OffsetOf(item);
    return static_cast<unsigned>(item.width == 2 ? ReadWordAt(offset, fileName)
                                                 : ReadByteAt(offset, fileName));
}

}  // namespace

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
    return fileSize >= RequiredLength() ? Match::Yes : Match::TooShort;
}

std::vector<unsigned> ZsnesFormat::readFields(const std::string& fileName,
                                              std::span<const LayoutItem* const> items) const {
    std::vector<unsigned> values;
    values.reserve(items.size());
    for (const LayoutItem* item : items) {
        values.push_back(LoadField(fileName, *item));
    }
    return values;
}

Warnings ZsnesFormat::writeFields(const std::string& fileName,
                                  std::span<const RawField> fields) const {
    // What each field holds now, so that a write failing part way can be undone.
    std::vector<unsigned> before;
    before.reserve(fields.size());
    for (const RawField& field : fields) {
        before.push_back(LoadField(fileName, *field.item));
    }

    std::size_t started = 0;
    try {
        for (const RawField& field : fields) {
            ++started;
            storeField(fileName, *field.item, field.value);
        }
    } catch (...) {
        // Put back every field that was begun, the failed one included (a word may have
        // had its low byte written), newest first. If the file has become unwritable
        // these fail too; the first failure is the one reported.
        while (started > 0) {
            --started;
            try {
                storeField(fileName, *fields[started].item, before[started]);
            } catch (...) {
            }
        }
        throw;
    }
    return {};
}

void ZsnesFormat::storeField(const std::string& fileName, const LayoutItem& item,
                             unsigned value) const {
    const int raw = static_cast<int>(value);
    if (item.width == 2) {
        WriteWordAt(OffsetOf(item), fileName, raw);
    } else {
        WriteByteAt(OffsetOf(item), fileName, raw);
    }
}

}  // namespace valdrake
