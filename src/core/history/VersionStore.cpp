#include "VersionStore.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "DurableWrite.h"
#include "ExclusiveFile.h"
#include "FileSizeAndTime.h"
#include "PrivateFolders.h"
#include "StateSizeLimit.h"
#include "SystemError.h"
#include "Utf8Path.h"
#include "VersionFileIo.h"
#include "VersionsFolder.h"

namespace valdrake {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

// FNV-1a of the full path: the same state always gets the same folder.
std::uint64_t PathTag(const std::string& fullPath) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : fullPath) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    return hash;
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void ThrowSystem(const std::error_code& error) {
    throw std::system_error(error);
}

// The file of version `number` in a state's folder.
fs::path NumberedFile(const fs::path& stateFolder, std::uint64_t number) {
    return stateFolder / PathFromUtf8(VersionNumberText(number) + std::string(kVersionExtension));
}

// What no version is kept of: a state larger than any that is read, or one for an
// in-place write into a file not named.
void RequireKeepable(std::uint64_t size, bool waits, std::uint64_t writtenFile) {
    if (size > kMaxStateSize) {
        throw std::runtime_error("it is larger than any save state");
    }
    if (waits && writtenFile == 0) {
        throw std::runtime_error("the file to be written is not known");
    }
}

// Drops a version of the state's own beyond its limit and returns the bytes that freed:
// none for a file not known to be a version, which is never dropped.
std::uint64_t DropVersion(const fs::path& file) {
    if (!ReadHeader(file)) {
        return 0;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (fs::remove(file, error) && size != static_cast<std::uintmax_t>(-1)) {
        return size;
    }
    return 0;
}

}  // namespace

fs::path VersionStore::DefaultFolder() {
    return DefaultVersionsFolder();
}

VersionStore::VersionStore(fs::path folder, std::size_t perState, std::uint64_t totalBytes)
    : folder_(std::move(folder)), limits_{std::max<std::size_t>(perState, 1), totalBytes} {}

std::string VersionStore::FullPathOf(const std::string& statePath) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(PathFromUtf8(statePath), error), error);
    if (error) {
        full = fs::absolute(PathFromUtf8(statePath), error).lexically_normal();
    }
    return PathToUtf8(full);
}

fs::path VersionStore::folderOf(const std::string& fullPath) const {
    // The state's name, readable and safe in any file system, then the tag that tells
    // states of the same name apart.
    std::string name = PathToUtf8(PathFromUtf8(fullPath).filename());
    std::string readable;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        readable += plain ? c : '_';
        if (readable.size() == 40) {
            break;
        }
    }
    if (readable.empty() || readable.front() == '.') {
        readable.insert(readable.begin(), '_');
    }
    return folder_ / PathFromUtf8(readable + '-' + Hex(PathTag(fullPath), 16));
}

fs::path VersionStore::unfinishedFolder() const {
    return folder_ / "unfinished";
}

fs::path VersionStore::markOf(std::uint64_t writtenFile) const {
    return unfinishedFolder() / PathFromUtf8(Hex(writtenFile, 16) + std::string(kVersionExtension));
}

FolderLock VersionStore::lockOf(const fs::path& stateFolder) {
    // A version is written (and flushed) within this wait, so it is generous.
    return FolderLock(stateFolder, std::chrono::seconds(10));
}

void VersionStore::requireTrusted(const fs::path& folder) const {
    // The versions' own folder, and the place it is in, once for each store.
    if (!placeTrusted_) {
        if (auto why = WhyUntrusted(folder_, true)) {
            throw UntrustedPlace(*why);
        }
        placeTrusted_ = true;
    }
    if (folder != folder_) {
        if (auto why = WhyUntrusted(folder)) {
            throw UntrustedPlace(*why);
        }
    }
}

