#pragma once

// The versions of each state: before a write changes a state's bytes, its content is kept
// here, so that nothing the user (or a script) does is beyond undo. Each state has a
// folder of its own, named by its file name and a tag of its full path, so that two states
// of one name in different folders never mix; each version is one file there: a short
// text header (the state's path, when it was kept, its format and the four values) and
// then the state's exact bytes. The newest kVersionsPerState of each state and
// kVersionsTotalBytes in all are kept; the oldest go first.
//
// A version kept before an in-place write (a ZSNES save) waits in the folder "unfinished"
// until the write is done: one found there at the next operation on its state means a
// save was stopped part way, and the header lists the bytes that save was writing.
//
// Nothing another user could steer is read or written: every folder made here is the
// user's own (0700), and a folder or version file that is a link, another user's, or
// open to other users' writes (or a versions folder other users may replace) makes
// list, unfinished and keep throw UntrustedPlace (DurableFile.h) saying which and why.
// Version files are opened without waiting and read only when regular; every length is
// checked before a byte of the state is read, and no version is larger than the
// largest state that is read (kMaxStateSize).
//
// The caller holds the state's lock throughout, so that no two programs keep versions of
// one state at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DurableFile.h"
#include "PlayerValues.h"

namespace valdrake {

inline constexpr std::size_t kVersionsPerState = 20;
inline constexpr std::uint64_t kVersionsTotalBytes = 256ull * 1024 * 1024;

// One byte an in-place write stores.
struct ByteWrite {
    std::uint64_t offset = 0;
    std::uint8_t value = 0;
    friend bool operator==(const ByteWrite&, const ByteWrite&) = default;
};

// What a version records about the content it holds.
struct VersionFacts {
    std::string format;                  // the format's short name; empty if not recognised
    std::optional<PlayerValues> values;  // none where they could not be read
};

struct KeptVersion {
    std::uint64_t number = 0;  // 1 for a state's first version, and upwards
    std::int64_t keptAt = 0;   // milliseconds since 1970-01-01 UTC
    std::uint64_t size = 0;    // of the state's bytes
    std::string statePath;     // the state's full path as it was kept
    VersionFacts facts;
    // Kept before an in-place write that has not been seen to finish: the bytes it wrote,
    // and the identity of the file it wrote them into (0 where not recorded): another
    // program may have put a new file at the state's path since.
    std::vector<ByteWrite> unfinishedWrites;
    std::uint64_t writtenFile = 0;
    bool unfinished = false;
    std::filesystem::path file;
};

// When a version was kept, as local time ("2026-12-15 20:41:14") and as UTC in ISO 8601
// ("2026-12-15T20:41:14.123Z").
std::string LocalTimeText(std::int64_t keptAt);
std::string UtcTimeText(std::int64_t keptAt);

class VersionStore {
  public:
    // The folder the versions live in: $XDG_STATE_HOME/valdrake-hacker (by default
    // ~/.local/state/valdrake-hacker) on Linux, %LOCALAPPDATA%\Valdrake Hacker on
    // Windows. Throws std::runtime_error when the system names no such place.
    static std::filesystem::path DefaultFolder();

    explicit VersionStore(std::filesystem::path folder, std::size_t perState = kVersionsPerState,
                          std::uint64_t totalBytes = kVersionsTotalBytes);

    // The full path versions of `statePath` are filed under: absolute, links resolved.
    static std::string FullPathOf(const std::string& statePath);
    // The folder of one state's versions (not created).
    std::filesystem::path folderOf(const std::string& fullPath) const;

    // The versions of a state, newest first. Versions whose header cannot be read are left
    // out (and their numbers never taken again).
    std::vector<KeptVersion> list(const std::string& fullPath) const;
    // A version's state bytes; throws std::runtime_error when the file no longer holds
    // all of them.
    std::vector<std::uint8_t> contentOf(const KeptVersion& version) const;

    // Keeps `content` as the state's newest version, written whole and flushed before this
    // returns, and returns its number. Content equal to the newest version is not kept
    // twice: that version's number is returned. With `unfinishedWrites`, the version waits
    // in "unfinished" until finish(). Drops the versions beyond the limits afterwards.
    // Throws std::system_error (the system's reason) or std::runtime_error when it cannot.
    std::uint64_t keep(const std::string& fullPath, std::span<const std::uint8_t> content,
                       const VersionFacts& facts, std::span<const ByteWrite> unfinishedWrites = {},
                       std::uint64_t writtenFile = 0);

    // The in-place write the version was kept for is done (or undone): the version joins
    // the others. Quiet on failure; the next operation finds it again.
    void finish(const std::string& fullPath, std::uint64_t number) noexcept;

    // Whether any state has an unfinished version: a cheap look before the closer one.
    bool anyUnfinished() const;
    // The same look, leaving everything here as it is: for a write that keeps no version.
    bool anyUnfinishedLookingOnly() const;
    // The unfinished versions of one state.
    std::vector<KeptVersion> unfinished(const std::string& fullPath) const;

    // Removes what writes of versions of this state left when they were stopped part way.
    void removeLeftovers(const std::string& fullPath) const noexcept;

  private:
    std::filesystem::path unfinishedFolder() const;
    // Throws UntrustedPlace unless the versions' folder (and the place it is in) and
    // `folder` in it can be trusted.
    void requireTrusted(const std::filesystem::path& folder) const;
    // The highest number any file of this state's versions is named with, 0 for none.
    std::uint64_t highestNumberTaken(const std::string& fullPath) const;
    // The lock that one state's versions are kept, finished and cleaned up under.
    static FolderLock lockOf(const std::filesystem::path& stateFolder);
    void removeLeftoversHoldingLock(const std::string& fullPath) const noexcept;
    void prune(const std::string& fullPath, const std::filesystem::path& spared) const noexcept;

    std::filesystem::path folder_;
    std::size_t perState_;
    std::uint64_t totalBytes_;
    mutable bool placeTrusted_ = false;
};

}  // namespace valdrake
