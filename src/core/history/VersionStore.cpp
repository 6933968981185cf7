#include "VersionStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "DurableWrite.h"
#include "ExclusiveFile.h"
#include "FileSizeAndTime.h"
#include "PrivateFolders.h"
#include "StateSizeLimit.h"
#include "Utf8Path.h"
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

// Opens a version file as only the user's own, regular files are (OwnFile).
OwnFile OpenVersion(const fs::path& file) {
    return OwnFile(file, "the version");
}

std::optional<KeptVersion> ReadHeader(OwnFile& in, const fs::path& file,
                                      std::size_t* headerLength = nullptr) {
    if (!in.isOpen()) {
        return std::nullopt;
    }
    std::string text(4096, '\0');
    std::size_t length = 0;
    // Most headers fit in the first read; a long path needs more.
    while (length < kMaxVersionHeaderLength) {
        const std::size_t read = in.readAt(
            length,
            std::span(reinterpret_cast<std::uint8_t*>(text.data()) + length, text.size() - length));
        length += read;
        if (std::string_view(text.data(), length).find("\n\n") != std::string::npos ||
            length < text.size()) {
            break;
        }
        text.resize(text.size() * 2);
    }
    std::size_t parsedLength = 0;
    auto version = ParseVersionHeader(std::string_view(text.data(), length), parsedLength);
    if (version) {
        version->file = file;
        if (headerLength != nullptr) {
            *headerLength = parsedLength;
        }
    }
    return version;
}

// Whether a version file `length` bytes long, with a header of `headerLength` bytes,
// holds the whole of its state: a save stopped while keeping it leaves it short.
bool HoldsWholeState(std::uintmax_t length, std::size_t headerLength, const KeptVersion& version) {
    return length == headerLength + version.size;
}

// The header of the version file `file`, opened as OpenVersion does.
std::optional<KeptVersion> ReadHeader(const fs::path& file, std::size_t* headerLength = nullptr) {
    OwnFile in = OpenVersion(file);
    return ReadHeader(in, file, headerLength);
}

// Whether the version file holds exactly `content` as its state's bytes. Read in pieces
// and only as far as the first difference: a version of an earlier save differs near the
// values, a few KiB in.
bool HoldsContent(const fs::path& file, std::span<const std::uint8_t> content) {
    OwnFile in = OpenVersion(file);
    std::size_t headerLength = 0;
    const std::optional<KeptVersion> version = ReadHeader(in, file, &headerLength);
    if (!version || version->size != content.size() ||
        !HoldsWholeState(in.size(), headerLength, *version)) {
        return false;
    }
    std::vector<std::uint8_t> piece(16 * 1024);
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t wanted = std::min(piece.size(), content.size() - at);
        if (in.readAt(headerLength + at, std::span(piece.data(), wanted)) != wanted ||
            std::memcmp(piece.data(), content.data() + at, wanted) != 0) {
            return false;
        }
        at += wanted;
    }
    return true;
}

// Writes the new version file `path` (`header`, then the state's `size` bytes asked of
// `read` in pieces) and returns whether those bytes are the ones the open version file
// `newest` holds after its header (`newestHeader` long), compared only as far as their
// first difference; none to compare with where it is null.
bool WritePieces(const fs::path& path, std::span<const std::uint8_t> header, std::uint64_t size,
                 const VersionStore::PieceReader& read, OwnFile* newest, std::size_t newestHeader) {
    constexpr std::size_t kPiece = 8 * 1024;
    // Left unset: every byte is read before it is used. Two pieces, not the whole state: each
    // page of new memory costs the program a fault.
    const std::unique_ptr<std::uint8_t[]> memory(new std::uint8_t[2 * kPiece]);
    const std::span<std::uint8_t> piece(memory.get(), kPiece);
    const std::span<std::uint8_t> theirs(memory.get() + kPiece, kPiece);
    bool same = newest != nullptr;
    std::uint64_t at = 0;
    WriteNewFileDurably(path, header, [&]() -> std::span<const std::uint8_t> {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
        if (wanted == 0) {
            return {};
        }
        if (read(at, piece.first(wanted)) != wanted) {
            throw std::runtime_error("it could not be read whole");
        }
        same = same && newest->readAt(newestHeader + at, theirs.first(wanted)) == wanted &&
               std::memcmp(piece.data(), theirs.data(), wanted) == 0;
        at += wanted;
        return piece.first(wanted);
    });
    return same;
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void ThrowSystem(const std::error_code& error) {
    throw std::system_error(error);
}

}  // namespace

