#include "StateFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "DurableFile.h"
#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "InterruptedSave.h"
#include "LayerError.h"
#include "SaveStateFormat.h"
#include "StateError.h"

namespace valdrake {

namespace {

// What the file holds now, to its current length: another program may have cut it short
// since the lock was taken, which the write then reports in its own words. A file larger
// than any state is refused before a byte of it is read.
std::vector<std::uint8_t> CurrentContent(ExclusiveFile& file) {
    const std::uint64_t size = file.currentSize();
    if (size > kMaxStateSize) {
        throw StateError(StateErrorKind::NotASaveState,
                         "The file " + file.path() + " is too large to be a save state");
    }
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    content.resize(file.readAt(0, content));
    return content;
}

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
        facts.values = DecodePlayerValues(format->readFields(file, kPlayerValueItems), "");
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

// A 64-bit digest of a state's bytes, for telling whether anything but a save's own bytes
// changed since it began. The bytes may come in pieces of any length.
class ContentDigest {
  public:
    explicit ContentDigest(std::uint64_t size) : digest_(0x9E3779B97F4A7C15u ^ size) {}

    void add(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) {
            return;
        }
        if (carried_ > 0) {
            const std::size_t taken = std::min(bytes.size(), carry_.size() - carried_);
            std::memcpy(carry_.data() + carried_, bytes.data(), taken);
            carried_ += taken;
            bytes = bytes.subspan(taken);
            if (carried_ < carry_.size()) {
                return;
            }
            addWord(carry_.data());
            carried_ = 0;
        }
        for (; bytes.size() >= 8; bytes = bytes.subspan(8)) {
            addWord(bytes.data());
        }
        if (!bytes.empty()) {
            std::memcpy(carry_.data(), bytes.data(), bytes.size());
        }
        carried_ = bytes.size();
    }

    std::uint64_t value() const {
        std::uint64_t digest = digest_;
        for (std::size_t at = 0; at < carried_; ++at) {
            digest = (digest ^ carry_[at]) * 0x94D049BB133111EBu;
        }
        return digest ^ (digest >> 29);
    }

  private:
    void addWord(const std::uint8_t* bytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        digest_ = (digest_ ^ word) * 0xBF58476D1CE4E5B9u;
        digest_ ^= digest_ >> 31;
    }

    std::uint64_t digest_;
    std::array<std::uint8_t, 8> carry_{};
    std::size_t carried_ = 0;
};

std::string DigestText(std::uint64_t digest) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

// The note an in-place save leaves on the state itself until its bytes are flushed: the
// state's length and digest before the save, and each byte it writes with the value it
// replaces (`replaced`, one for each write). Anyone who may write the state (another
// user, whose versions are out of sight) can then undo what a stopped save left, without
// its version.
std::string NoteOf(std::uint64_t size, std::uint64_t digest, std::span<const ByteWrite> writes,
                   std::span<const std::uint8_t> replaced) {
    std::string note = "v1 " + std::to_string(size) + ' ' + DigestText(digest);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        note += ' ' + std::to_string(writes[i].offset) + '=' + std::to_string(replaced[i]) + ':' +
                std::to_string(writes[i].value);
    }
    return note;
}

