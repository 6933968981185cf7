#include "StateFile.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "FileAccess.h"
#include "InterruptedSave.h"
#include "SaveStateFormat.h"
#include "StateError.h"
#include "StateSizeLimit.h"
#include "SystemError.h"
#include "TrustedFiles.h"

namespace valdrake {

namespace {

// Where the versions live; nothing where the system names no such folder.
std::optional<VersionStore> Store(std::string* reason = nullptr) {
    try {
        return VersionStore(VersionStore::DefaultFolder());
    } catch (const std::exception& error) {
        if (reason != nullptr) {
            *reason = error.what();
        }
        return std::nullopt;
    }
}

// What a version records of the state open in `file`: its format and, where they read,
// its values.
VersionFacts FactsOf(const SaveStateFormat* format, ExclusiveFile& file) {
    VersionFacts facts;
    if (format == nullptr) {
        return facts;
    }
    facts.format = std::string(format->id());
    try {
        facts.values =
            DecodePlayerValues(AccessOf(*format).readFields(file, kPlayerValueItems), "");
    } catch (const std::exception&) {
        // Another game's state, or one that no longer adds up: kept without values.
    }
    return facts;
}

// What a version records of `content`: its format and, where they read, its values.
VersionFacts FactsOf(const SaveStateFormat* format, std::span<const std::uint8_t> content) {
    VersionFacts facts;
    if (format == nullptr) {
        return facts;
    }
    facts.format = std::string(format->id());
    try {
        facts.values = DecodePlayerValues(format->readFieldsOf(content, kPlayerValueItems), "");
    } catch (const std::exception&) {
        // Another game's state, or one that no longer adds up: kept without values.
    }
    return facts;
}

// The version kept for one write, finished when the write is over however it ends. An
// in-place write's bytes are flushed to the disk first: were the mark cleared while some
// of them were still only in memory, a power cut could tear the state beyond repair. A
// write that went whole through a new file instead (no lease to be had) has let go of the
// state: that file was flushed before it took the state's place, or the state is as it was.
class KeptForWrite {
  public:
    KeptForWrite() = default;
    KeptForWrite(VersionStore store, std::string fullPath, std::uint64_t number,
                 ExclusiveFile* inPlace, std::unique_ptr<UninterruptibleSection> untilLetGo)
        : store_(std::move(store)),
          fullPath_(std::move(fullPath)),
          number_(number),
          inPlace_(inPlace),
          identity_(inPlace != nullptr ? inPlace->stamp().identity : 0),
          untilLetGo_(std::move(untilLetGo)) {}
    ~KeptForWrite() {
        // Not flushed: the mark stays, and the next operation looks at the state again.
        if (store_ && inPlace_ != nullptr && (!inPlace_->isOpen() || inPlace_->flush())) {
            if (inPlace_->isOpen()) {
                inPlace_->clearNote();
            }
            store_->finish(fullPath_, number_, identity_);
        }
    }
    KeptForWrite(KeptForWrite&& other) noexcept
        : store_(std::move(other.store_)),
          fullPath_(std::move(other.fullPath_)),
          number_(other.number_),
          inPlace_(std::exchange(other.inPlace_, nullptr)),
          identity_(other.identity_),
          untilLetGo_(std::move(other.untilLetGo_)) {}
    KeptForWrite& operator=(KeptForWrite&&) = delete;
    KeptForWrite(const KeptForWrite&) = delete;
    KeptForWrite& operator=(const KeptForWrite&) = delete;

    std::uint64_t number() const { return number_; }

