#include "ZsnesFormat.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "ByteOrder.h"
#include "Conversions.h"
#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "StateError.h"

namespace valdrake {

namespace {

// Both versions of the ZSNES state header: 26 characters, then two bytes that end it.
constexpr std::string_view kSignatureV143 = "ZSNES Save State File V143\x1A\x8F";
constexpr std::string_view kSignatureV06 = "ZSNES Save State File V0.6\x1A\x3C";

// A position past the end of a state `size` bytes long, which `verb` cannot reach.
void RequireInside(std::uint64_t size, std::uint64_t offset, const std::string& fileName,
                   StateErrorKind kind, const char* verb) {
    if (offset >= size) {
        throw StateError(kind, std::string("Cannot ") + verb + " position " +
                                   IntToStr(static_cast<std::int64_t>(offset)) + " of file " +
                                   fileName + ": the file is " +
                                   IntToStr(static_cast<std::int64_t>(size)) + " bytes long");
    }
}

// Every position is checked against the file's length as it is now, so that a write
// never lengthens a file that something has cut short since it was recognised.
void RequireInside(ExclusiveFile& file, std::uint64_t offset, StateErrorKind kind,
                   const char* verb) {
    RequireInside(file.currentSize(), offset, file.path(), kind, verb);
}

unsigned LoadField(ExclusiveFile& file, const LayoutItem& item) {
    const auto offset = static_cast<std::uint64_t>(ZsnesFormat::OffsetOf(item));
    RequireInside(file, offset + static_cast<std::uint64_t>(item.width) - 1,
                  StateErrorKind::ReadFailed, "read");
    std::array<std::uint8_t, 2> bytes{};
    const auto wanted = std::span(bytes).first(static_cast<std::size_t>(item.width));
    if (file.readAt(offset, wanted) != wanted.size()) {
        throw StateError(StateErrorKind::ReadFailed, "Stream read error",
                         file.path() + ": " + file.lastReason());
    }
    return bytes[0] | unsigned{bytes[1]} << 8;
}

void RequireFit(std::span<const RawField> fields) {
    for (const RawField& field : fields) {
        if (field.value > (field.item->width == 2 ? 0xFFFFu : 0xFFu)) {
            throw StateError(StateErrorKind::ValueOutOfRange,
                             std::string(field.item->name) + " value does not fit its bytes");
        }
    }
}

// Where no other program can be kept out during an in-place write, the state is
// written whole through a new file renamed over it: that never lengthens it, whatever
// another program does meanwhile.
Warnings WriteWhole(const ZsnesFormat& format, ExclusiveFile& file,
                    std::span<const RawField> fields) {
    const std::vector<std::uint8_t> bytes = file.readAll();
    if (file.currentSize() != bytes.size()) {
        throw StateError(
            StateErrorKind::WriteFailed, "Stream write error",
            file.path() + ": another program changed its length while it was being edited");
    }
    EditedState edited = format.edit(bytes, fields, file.path());
    file.replaceContents(edited.bytes);
    return std::move(edited.warnings);
}

// Lets other programs in again however the write ends.
class WriteLease {
  public:
    explicit WriteLease(ExclusiveFile& file) : file_(file) {}
    ~WriteLease() { file_.dropWriteLease(); }
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

  private:
    ExclusiveFile& file_;
};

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
    if (fileSize > kLongestState) {
        return Match::TooLong;
    }
    return fileSize >= RequiredLength() ? Match::Yes : Match::TooShort;
}

std::vector<unsigned> ZsnesFormat::readFields(ExclusiveFile& file,
                                              std::span<const LayoutItem* const> items) const {
    // One read of the stretch that holds every item: the values lie close together.
    std::uint64_t first = UINT64_MAX, end = 0;
    for (const LayoutItem* item : items) {
        const auto offset = static_cast<std::uint64_t>(OffsetOf(*item));
        first = std::min(first, offset);
        end = std::max(end, offset + static_cast<std::uint64_t>(item->width));
    }
    std::vector<unsigned> values;
    values.reserve(items.size());
    std::vector<std::uint8_t> stretch(items.empty() ? 0 : end - first);
    if (file.readAt(first, stretch) != stretch.size()) {
        // Cut short since it was recognised: reading field by field says where.
        for (const LayoutItem* item : items) {
            values.push_back(LoadField(file, *item));
        }
        return values;
    }
    for (const LayoutItem* item : items) {
        const std::size_t at = static_cast<std::size_t>(OffsetOf(*item)) - first;
        values.push_back(stretch[at] | (item->width == 2 ? unsigned{stretch[at + 1]} << 8 : 0u));
    }
    return values;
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
        values.push_back(state[offset] |
                         (item->width == 2 ? unsigned{state[offset + 1]} << 8 : 0u));
    }
    return values;
}