std::vector<KeptVersion> VersionStore::list(const std::string& fullPath) const {
    std::vector<KeptVersion> versions;
    const fs::path mine = folderOf(fullPath);
    requireTrusted(mine);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(mine, error)) {
        const std::string name = PathToUtf8(entry.path().filename());
        const auto number = NumberOfVersionFile(name);
        if (!number) {
            continue;
        }
        if (auto version = ListedVersion(entry.path())) {
            version->number = *number;
            versions.push_back(std::move(*version));
        }
    }
    for (KeptVersion& version : unfinished(fullPath)) {
        versions.push_back(std::move(version));
    }
    std::sort(versions.begin(), versions.end(),
              [](const KeptVersion& a, const KeptVersion& b) { return a.number > b.number; });
    return versions;
}

std::vector<std::uint8_t> VersionStore::contentOf(const KeptVersion& version) const {
    // Every length is checked before any of the state's bytes is read.
    if (version.size > kMaxStateSize) {
        throw std::runtime_error("it is larger than any save state");
    }
    OwnFile file = OpenVersion(version.file);
    if (file.failure()) {
        throw std::runtime_error(ReasonOf(file.failure(), ReasonSubject::NamedFile));
    }
    std::size_t headerLength = 0;
    const auto header = ReadHeader(file, version.file, &headerLength);
    if (!header) {
        throw std::runtime_error("its file is no longer a version");
    }
    if (header->size != version.size || !HoldsWholeState(file.size(), headerLength, *header)) {
        throw std::runtime_error("its file does not hold the whole state");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(version.size));
    if (file.readAt(headerLength, bytes) != bytes.size()) {
        throw std::runtime_error("its file cannot be read");
    }
    return bytes;
}

bool VersionStore::mayHaveUnfinished(std::uint64_t writtenFile) const {
    // Runs before every read of every state: one look for one name, whatever else waits
    // for other files.
    std::error_code error;
    return fs::exists(markOf(writtenFile), error);
}

std::vector<std::uint64_t> VersionStore::filesWaitedFor() const {
    std::vector<std::uint64_t> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(unfinishedFolder(), error)) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (!name.ends_with(kVersionExtension)) {
            continue;
        }
        const auto identity = ParseHex(name.substr(0, name.size() - kVersionExtension.size()));
        files.push_back(identity.value_or(0));
    }
    return files;
}

std::optional<KeptVersion> VersionStore::unfinishedOf(std::uint64_t writtenFile) const {
    if (!mayHaveUnfinished(writtenFile)) {
        return std::nullopt;
    }
    requireTrusted(unfinishedFolder());
    const fs::path mark = markOf(writtenFile);
    std::size_t headerLength = 0;
    std::optional<KeptVersion> version = ReadHeader(mark, &headerLength);
    std::error_code error;
    const std::uintmax_t length = fs::file_size(mark, error);
    if (error) {
        return std::nullopt;
    }
    if (!version || !HoldsWholeState(length, headerLength, *version)) {
        // Its save was stopped before the state's first byte, which waits until the
        // version is whole and flushed: nothing to undo, nothing lost.
        fs::remove(mark, error);
        return std::nullopt;
    }
    version->unfinished = true;
    return version;
}

std::vector<KeptVersion> VersionStore::unfinished(const std::string& fullPath,
                                                  bool removePartial) const {
    std::vector<KeptVersion> versions;
    const fs::path mine = folderOf(fullPath);
    requireTrusted(unfinishedFolder());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(unfinishedFolder(), error)) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (!name.ends_with(kVersionExtension)) {
            continue;
        }
        OwnFile file = OpenVersion(entry.path());
        std::size_t headerLength = 0;
        auto version = ReadHeader(file, entry.path(), &headerLength);
        if (!version || version->unfinishedWrites.empty() || folderOf(version->statePath) != mine) {
            continue;
        }
        if (!HoldsWholeState(file.size(), headerLength, *version)) {
            // Its save was stopped before the state's first byte: nothing to undo, and
            // nothing to keep, as it never joins the versions.
            if (removePartial) {
                fs::remove(entry.path(), error);
            }
            continue;
        }
        if (version->number == 0) {
            // Kept by an earlier release, which numbered it in its name.
            const auto number = NumberOfVersionFile(name);
            if (!number) {
                continue;
            }
            version->number = *number;
        }
        version->unfinished = true;
        versions.push_back(std::move(*version));
    }
    return versions;
}

