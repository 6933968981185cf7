#pragma once

// Small files kept beside the states (the versions of each state): written whole or not
// at all, and on the disk before anything that relies on them happens. The steps of a
// durable write (write and flush, rename, flush the folder) are here once, for these
// files and for the replacement of a state (ExclusiveFile). The platforms' halves are
// DurableFilePosix.cpp and DurableFileWindows.cpp.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "SystemError.h"  // ReasonOf, for the failures thrown here

namespace valdrake {

// A path as the file system takes it, from UTF-8 (on Windows the narrow string would be
// taken in the local code page), and back.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The system's handle of an open file: a descriptor on POSIX systems, a HANDLE on
// Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The bytes of a file given piece by piece: each call returns the next piece (the same
// memory may serve each time), an empty one at the end. A piece source may throw.
using Pieces = std::function<std::span<const std::uint8_t>()>;

// Writes every piece `next` gives to `out`, however little each call of the system takes,
// then flushes the file to the disk. The system's error when it cannot.
std::error_code WriteAndFlush(NativeFile out, const Pieces& next);
// The same for `head` then `body`.
std::error_code WriteAndFlush(NativeFile out, std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> body = {});

// Writes every piece `next` gives into the new file `path` (failing with "file exists" when
// there is one, open to its owner only on POSIX systems) and flushes it. On failure the
// file is removed and std::system_error is thrown, carrying the system's error (or what
// the piece source threw).
void WriteNewFile(const std::filesystem::path& path, const Pieces& next);
// The same for `head` then `body`.
void WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> body);

// Flushes the folder that holds `path`, so that a name made or changed there is on the
// disk too (on Windows the renames are written through instead).
void FlushFolderOf(const std::filesystem::path& path);

// Renames `from` to `to` in one step, replacing a file already named `to`. False, with
// the system's error, when it cannot.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

// Removes the file `path`, if it can; for clearing up after a failure.
void RemoveFile(const std::filesystem::path& path);

// Whether a rename may put a file in place of one that already has the new name.
enum class Replace { Yes, No };

// The atomic replacement: writes `head` then `body` into a new file `temporary` (which
// must not exist), flushes it to the disk, renames it to `final` (replacing a file of that name,
// unless told not to: then a file there fails it with "file exists") and flushes the folder, so
// that after a power cut either the whole new file is there or none of it. On failure the temporary
// is removed and std::system_error is thrown, carrying the system's error; `final` is then as it
// was.
void WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& final,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      Replace replace = Replace::Yes);

// WriteNewFile, then the folder flushed. A failure part way leaves the file cut short
// (removed where it can be): the caller tells a whole one by its content.
void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body);

// As above, with the body given piece by piece: `next` returns the next piece (the same
// memory may serve each time), empty at the end; one that throws removes the file.
void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         const Pieces& next);

// Renames `from` to `to` in one step, but never over a file already named `to` (the
// error is then "file exists"). False, with the system's error, when it cannot.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error);

// An exclusive lock of the folder `folder`, held while the object lives, so that programs
// that take it one after another never interleave their changes to what is in it. Waits
// up to `patience` for another holder; throws std::system_error when it cannot be had.
// On Windows it takes nothing: what it guards against there cannot happen (see the .cpp).
class FolderLock {
  public:
    FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

// Makes `folder`, and every folder above it that is missing, each open to its owner only
// (0700) whatever the umask, as the XDG base directories ask. A folder already there is
// left as it is. Throws std::system_error.
void MakePrivateFolders(const std::filesystem::path& folder);

// A place that another user could steer: what() says which and why, in the words of a
// reason ("the folder F belongs to another user").
class UntrustedPlace : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Why `folder` cannot be trusted to hold what only this user may change: a link ("the
// folder F is a link"), not a folder ("F is not a folder"), another user's ("the folder F
// belongs to another user"), or one other users may write in ("other users may write in
// the folder F"); nothing when it can be trusted or is not there. A folder of the user's
// own that only its group may write in (as earlier releases made them under umask 002)
// is closed to the group instead. With `alsoItsPlace`, a folder that other users may
// rename away and replace (its parent written to by all, without the sticky bit) is
// refused too ("other users may replace the folder F"). Nothing on Windows, where the
// folder lies in the user's own %LOCALAPPDATA%.
std::optional<std::string> WhyUntrusted(const std::filesystem::path& folder,
                                        bool alsoItsPlace = false);

// A file of the user's own, open to read: never through a link, never waiting for a
// writer (a FIFO), and only a regular file that no other user may write. `what` names it
// in the reasons ("the version F"). Throws UntrustedPlace otherwise ("the version F is a
// link", "... is not a regular file", "... belongs to another user", "other users may
// write the version F"); isOpen() is false when there is no such file.
class OwnFile {
  public:
    OwnFile(const std::filesystem::path& path, const std::string& what);
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool isOpen() const;
    // Its length when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to buffer.size() bytes at `offset`; fewer only at its end or on a failure.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
};

// A number that differs between processes and calls, for temporary names.
std::uint64_t UniqueNumber();

}  // namespace valdrake