  private:
    std::optional<VersionStore> store_;
    std::string fullPath_;
    std::uint64_t number_ = 0;
    ExclusiveFile* inPlace_ = nullptr;  // the state an in-place write goes into
    std::uint64_t identity_ = 0;        // which file that is
    // Ctrl+C or SIGTERM during an in-place write waits until its version is let go (after
    // the destructor's body), not only until its last byte.
    std::unique_ptr<UninterruptibleSection> untilLetGo_;
};

[[noreturn]] void ThrowNotKept(const std::string& fileName, const std::string& reason) {
    throw StateError(StateErrorKind::VersionNotKept,
                     "No copy of " + BaseName(fileName) + " could be kept", reason);
}

// Keeps the content of `file` (open for writing, under its lock) as a version before
// `inPlace` (or a whole new file) changes it; throws VersionNotKept when it cannot.
KeptForWrite KeepVersion(ExclusiveFile& file, const SaveStateFormat* format,
                         std::span<const ByteWrite> inPlace, const WriteOptions& options) {
    if (!options.keepVersion) {
        return {};
    }
    std::string reason;
    std::optional<VersionStore> store = Store(&reason);
    if (!store) {
        ThrowNotKept(file.path(), reason);
    }
    if (file.currentSize() > kMaxStateSize) {
        ThrowNotKept(file.path(), "it is larger than any save state");
    }
    auto untilLetGo = inPlace.empty() ? nullptr : std::make_unique<UninterruptibleSection>();
    const std::string fullPath = VersionStore::FullPathOf(file.path());
    std::uint64_t number = 0;
    std::string note;
    try {
        if (inPlace.empty()) {
            const std::vector<std::uint8_t> content = CurrentContent(file);
            number = store->keep(fullPath, content, FactsOf(format, content));
        } else {
            // Read in pieces straight into the version, never whole into memory; the digest
            // and the bytes the write replaces are taken for the note on the way.
            const std::uint64_t size = file.currentSize();
            ContentDigest digest(size);
            std::vector<std::uint8_t> replaced(inPlace.size(), 0);
            const auto read = [&](std::uint64_t offset, std::span<std::uint8_t> buffer) {
                const std::size_t got = file.readAt(offset, buffer);
                digest.add(buffer.first(got));
                for (std::size_t i = 0; i < inPlace.size(); ++i) {
                    if (inPlace[i].offset >= offset && inPlace[i].offset - offset < got) {
                        replaced[i] = buffer[static_cast<std::size_t>(inPlace[i].offset - offset)];
                    }
                }
                return got;
            };
            number = store->keepWaiting(fullPath, size, read, FactsOf(format, file), inPlace,
                                        file.stamp().identity);
            note = NoteOf(size, digest.value(), inPlace, replaced);
        }
    } catch (const std::system_error& error) {
        ThrowNotKept(file.path(), ReasonOf(error.code()));
    } catch (const std::exception& error) {
        ThrowNotKept(file.path(), error.what());
    }
    if (options.keptVersion != nullptr) {
        *options.keptVersion = number;
    }
    if (!inPlace.empty()) {
        // For those who cannot see this user's versions. Where the file system keeps no
        // notes, the version alone tells.
        (void)file.setNote(note);
    }
    return KeptForWrite(std::move(*store), fullPath, number, inPlace.empty() ? nullptr : &file,
                        std::move(untilLetGo));
}

[[noreturn]] void ThrowUntrusted(const std::string& fileName, const UntrustedPlace& why) {
    throw StateError(StateErrorKind::NoSuchVersion,
                     "The versions of " + BaseName(fileName) + " cannot be trusted", why.what());
}

// One operation: open, repair, recognise, keep a version, write, all under the lock the
// open took. `fieldsFor` gives the fields to store once the format is known; it may read
// the file through the same open.
template <typename FieldsFor>
Warnings WriteFields(const std::string& fileName, const WriteOptions& options,
                     FieldsFor&& fieldsFor) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    seams::Reach(seams::Point::Locked);
    Warnings warnings = RepairUnderLock(file, Store());
    const SaveStateFormat& format = DetectFormat(file);
    const std::vector<RawField> fields = fieldsFor(file, format);
    seams::Reach(seams::Point::AfterCheck);
    const KeptForWrite kept = KeepVersion(file, &format, format.inPlaceWrites(fields), options);
    for (std::string& warning : AccessOf(format).writeFields(file, fields)) {
        warnings.push_back(std::move(warning));
    }
    return warnings;
}

// The versions' folder, for listing or restoring the versions of `fileName`.
VersionStore RequireStore(const std::string& fileName) {
    std::string reason;
    std::optional<VersionStore> store = Store(&reason);
    if (!store) {
        throw StateError(StateErrorKind::NoSuchVersion,
                         "No versions of " + BaseName(fileName) + " can be found", reason);
    }
    return std::move(*store);
}

}  // namespace

