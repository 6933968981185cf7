#include "FileAccess.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FaultSeams.h"
#include "StateError.h"
#include "StateSizeLimit.h"
#include "UninterruptibleSection.h"
#include "ZsnesFormat.h"

namespace valdrake {

namespace {

std::vector<std::uint8_t> ReadWhole(ExclusiveFile& file) {
    if (file.size() > kMaxStateSize) {
        throw StateError(StateErrorKind::NotASaveState,
                         "The file " + file.path() + " is too large to be a save state");
    }
    return file.readAll();
}

// Every position is checked against the file's length as it is now, so that a write
// never lengthens a file that something has cut short since it was recognised.
void RequireInside(ExclusiveFile& file, std::uint64_t offset, StateErrorKind kind,
                   const char* verb) {
    ZsnesFormat::RequireInside(file.currentSize(), offset, file.path(), kind, verb);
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

// Where no other program can be kept out during an in-place write, the state is
// written whole through a new file renamed over it: that never lengthens it, whatever
// another program does meanwhile.
Warnings WriteWhole(const SaveStateFormat& format, ExclusiveFile& file,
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

std::vector<unsigned> FileAccess::readFields(ExclusiveFile& file,
                                             std::span<const LayoutItem* const> items) const {
    return format_.readFieldsOf(ReadWhole(file), items, file.path());
}

Warnings FileAccess::writeFields(ExclusiveFile& file, std::span<const RawField> fields) const {
    // The lock is held from the first read to the replacement.
    EditedState edited = format_.edit(ReadWhole(file), fields, file.path());
    file.replaceContents(edited.bytes);
    return std::move(edited.warnings);
}

ZsnesFileAccess::ZsnesFileAccess() : FileAccess(ZsnesState()) {}

const ZsnesFormat& ZsnesFileAccess::ZsnesState() {
    return dynamic_cast<const ZsnesFormat&>(*FormatWithId("zsnes"));
}

std::vector<unsigned> ZsnesFileAccess::readFields(ExclusiveFile& file,
                                                  std::span<const LayoutItem* const> items) const {
    // One read of the stretch that holds every item: the values lie close together.
    std::uint64_t first = UINT64_MAX, end = 0;
    for (const LayoutItem* item : items) {
        const auto offset = static_cast<std::uint64_t>(ZsnesFormat::OffsetOf(*item));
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
        const std::size_t at = static_cast<std::size_t>(ZsnesFormat::OffsetOf(*item)) - first;
        values.push_back(stretch[at] | (item->width == 2 ? unsigned{stretch[at + 1]} << 8 : 0u));
    }
    return values;
}

Warnings ZsnesFileAccess::writeFields(ExclusiveFile& file, std::span<const RawField> fields) const {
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
        return WriteWhole(format_, file, fields);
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

void ZsnesFileAccess::storeField(ExclusiveFile& file, const LayoutItem& item,
                                 unsigned value) const {
    // Byte by byte, low byte first, as the game's values have always been written.
    for (int i = 0; i < item.width; ++i) {
        const auto offset = static_cast<std::uint64_t>(ZsnesFormat::OffsetOf(item) + i);
        RequireInside(file, offset, StateErrorKind::WriteFailed, "write");
        seams::Reach(seams::Point::BeforeByteWrite);
        const std::array<std::uint8_t, 1> byte{static_cast<std::uint8_t>(value >> (8 * i))};
        if (file.writeAt(offset, byte) != 1) {
            throw StateError(StateErrorKind::WriteFailed, "Stream write error",
                             file.path() + ": " + file.lastReason());
        }
    }
}

const FileAccess& AccessOf(const SaveStateFormat& format) {
    static const ZsnesFileAccess zsnes;
    static const std::vector<FileAccess> whole = [] {
        std::vector<FileAccess> accesses;
        for (const SaveStateFormat* known : KnownFormats()) {
            if (known != &zsnes.format()) {
                accesses.emplace_back(*known);
            }
        }
        return accesses;
    }();
    if (&format == &zsnes.format()) {
        return zsnes;
    }
    for (const FileAccess& access : whole) {
        if (&access.format() == &format) {
            return access;
        }
    }
    throw std::logic_error("no file access for the format " + std::string(format.id()));
}

const SaveStateFormat& DetectFormat(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    return DetectFormat(file);
}

const SaveStateFormat& DetectFormat(ExclusiveFile& file) {
    // The length as the lock found it; in-place writes check it again as they go.
    return DetectFormatOf(file.size(), file.path(),
                          [&](std::span<std::uint8_t> start) { return file.readAt(0, start); });
}

}  // namespace valdrake