std::vector<unsigned> ZsnesFormat::readFieldsOf(std::span<const std::uint8_t> state,
                                                std::span<const LayoutItem* const> items,
                                                const std::string& fileName) const {
    // As readFields finds a file cut short since it was recognised.
    for (const LayoutItem* item : items) {
        const auto last = static_cast<std::uint64_t>(OffsetOf(*item) + item->width - 1);
        RequireInside(state.size(), last, fileName, StateErrorKind::ReadFailed, "read");
    }
    return readFieldsOf(state, items);
}

EditedState ZsnesFormat::edit(std::span<const std::uint8_t> state, std::span<const RawField> fields,
                              const std::string& fileName) const {
    RequireFit(fields);
    const std::vector<ByteWrite> writes = inPlaceWrites(fields);
    // Checked before any byte changes, as the in-place write checks each byte's place.
    for (const ByteWrite& write : writes) {
        RequireInside(state.size(), write.offset, fileName, StateErrorKind::WriteFailed, "write");
    }
    EditedState edited;
    edited.bytes.assign(state.begin(), state.end());
    for (const ByteWrite& write : writes) {
        edited.bytes[static_cast<std::size_t>(write.offset)] = write.value;
    }
    return edited;
}

std::vector<ByteWrite> ZsnesFormat::inPlaceWrites(std::span<const RawField> fields) const {
    // In the order storeField writes them.
    std::vector<ByteWrite> writes;
    for (const RawField& field : fields) {
        for (int i = 0; i < field.item->width; ++i) {
            writes.push_back({static_cast<std::uint64_t>(OffsetOf(*field.item) + i),
                              static_cast<std::uint8_t>(field.value >> (8 * i))});
        }
    }
    return writes;
}

Warnings ZsnesFormat::writeFields(ExclusiveFile& file, std::span<const RawField> fields) const {
    RequireFit(fields);
    // What each field holds now, so that a write failing part way can be undone.
    std::vector<const LayoutItem*> items;
    for (const RawField& field : fields) {
        items.push_back(field.item);
    }
    const std::vector<unsigned> before = readFields(file, items);

    // What killed whole rewrites of this state left beside it is removed by the next whole
    // rewrite (WriteWhole below, where no lease is had, as it was then), not here: the
    // folder may hold thousands of states, and a write of six bytes does not list it.

    // A program cutting the state short between a byte's length check and its write
    // would have the write lengthen it: while the bytes go in, nobody else may open or
    // truncate it. One that has it open already is refused, before anything is written.
    if (!file.takeWriteLease()) {
        return WriteWhole(*this, file, fields);
    }
    const WriteLease lease(file);
    UninterruptibleSection uninterruptible;
    std::size_t started = 0;
    try {
        for (const RawField& field : fields) {
            ++started;
            storeField(file, *field.item, field.value);
        }
    } catch (...) {
        // Put back every field that was begun, the failed one included (a word may have
        // had its low byte written), newest first. If the file has become unwritable
        // these fail too; the first failure is the one reported.
        while (started > 0) {
            --started;
            try {
                storeField(file, *fields[started].item, before[started]);
            } catch (...) {
            }
        }
        throw;
    }
    file.dropWriteLease();  // the bytes are in: whoever waits may go on
    // The bytes went into the file that was checked. If a program that ignores our lock
    // put another file in its place meanwhile, that one holds none of them: say so
    // rather than report a save the user will not find.
    if (!file.stillNamedByPath()) {
        throw StateError(StateErrorKind::WriteFailed, "Stream write error",
                         file.path() +
                             ": another program replaced the file while it was "
                             "being written; the file there now was not changed");
    }
    return {};
}

void ZsnesFormat::storeField(ExclusiveFile& file, const LayoutItem& item, unsigned value) const {
    // Byte by byte, low byte first, as the game's values have always been written.
    for (int i = 0; i < item.width; ++i) {
        const auto offset = static_cast<std::uint64_t>(OffsetOf(item) + i);
        RequireInside(file, offset, StateErrorKind::WriteFailed, "write");
        seams::Reach(seams::Point::BeforeByteWrite);
        const std::array<std::uint8_t, 1> byte{static_cast<std::uint8_t>(value >> (8 * i))};
        if (file.writeAt(offset, byte) != 1) {
            throw StateError(StateErrorKind::WriteFailed, "Stream write error",
                             file.path() + ": " + file.lastReason());
        }
    }
}

}  // namespace valdrake