namespace {

// The versions' folder where a version may wait for the file of this identity, else nothing.
std::optional<VersionStore> StoreWaitingFor(std::uint64_t identity) {
    std::optional<VersionStore> store = Store();
    if (store && store->mayHaveUnfinished(identity)) {
        return store;
    }
    return std::nullopt;
}

// `waitingFor` gives the versions' folder where a version may wait for the file opened.
template <typename WaitingFor>
StateReading ReadStateLooking(const std::string& fileName, WaitingFor&& waitingFor) {
    StateReading reading;
    std::optional<ExclusiveFile> file(std::in_place, fileName, ExclusiveFile::Mode::Read);
    // A save of this file stopped part way is put right first. Whether there was one is
    // known by the file's identity; the repair needs the file open for writing, under a
    // lock of its own (a read open cannot write).
    if (std::optional<VersionStore> store = waitingFor(file->stamp().identity)) {
        file.reset();
        // A state we may not write (or that another program holds right now) is read as
        // it is; the repair waits for an operation that can make it.
        std::optional<ExclusiveFile> writable;
        try {
            writable.emplace(fileName, ExclusiveFile::Mode::ReadWrite);
        } catch (const StateError&) {
        }
        if (writable) {
            reading.notices = RepairUnderLock(*writable, std::move(store));
        }
        writable.reset();
        file.emplace(fileName, ExclusiveFile::Mode::Read);
    }
    const SaveStateFormat& format = DetectFormat(*file);
    const std::vector<unsigned> raw = AccessOf(format).readFields(*file, kPlayerValueItems);
    reading.format = format.id();
    reading.stamp = file->stamp();
    reading.values = DecodePlayerValues(raw, fileName);
    return reading;
}

}  // namespace

StateReading ReadState(const std::string& fileName) {
    // One look, for one name.
    return ReadStateLooking(fileName, StoreWaitingFor);
}

InterruptedSavesLook::InterruptedSavesLook() {
    if (const std::optional<VersionStore> store = Store()) {
        files_ = store->filesWaitedFor();
    }
}

bool InterruptedSavesLook::mayInclude(std::uint64_t identity) const {
    return std::find_if(files_.begin(), files_.end(), [&](std::uint64_t file) {
               return file == identity || file == 0;
           }) != files_.end();
}

StateReading ReadState(const std::string& fileName, const InterruptedSavesLook& look) {
    return ReadStateLooking(fileName, [&](std::uint64_t identity) {
        return look.mayInclude(identity) ? StoreWaitingFor(identity) : std::nullopt;
    });
}

PlayerValues ReadPlayerValues(const std::string& fileName) {
    return ReadState(fileName).values;
}

std::vector<std::string> WritePlayerValues(const std::string& fileName,
                                           const PlayerValueEdits& edits,
                                           const WriteOptions& options) {
    const std::vector<RawField> fields = EncodePlayerValueEdits(edits);
    if (fields.empty()) {
        return {};
    }
    return WriteFields(fileName, options,
                       [&](ExclusiveFile&, const SaveStateFormat&) { return fields; });
}

std::vector<std::string> RechargeHealth(const std::string& fileName, Player player,
                                        const WriteOptions& options) {
    return WriteFields(fileName, options, [&](ExclusiveFile&, const SaveStateFormat&) {
        return std::vector<RawField>{HealthRefill(player)};
    });
}