fs::path VersionStore::DefaultFolder() {
    return DefaultVersionsFolder();
}

VersionStore::VersionStore(fs::path folder, std::size_t perState, std::uint64_t totalBytes)
    : folder_(std::move(folder)),
      perState_(std::max<std::size_t>(perState, 1)),
      totalBytes_(totalBytes) {}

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
        OwnFile file = OpenVersion(entry.path());
        if (auto version = ReadHeader(file, entry.path())) {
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
            const fs::path target = stateFolder / PathFromUtf8(VersionNumberText(next) +
                                                               std::string(kVersionExtension));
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
    // No version is larger than the largest state that is read.
    if (size > kMaxStateSize) {
        throw std::runtime_error("it is larger than any save state");
    }
    const bool waiting = !unfinishedWrites.empty();
    if (waiting && writtenFile == 0) {
        throw std::runtime_error("the file to be written is not known");
    }
    const fs::path mine = folderOf(fullPath);
    std::error_code error;
    // Nothing is made in a place another user could steer: each folder is looked at
    // before anything goes into it.
    MakePrivateFolders(folder_);
    requireTrusted(folder_);
    MakePrivateFolders(mine);
    requireTrusted(mine);
    // Two programs may each hold a file that had this name (one put there since the other
    // opened its own): their versions take numbers, and leftovers are judged, one at a time.
    const FolderLock lock = lockOf(mine);
    std::vector<Numbered> versions = scan(mine);
    // Versions still waiting for saves of files that had this path keep their numbers.
    // One kept for a file no longer at the path is read by nobody again: it joins the
    // others. (One kept for a file another program put there since ours was opened
    // waits for that file's next operation.)
    std::vector<KeptVersion> others;
    for (KeptVersion& other : unfinished(fullPath, true)) {
        if (other.writtenFile != 0 && IdentityAt(fullPath) != other.writtenFile) {
            try {
                versions.push_back({other.number, moveIn(other.file, mine, other.number)});
                continue;
            } catch (const std::exception&) {
                // It stays waiting, and keeps its number.
            }
        }
        others.push_back(std::move(other));
    }
    std::sort(versions.begin(), versions.end(),
              [](const Numbered& a, const Numbered& b) { return a.number < b.number; });

    std::uint64_t newest = versions.empty() ? 0 : versions.back().number;
    fs::path newestFile = versions.empty() ? fs::path() : versions.back().file;
    bool newestWaits = false;
    for (const KeptVersion& other : others) {
        if (other.number > newest) {
            newest = other.number;
            newestFile = other.file;
            newestWaits = true;
        }
    }
    // Content in memory is compared before anything is written; content read in pieces (for
    // an in-place write, whose version is written either way) as it is written, with the
    // newest version opened (and so looked at) now, before anything is made.
    bool duplicate =
        content != nullptr && !newestFile.empty() && HoldsContent(newestFile, *content);
    std::optional<OwnFile> newestOpen;
    std::size_t newestHeader = 0;
    bool newestComparable = false;
    if (content == nullptr && !newestFile.empty()) {
        newestOpen.emplace(newestFile, "the version");
        const std::optional<KeptVersion> kept = ReadHeader(*newestOpen, newestFile, &newestHeader);
        newestComparable = kept && kept->size == size && newestOpen->size() == newestHeader + size;
    }
    if (duplicate && !waiting) {
        return newest;
    }
    if (newest >= kMaxVersionNumber) {
        versions = renumber(mine, versions);
        newest = versions.empty() ? 0 : versions.back().number;
        for (const KeptVersion& other : others) {
            newest = std::max(newest, other.number);
        }
        if (newest >= kMaxVersionNumber) {
            throw std::runtime_error("its versions have no number left");
        }
    }

    std::uint64_t number = newest + 1;
    const std::string header = VersionHeader(fullPath, NowMilliseconds(), size, facts,
                                             unfinishedWrites, writtenFile, number);
    const auto headerBytes =
        std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    fs::path final;
    if (waiting) {
        // Made only now: nothing goes into the versions before every one read was trusted.
        MakePrivateFolders(unfinishedFolder());
        requireTrusted(unfinishedFolder());
        final = markOf(writtenFile);
        try {
            if (content != nullptr) {
                WriteNewFileDurably(final, headerBytes, *content);
            } else {
                duplicate = WritePieces(final, headerBytes, size, *read,
                                        newestComparable ? &*newestOpen : nullptr, newestHeader);
            }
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
    } else {
        // A name already taken, even by a file this program cannot read, is never written
        // over: the version takes the next number.
        for (int attempt = 1;; ++attempt) {
            final = mine / PathFromUtf8(VersionNumberText(number) + std::string(kVersionExtension));
            const fs::path temporary =
                mine / PathFromUtf8(PathToUtf8(final.filename()) + std::string(kTemporaryMark) +
                                    Hex(UniqueNumber(), 16));
            try {
                WriteFileDurably(temporary, final, headerBytes, *content, Replace::No);
                break;
            } catch (const std::system_error& failure) {
                if (failure.code() != std::errc::file_exists || attempt == 16 ||
                    number >= kMaxVersionNumber) {
                    throw;
                }
                ++number;
            }
        }
        versions.push_back({number, final});
    }
    // An unfinished version stands in for the equal one it was kept instead of.
    if (duplicate && !newestWaits) {
        fs::remove(newestFile, error);
        versions.erase(std::remove_if(versions.begin(), versions.end(),
                                      [&](const Numbered& v) { return v.file == newestFile; }),
                       versions.end());
    }
    prune(versions, others.size() + (waiting ? 1 : 0), header.size() + size, number, final);
    return number;
}

fs::path VersionStore::moveIn(const fs::path& mark, const fs::path& stateFolder,
                              std::uint64_t number) const {
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        if (number == 0 || number > kMaxVersionNumber) {
            const std::vector<Numbered> versions = scan(stateFolder);
            number = versions.empty() ? 1 : versions.back().number + 1;
        }
        const fs::path final =
            stateFolder / PathFromUtf8(VersionNumberText(number) + std::string(kVersionExtension));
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

void VersionStore::prune(const std::vector<Numbered>& versions, std::size_t waiting,
                         std::uint64_t addedBytes, std::uint64_t number,
                         const fs::path& spared) const noexcept {
    try {
        // This state: the newest perState_ stay, the waiting ones among them.
        std::size_t kept = waiting;
        std::uint64_t removedBytes = 0;
        std::error_code error;
        for (auto version = versions.rbegin(); version != versions.rend(); ++version) {
            if (version->file == spared) {
                ++kept;
                continue;
            }
            if (kept >= perState_) {
                if (!ReadHeader(version->file)) {
                    continue;  // not known to be a version: never dropped
                }
                const std::uintmax_t size = fs::file_size(version->file, error);
                if (fs::remove(version->file, error) && size != static_cast<std::uintmax_t>(-1)) {
                    removedBytes += size;
                }
            } else {
                ++kept;
            }
        }
        // All states: the total grows only by what a keep adds beyond what it takes away.
        // Where it took away a version of its own about as large (a header a few bytes
        // longer), the others are not looked at, but at every 16th version.
        if (removedBytes > 0 && addedBytes <= removedBytes + 4096 && number % 16 != 0) {
            return;
        }
        // The oldest go until the rest fit. Their times are the files' own, so that no
        // header needs reading.
        struct Entry {
            fs::path file;
            std::uint64_t size;
            std::int64_t written;
        };
        std::vector<Entry> entries;
        std::uint64_t total = 0;
        for (const auto& state : fs::directory_iterator(folder_, error)) {
            if (state.is_symlink(error) || !state.is_directory(error) ||
                state.path() == unfinishedFolder()) {
                continue;
            }
            for (const auto& file : fs::directory_iterator(state.path(), error)) {
                if (!NumberOfVersionFile(PathToUtf8(file.path().filename()))) {
                    continue;
                }
                std::uint64_t size = 0;
                std::int64_t written = 0;
                if (!SizeAndWriteTime(file, size, written)) {
                    continue;
                }
                total += size;
                entries.push_back({file.path(), size, written});
            }
        }
        if (total <= totalBytes_) {
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.written < b.written; });
        for (const Entry& entry : entries) {
            if (total <= totalBytes_) {
                break;
            }
            // A file not known to be a version is never dropped.
            if (entry.file != spared && ReadHeader(entry.file) && fs::remove(entry.file, error)) {
                total -= entry.size;
            }
        }
    } catch (...) {
        // Dropping old versions is tidying; a failure there leaves one too many.
    }
}

}  // namespace valdrake
