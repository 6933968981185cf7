#pragma once

// The versions of each state: before a write changes a state's bytes, its content is kept
// here, so that nothing the user (or a script) does is beyond undo. Each state has a
// folder of its own, named by its file name and a tag of its full path, so that two states
// of one name in different folders never mix; each version is one file there, as
// VersionFile.h writes and reads it: a short text header and then the state's exact bytes. The
// newest kVersionsPerState of each state and kVersionsTotalBytes in all are kept; the oldest go
// first (the rule: Retention.h).
//
// A version kept before an in-place write (a ZSNES save) waits in the folder "unfinished"
// until the write is done, named after the identity of the file written (device and
// inode), not its path: whichever path (a hard link, a path through a link) opens that
// file next finds it with one look. One found there means a save was stopped part way;
// its header lists the bytes that save was writing, and the path and number it was kept
// under. Reads only ever look there; nothing but a write or a repair under the file's
// lock adds or takes away anything.
//
// Version numbers go up to kMaxVersionNumber; a state whose newest version has reached it
// has its versions numbered again from 1, oldest first, so that they stay in order. No
// version file is ever written over: a name taken (even by a file this program cannot
// read) makes a version take the next number instead.
//
// Nothing another user could steer is read or written: every folder made here is the
// user's own (0700), and a folder or version file that is a link, another user's, or
// open to other users' writes (or a versions folder other users may replace) makes
// list, unfinished and keep throw UntrustedPlace (TrustedFiles.h) saying which and why.
// Version files are opened without waiting and read only when regular; every length is
// checked before a byte of the state is read, and no version is larger than the
// largest state that is read (kMaxStateSize).
//
// The caller holds the state's lock throughout, so that no two programs keep versions of
// one state at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FolderLock.h"
#include "Retention.h"
#include "TrustedFiles.h"
#include "VersionFile.h"
#include "VersionFileIo.h"

namespace valdrake {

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

    // The versions of a state, newest first. A version file that is there but cannot be
    // opened (another program holds it, no permission) is listed with its number, its file
    // and why (`unreadable`) only; versions whose header cannot be read are left out (and
    // their numbers never taken again).
    std::vector<KeptVersion> list(const std::string& fullPath) const;
    // A version's state bytes; throws std::runtime_error when the file no longer holds
    // all of them.
    std::vector<std::uint8_t> contentOf(const KeptVersion& version) const;

    // Keeps `content` as the state's newest version, written whole and flushed before this
    // returns, and returns its number. Content equal to the newest version is not kept
    // twice: that version's number is returned. With `unfinishedWrites`, the version waits
    // in "unfinished" for the file `writtenFile` (its identity, which must be given) until
    // finish(); while one waits for that file, no other is kept for it (a save stopped
    // part way must be judged first). Drops the versions beyond the limits afterwards.
    // Throws std::system_error (the system's reason) or std::runtime_error when it cannot.
    std::uint64_t keep(const std::string& fullPath, std::span<const std::uint8_t> content,
                       const VersionFacts& facts, std::span<const ByteWrite> unfinishedWrites = {},
                       std::uint64_t writtenFile = 0);

    // Fills `buffer` with the state's bytes from `offset` on; returns how many it gave.
    using PieceReader = valdrake::PieceReader;
    // As keep with `unfinishedWrites`, the state's `size` bytes asked of `read` in pieces,
    // each byte once and in order, and written straight into the waiting version: the
    // state is never held in memory whole. Fewer bytes than `size` fail it.
    std::uint64_t keepWaiting(const std::string& fullPath, std::uint64_t size,
                              const PieceReader& read, const VersionFacts& facts,
                              std::span<const ByteWrite> unfinishedWrites,
                              std::uint64_t writtenFile);

    // The in-place write into `writtenFile` that the version numbered `number` of the state
    // at `fullPath` was kept for is done (or undone): the version joins the others, under
    // that number where it is still free, else the next one. Quiet on failure; the next
    // operation on the file finds it again.
    void finish(const std::string& fullPath, std::uint64_t number,
                std::uint64_t writtenFile) noexcept;