// Undoes what a stopped save left, as its note on the file tells (see NoteOf), with the
// lock of `file` (open for writing) held. A note that does not read, or a state changed
// since in any byte but the save's own, is left as it is.
std::vector<std::string> RepairFromNote(ExclusiveFile& file, const std::string& note) {
    std::istringstream in(note);
    std::string version, digestText;
    std::uint64_t size = 0;
    if (!(in >> version >> size >> digestText) || version != "v1") {
        return {};
    }
    const std::vector<std::uint8_t> now = CurrentContent(file);
    if (now.size() != size) {
        return {};
    }
    std::vector<std::uint8_t> before = now;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> olds;
    std::vector<ByteWrite> writes;
    for (std::string item; in >> item;) {
        unsigned long long offset = 0;
        unsigned old = 0, value = 0;
        if (std::sscanf(item.c_str(), "%llu=%u:%u", &offset, &old, &value) != 3 || old > 0xFF ||
            value > 0xFF || offset >= now.size()) {
            return {};
        }
        before[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(old);
        olds.emplace_back(offset, static_cast<std::uint8_t>(old));
        writes.push_back({offset, static_cast<std::uint8_t>(value)});
    }
    ContentDigest digest(before.size());
    digest.add(before);
    if (digestText != DigestText(digest.value()) ||
        JudgeInterruptedSave(now, before, writes) != SaveProgress::Part) {
        return {};  // changed since, or the save never began or is whole
    }
    UninterruptibleSection uninterruptible;
    for (const auto& [offset, old] : olds) {
        if (file.writeAt(offset, std::span(&old, 1)) != 1) {
            throw StateError(
                StateErrorKind::WriteFailed,
                "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                file.lastReason());
        }
    }
    if (!file.flush()) {
        throw StateError(StateErrorKind::WriteFailed,
                         "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                         file.lastReason());
    }
    return {"An interrupted save of " + BaseName(file.path()) + " was undone."};
}

// A save stopped part way through its in-place bytes left the state partly new: with the
// lock of `file` (open for writing) held, the bytes it wrote go back to what its version
// kept. The version is found by the file's identity, whichever path it was kept under. A
// state that the save finished, or never began, or that another program wrote over since,
// is left as it is. Either way the version then joins the others.
std::vector<std::string> RepairInterruptedSave(ExclusiveFile& file, VersionStore& store) {
    const std::uint64_t identity = file.stamp().identity;
    const std::optional<KeptVersion> version = store.unfinishedOf(identity);
    if (!version) {
        return {};
    }
    std::vector<std::uint8_t> kept;
    try {
        kept = store.contentOf(*version);
    } catch (const UntrustedPlace&) {
        throw;
    } catch (const std::exception&) {
        return {};  // not to be read now; it stays for the next operation
    }
    if (file.currentSize() != kept.size()) {
        // Another length than the save found: another program wrote the state since.
        store.finish(version->statePath, version->number, identity);
        return {};
    }
    std::vector<std::string> notices;
    const std::vector<std::uint8_t> now = CurrentContent(file);
    if (JudgeInterruptedSave(now, kept, version->unfinishedWrites) == SaveProgress::Part) {
        UninterruptibleSection uninterruptible;
        for (const ByteWrite& write : version->unfinishedWrites) {
            const auto at = static_cast<std::size_t>(write.offset);
            if (file.writeAt(write.offset, std::span(&kept[at], 1)) != 1) {
                throw StateError(
                    StateErrorKind::WriteFailed,
                    "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                    file.lastReason());
            }
        }
        if (!file.flush()) {
            throw StateError(
                StateErrorKind::WriteFailed,
                "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                file.lastReason());
        }
        notices.push_back("An interrupted save of " + BaseName(file.path()) + " was undone.");
    }
    store.finish(version->statePath, version->number, identity);
    return notices;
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

// What the user is told when no interrupted save can be looked for.
std::string UntrustedNotice(const std::string& fileName, const UntrustedPlace& why) {
    return "The versions of " + BaseName(fileName) + " cannot be trusted: " + why.what();
}

// Repairs what an interrupted save left, if anything, under the lock of `file` (open for
// writing). Where the versions cannot be trusted, none is looked for, and the user is
// told why (a write that keeps a version is then refused for the same reason). It only
// looks among the versions, and changes nothing there but the repaired save's own.
std::vector<std::string> RepairUnderLock(ExclusiveFile& file,
                                         std::optional<VersionStore> store = Store()) {
    std::vector<std::string> notices;
    if (store) {
        try {
            notices = RepairInterruptedSave(file, *store);
        } catch (const UntrustedPlace& why) {
            notices.push_back(UntrustedNotice(file.path(), why));
        }
    }
    // A save another user made (whose versions are out of our sight), or one whose version
    // is gone, is judged by the note it left on the file.
    if (const std::optional<std::string> note = file.note()) {
        if (notices.empty()) {
            notices = RepairFromNote(file, *note);
        }
        if (!file.flush()) {
            return notices;  // the note stays until the state is on the disk
        }
        file.clearNote();
    }
    return notices;
}

// One operation: open, repair, recognise, keep a version, write, all under the lock the
// open took. `fieldsFor` gives the fields to store once the format is known; it may read
// the file through the same open.
template <typename FieldsFor>
Warnings WriteFields(const std::string& fileName, const WriteOptions& options,
                     FieldsFor&& fieldsFor) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::ReadWrite);
    seams::Reach(seams::Point::Locked);
    Warnings warnings = RepairUnderLock(file);
    const SaveStateFormat& format = DetectFormat(file);
    const std::vector<RawField> fields = fieldsFor(file, format);
    seams::Reach(seams::Point::AfterCheck);
    const KeptForWrite kept = KeepVersion(file, &format, format.inPlaceWrites(fields), options);
    for (std::string& warning : format.writeFields(file, fields)) {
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
    const std::vector<unsigned> raw = format.readFields(*file, kPlayerValueItems);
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
        const std::vector<unsigned> now = format.readFields(file, kPlayerValueItems);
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
    result.warnings = RepairUnderLock(file);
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