std::vector<std::string> WritePlayerValuesKeepingUnedited(const std::string& fileName,
                                                          const PlayerValueEdits& edits,
                                                          const WriteOptions& options) {
    // The user's values are checked before the file is opened.
    (void)EncodePlayerValueEdits(edits);

    return WriteFields(fileName, options, [&](ExclusiveFile& file, const SaveStateFormat& format) {
        // What the file holds now, read through the open and under the lock that the write
        // then uses: no save that honours the lock can come in between and be reverted.
        const std::vector<unsigned> now = AccessOf(format).readFields(file, kPlayerValueItems);
        // A value nobody edited that is not packed decimal (probably another game's state)
        // refuses the Save rather than have the user's values written into that state.
        const auto valueOf = [&](const std::optional<int>& edit, std::size_t read) {
            return edit ? *edit : DecodePlayerValue(read, now[read], fileName);
        };
        return EncodePlayerValueEdits(
            {valueOf(edits.player1Score, 0), valueOf(edits.player1Lives, 1),
             valueOf(edits.player2Score, 2), valueOf(edits.player2Lives, 3)});
    });
}

std::vector<KeptVersion> StateHistory(const std::string& fileName) {
    try {
        return RequireStore(fileName).list(VersionStore::FullPathOf(fileName));
    } catch (const UntrustedPlace& why) {
        ThrowUntrusted(fileName, why);
    }
}

RestoreResult RestoreVersion(const std::string& fileName, std::optional<std::uint64_t> number,
                             const WriteOptions& options) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    RestoreResult result;
    result.warnings = RepairUnderLock(file, Store());
    const std::string name = BaseName(fileName);

    std::optional<VersionStore> store = RequireStore(fileName);
    const std::string fullPath = VersionStore::FullPathOf(fileName);
    std::vector<KeptVersion> versions;
    try {
        versions = store->list(fullPath);
    } catch (const UntrustedPlace& why) {
        ThrowUntrusted(fileName, why);
    }
    const auto chosen = std::find_if(versions.begin(), versions.end(), [&](const KeptVersion& v) {
        return !number || v.number == *number;
    });
    if (chosen == versions.end()) {
        throw StateError(StateErrorKind::NoSuchVersion,
                         number ? "There is no version " + std::to_string(*number) + " of " + name
                                : "No earlier version of " + name + " is kept");
    }
    result.restored = chosen->number;
    const std::string which = "version " + std::to_string(chosen->number) + " of " + name;

    std::vector<std::uint8_t> content;
    try {
        content = store->contentOf(*chosen);
    } catch (const std::exception& error) {
        throw StateError(StateErrorKind::ReadFailed, "Cannot restore " + which, error.what());
    }
    // The version must still be a state of the emulator it was kept from, and of the one
    // the state is now (when it is one at all: a damaged state is what a restore is for).
    const SaveStateFormat* restored = RecogniseState(content);
    const SaveStateFormat* keptAs = FormatWithId(chosen->facts.format);
    const SaveStateFormat* current = nullptr;
    try {
        current = &DetectFormat(file);
    } catch (const StateError&) {
    }
    const auto sameEmulator = [](const SaveStateFormat* a, const SaveStateFormat* b) {
        return a != nullptr && b != nullptr && a->name() == b->name();
    };
    if (restored == nullptr || !sameEmulator(restored, keptAs) ||
        (current != nullptr && !sameEmulator(restored, current))) {
        throw StateError(StateErrorKind::NotASaveState,
                         "Cannot restore " + which + ": it is no longer a " +
                             std::string(keptAs != nullptr    ? keptAs->name()
                                         : current != nullptr ? current->name()
                                                              : std::string_view("known")) +
                             " save state");
    }
    try {
        result.values =
            DecodePlayerValues(restored->readFieldsOf(content, kPlayerValueItems), fileName);
    } catch (const std::exception&) {
    }

    seams::Reach(seams::Point::AfterCheck);
    if (file.currentSize() == content.size() && CurrentContent(file) == content) {
        return result;  // already what the version holds: nothing to write
    }
    WriteOptions keeping = options;
    keeping.keptVersion = &result.kept;
    const KeptForWrite kept = KeepVersion(file, current, {}, keeping);
    file.replaceContents(content);
    if (options.keptVersion != nullptr) {
        *options.keptVersion = result.kept;
    }
    return result;
}

}  // namespace valdrake