    // Whether a version may wait for an in-place write into the file of this identity:
    // one look, cheap enough for every read of every state.
    bool mayHaveUnfinished(std::uint64_t writtenFile) const;
    // The identities of the files versions wait for, by one listing of "unfinished" (none
    // where there is no such folder). A waiting version named otherwise (kept by an earlier
    // release) gives 0: then any file may have one.
    std::vector<std::uint64_t> filesWaitedFor() const;
    // The version waiting for an in-place write into the file of this identity; call it
    // holding that file's lock. One that was never written whole (its save was killed
    // while keeping it, before the state's first byte changed) is removed: nothing then.
    std::optional<KeptVersion> unfinishedOf(std::uint64_t writtenFile) const;
    // The unfinished versions kept of one state (by the path they were kept under). One
    // never written whole (its save was killed while keeping it) is not among them; with
    // `removePartial` (the state's folder lock held, under which every one is written) it
    // is removed.
    std::vector<KeptVersion> unfinished(const std::string& fullPath,
                                        bool removePartial = false) const;

  private:
    std::filesystem::path unfinishedFolder() const;
    // Throws UntrustedPlace unless the versions' folder (and the place it is in) and
    // `folder` in it can be trusted.
    void requireTrusted(const std::filesystem::path& folder) const;
    std::filesystem::path markOf(std::uint64_t writtenFile) const;
    // The lock that one state's versions are kept, finished and cleaned up under.
    static FolderLock lockOf(const std::filesystem::path& stateFolder);
    // The numbered version files of one state's folder, oldest first; what stopped writes
    // left there is removed on the way (with the folder's lock held).
    struct Numbered {
        std::uint64_t number;
        std::filesystem::path file;
    };
    std::vector<Numbered> scan(const std::filesystem::path& stateFolder) const;
    // Numbers the state's versions from 1 again, oldest first (with the folder's lock held).
    std::vector<Numbered> renumber(const std::filesystem::path& stateFolder,
                                   const std::vector<Numbered>& versions) const;
    // The state's versions as a keep finds them, under the state folder's lock: the
    // finished ones, oldest first, and those still waiting for in-place saves.
    struct Gathered {
        std::vector<Numbered> finished;
        std::vector<KeptVersion> waiting;
    };
    // The newest of them, finished or waiting (number 0 and no file where there is none).
    struct Newest {
        std::uint64_t number = 0;
        std::filesystem::path file;
        bool waits = false;
    };
    // keep and keepWaiting: the state's bytes are `content`, or else asked of `read`.
    std::uint64_t keepFrom(const std::string& fullPath, std::uint64_t size,
                           const std::span<const std::uint8_t>* content, const PieceReader* read,
                           const VersionFacts& facts, std::span<const ByteWrite> unfinishedWrites,
                           std::uint64_t writtenFile);
    // Makes the versions' folder and the state's, each looked at before anything goes in.
    void prepare(const std::filesystem::path& stateFolder) const;
    // The state's versions; those that waited for a file no longer at its path join the
    // finished ones (with the state folder's lock held).
    Gathered gather(const std::string& fullPath, const std::filesystem::path& stateFolder) const;
    static Newest NewestOf(const Gathered& state);
    // The number after `newest`; the state's versions are numbered again from 1 first where
    // `newest` has reached the largest number.
    std::uint64_t numberAfter(const std::filesystem::path& stateFolder, Gathered& state,
                              std::uint64_t newest) const;
    // Writes the version waiting at `mark`; for content asked of `read`, returns whether it
    // equals the `newest` version's, which it is compared with as it is written.
    bool writeWaiting(const std::filesystem::path& mark, std::span<const std::uint8_t> header,
                      std::uint64_t size, const std::span<const std::uint8_t>* content,
                      const PieceReader* read, ComparedVersion* newest) const;
    // Writes a finished version under `number`, or the next free number where that name is
    // taken (then `number` is that one); returns its file.
    std::filesystem::path writeFinished(const std::filesystem::path& stateFolder,
                                        std::uint64_t& number, std::span<const std::uint8_t> header,
                                        std::span<const std::uint8_t> content) const;
    // Moves an unfinished version into the state's folder (with its lock held) under its
    // number, or the next free one when that is taken; returns where it went.
    std::filesystem::path moveIn(const std::filesystem::path& mark,
                                 const std::filesystem::path& stateFolder,
                                 std::uint64_t number) const;
    // Drops what the retention rule (Retention.h) says goes once a version is kept at
    // `spared`: `finished` are the state's finished versions, oldest first.
    void prune(const std::vector<Numbered>& finished, RetentionFacts facts,
               const std::filesystem::path& spared) const noexcept;
    // Lists every state's versions and drops the oldest until the total fits.
    void capTotal(RetentionFacts& facts, const std::filesystem::path& spared) const;

    std::filesystem::path folder_;
    RetentionLimits limits_;
    mutable bool placeTrusted_ = false;
};

}  // namespace valdrake