std::vector<VersionStore::Numbered> VersionStore::scan(const fs::path& stateFolder) const {
    std::vector<Numbered> versions;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(stateFolder, error)) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (name.find(kTemporaryMark) != std::string::npos) {
            // Versions are written here only under the folder's lock, which the caller
            // holds: this one's write was stopped part way.
            std::error_code removeError;
            fs::remove(entry.path(), removeError);
        } else if (const auto number = NumberOfVersionFile(name)) {
            versions.push_back({*number, entry.path()});
        }
    }
    std::sort(versions.begin(), versions.end(),
              [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    return versions;
}

std::vector<VersionStore::Numbered> VersionStore::renumber(
    const fs::path& stateFolder, const std::vector<Numbered>& versions) const {
    // Oldest first, each to its place in the order: every number taken is lower than the
    // ones still to go, so the order holds after every step, and a stop part way
    // (killed, a power cut) leaves no version lost or out of order.
    std::vector<Numbered> renumbered;
    std::uint64_t next = 1;
    for (const Numbered& version : versions) {
        if (version.number != next) {
            const fs::path target = NumberedFile(stateFolder, next);
            std::error_code error;
            if (!RenameWithoutReplacing(version.file, target, error)) {
                ThrowSystem(error);
            }
            renumbered.push_back({next, target});
        } else {
            renumbered.push_back(version);
        }
        ++next;
    }
    return renumbered;
}

std::uint64_t VersionStore::keep(const std::string& fullPath, std::span<const std::uint8_t> content,
                                 const VersionFacts& facts,
                                 std::span<const ByteWrite> unfinishedWrites,
                                 std::uint64_t writtenFile) {
    return keepFrom(fullPath, content.size(), &content, nullptr, facts, unfinishedWrites,
                    writtenFile);
}

std::uint64_t VersionStore::keepWaiting(const std::string& fullPath, std::uint64_t size,
                                        const PieceReader& read, const VersionFacts& facts,
                                        std::span<const ByteWrite> unfinishedWrites,
                                        std::uint64_t writtenFile) {
    if (unfinishedWrites.empty()) {
        throw std::runtime_error("the bytes to be written are not known");
    }
    return keepFrom(fullPath, size, nullptr, &read, facts, unfinishedWrites, writtenFile);
}

std::uint64_t VersionStore::keepFrom(const std::string& fullPath, std::uint64_t size,
                                     const std::span<const std::uint8_t>* content,
                                     const PieceReader* read, const VersionFacts& facts,
                                     std::span<const ByteWrite> unfinishedWrites,
                                     std::uint64_t writtenFile) {
    const bool waits = !unfinishedWrites.empty();
    RequireKeepable(size, waits, writtenFile);
    const fs::path mine = folderOf(fullPath);
    prepare(mine);
    // Two programs may each hold a file that had this name (one put there since the other
    // opened its own): their versions take numbers, and leftovers are judged, one at a time.
    const FolderLock lock = lockOf(mine);
    Gathered state = gather(fullPath, mine);
    const Newest newest = NewestOf(state);

    RetentionFacts retention;
    retention.newWaits = waits;
    retention.newestWaits = newest.waits;
    // Content in memory is compared before anything is written; content read in pieces (for
    // an in-place write, whose version is written either way) as it is written, with the
    // newest version opened (and so looked at) now, before anything is made.
    retention.equalsNewest =
        content != nullptr && !newest.file.empty() && HoldsContent(newest.file, *content);
    std::optional<ComparedVersion> compared;
    if (content == nullptr && !newest.file.empty()) {
        compared.emplace(newest.file, size);
    }
    if (!PlanRetention(retention, limits_).keepNew) {
        return newest.number;
    }

    std::uint64_t number = numberAfter(mine, state, newest.number);
    const std::string header = VersionHeader(fullPath, NowMilliseconds(), size, facts,
                                             unfinishedWrites, writtenFile, number);
    const auto headerBytes =
        std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    fs::path final;
    if (waits) {
        final = markOf(writtenFile);
        const bool same =
            writeWaiting(final, headerBytes, size, content, read, compared ? &*compared : nullptr);
        retention.equalsNewest = retention.equalsNewest || same;
    } else {
        final = writeFinished(mine, number, headerBytes, *content);
        state.finished.push_back({number, final});
    }
    retention.finished = state.finished.size() - (waits ? 0 : 1);
    retention.waiting = state.waiting.size();
    retention.number = number;
    retention.addedBytes = header.size() + size;
    prune(state.finished, retention, final);
    return number;
}

void VersionStore::prepare(const fs::path& stateFolder) const {
    // Nothing is made in a place another user could steer: each folder is looked at
    // before anything goes into it.
    MakePrivateFolders(folder_);
    requireTrusted(folder_);
    MakePrivateFolders(stateFolder);
    requireTrusted(stateFolder);
}

VersionStore::Gathered VersionStore::gather(const std::string& fullPath,
                                            const fs::path& stateFolder) const {
    Gathered state{scan(stateFolder), {}};
    // Versions still waiting for saves of files that had this path keep their numbers.
    // One kept for a file no longer at the path is read by nobody again: it joins the
    // others. (One kept for a file another program put there since ours was opened
    // waits for that file's next operation.)
    for (KeptVersion& other : unfinished(fullPath, true)) {
        if (other.writtenFile != 0 && IdentityAt(fullPath) != other.writtenFile) {
            try {
                state.finished.push_back(
                    {other.number, moveIn(other.file, stateFolder, other.number)});
                continue;
            } catch (const std::exception&) {
                // It stays waiting, and keeps its number.
            }
        }
        state.waiting.push_back(std::move(other));
    }
    std::sort(state.finished.begin(), state.finished.end(),
              [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    return state;
}

VersionStore::Newest VersionStore::NewestOf(const Gathered& state) {
    Newest newest;
    if (!state.finished.empty()) {
        newest.number = state.finished.back().number;
        newest.file = state.finished.back().file;
    }
    for (const KeptVersion& other : state.waiting) {
        if (other.number > newest.number) {
            newest.number = other.number;
            newest.file = other.file;
            newest.waits = true;
        }
    }
    return newest;
}

std::uint64_t VersionStore::numberAfter(const fs::path& stateFolder, Gathered& state,
                                        std::uint64_t newest) const {
    if (newest >= kMaxVersionNumber) {
        state.finished = renumber(stateFolder, state.finished);
        newest = state.finished.empty() ? 0 : state.finished.back().number;
        for (const KeptVersion& other : state.waiting) {
            newest = std::max(newest, other.number);
        }
        if (newest >= kMaxVersionNumber) {
            throw std::runtime_error("its versions have no number left");
        }
    }
    return newest + 1;
}

bool VersionStore::writeWaiting(const fs::path& mark, std::span<const std::uint8_t> header,
                                std::uint64_t size, const std::span<const std::uint8_t>* content,
                                const PieceReader* read, ComparedVersion* newest) const {
    // Made only now: nothing goes into the versions before every one read was trusted.
    MakePrivateFolders(unfinishedFolder());
    requireTrusted(unfinishedFolder());
    try {
        if (content != nullptr) {
            WriteNewFileDurably(mark, header, *content);
            return false;
        }
        const bool comparable = newest != nullptr && newest->comparable;
        return WritePieces(mark, header, size, *read, comparable ? &newest->file : nullptr,
                           newest != nullptr ? newest->headerLength : 0);
    } catch (const std::system_error& failure) {
        if (failure.code() == std::errc::file_exists) {
            // Found under the file's lock: its save was stopped part way and could not
            // be judged. Nothing is written before it is.
            throw std::runtime_error(
                "an earlier save of it was stopped part way and is not "
                "undone yet");
        }
        throw;
    }
}

fs::path VersionStore::writeFinished(const fs::path& stateFolder, std::uint64_t& number,
                                     std::span<const std::uint8_t> header,
                                     std::span<const std::uint8_t> content) const {
    // A name already taken, even by a file this program cannot read, is never written
    // over: the version takes the next number.
    for (int attempt = 1;; ++attempt) {
        const fs::path final = NumberedFile(stateFolder, number);
        const fs::path temporary =
            stateFolder / PathFromUtf8(PathToUtf8(final.filename()) + std::string(kTemporaryMark) +
                                       Hex(UniqueNumber(), 16));
        try {
            WriteFileDurably(temporary, final, header, content, Replace::No);
            return final;
        } catch (const std::system_error& failure) {
            if (failure.code() != std::errc::file_exists || attempt == 16 ||
                number >= kMaxVersionNumber) {
                throw;
            }
            ++number;
        }
    }
}

fs::path VersionStore::moveIn(const fs::path& mark, const fs::path& stateFolder,
                              std::uint64_t number) const {
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        if (number == 0 || number > kMaxVersionNumber) {
            const std::vector<Numbered> versions = scan(stateFolder);
            number = versions.empty() ? 1 : versions.back().number + 1;
        }
        const fs::path final = NumberedFile(stateFolder, number);
        if (RenameWithoutReplacing(mark, final, error)) {
            return final;
        }
        if (error != std::errc::file_exists || attempt == 16) {
            ThrowSystem(error);
        }
        // Taken since (by a save of another file at this path, after a power cut lost what
        // held the number): the next free one.
        number = 0;
    }
}

void VersionStore::finish(const std::string& fullPath, std::uint64_t number,
                          std::uint64_t writtenFile) noexcept {
    const fs::path mine = folderOf(fullPath);
    try {
        std::error_code error;
        fs::create_directories(mine, error);
        const FolderLock lock = lockOf(mine);
        (void)moveIn(markOf(writtenFile), mine, number);
    } catch (const std::exception&) {
        // The mark stays: the next operation finds the version again.
    }
}

void VersionStore::prune(const std::vector<Numbered>& finished, RetentionFacts facts,
                         const fs::path& spared) const noexcept {
    try {
        const RetentionPlan plan = PlanRetention(facts, limits_);
        if (plan.dropNewest) {
            // The waiting version stands in for this equal one.
            std::error_code error;
            fs::remove(finished[facts.finished - 1].file, error);
        }
        for (const std::size_t place : plan.dropFromState) {
            facts.freedBytes += DropVersion(finished[place].file);
        }
        if (PlanRetention(facts, limits_).lookAtStore) {
            capTotal(facts, spared);
        }
    } catch (...) {
        // Dropping old versions is tidying; a failure there leaves one too many.
    }
}

void VersionStore::capTotal(RetentionFacts& facts, const fs::path& spared) const {
    // Every state's version files, with their times as the files have them, so that no
    // header needs reading.
    std::vector<fs::path> files;
    std::vector<StoredVersion> stored;
    std::error_code error;
    for (const auto& state : fs::directory_iterator(folder_, error)) {
        if (state.is_symlink(error) || !state.is_directory(error) ||
            state.path() == unfinishedFolder()) {
            continue;
        }
        for (const auto& file : fs::directory_iterator(state.path(), error)) {
            if (!NumberOfVersionFile(PathToUtf8(file.path().filename()))) {
                continue;
            }
            StoredVersion version;
            if (!SizeAndWriteTime(file, version.size, version.written)) {
                continue;
            }
            version.held = file.path() == spared;
            files.push_back(file.path());
            stored.push_back(version);
        }
    }
    facts.store = std::move(stored);
    // The oldest go until the rest fit. One that cannot go (a file not known to be a
    // version is never dropped) is held, and the rule asked again for the next.
    for (bool again = true; again;) {
        again = false;
        for (const std::size_t place : PlanRetention(facts, limits_).dropFromStore) {
            StoredVersion& version = (*facts.store)[place];
            version.held = true;
            if (ReadHeader(files[place]) && fs::remove(files[place], error)) {
                version.size = 0;
            } else {
                again = true;
                break;
            }
        }
    }
}

}  // namespace valdrake
