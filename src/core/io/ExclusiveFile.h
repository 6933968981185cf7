#pragma once

// A save-state file opened so that no other program can open it at the same time:
// moving bytes at absolute positions, and putting new content in place of the state
// without ever leaving half of it on disk. The platforms' halves are
// ExclusiveFilePosix.cpp and ExclusiveFileWindows.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a caller of a replacement uses too: the names of its new files, and the section
// that holds back the signals that end a program.
#include "TemporaryFiles.h"
#include "UninterruptibleSection.h"

namespace valdrake {

// What the lock saw of a file when it was opened: its length, when it was last written
// (in the system's own units, for comparing only) and which file it is (device and
// inode; on Windows volume and file index).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t identity = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class ExclusiveFile {
  public:
    // ReadWrite is what an edit opens: the write permission on the file itself is
    // proven before anything is read, whether the new bytes then go in place or into a
    // replacement.
    enum class Mode { Read, Write, ReadWrite };

    // Opens an existing regular file; never creates or truncates one. On Windows the
    // file is opened with no sharing, so nobody can open, rename or delete it while we
    // hold it. On POSIX systems a non-blocking exclusive flock is taken right after
    // opening; when opened to write, the path is then checked to still name the locked
    // file (another writer may have renamed a new file over it in between), and if it
    // does not, the open is tried again a few times. Every failure throws StateError(CannotOpen)
    // with "Cannot open file <path>" and the reason ("another program has it open", "no such file",
    // "permission denied", "it is a folder", ...).
    ExclusiveFile(const std::string& path, Mode mode);
    ~ExclusiveFile();

    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    const std::string& path() const { return path_; }
    // Whether the file is still held: false once replaceContents has put new content in
    // its place.
    bool isOpen() const;

    // Whether the path still names the file that is open. On POSIX systems another
    // program that ignores our lock may have renamed a file over it meanwhile; on
    // Windows nobody can while we hold it.
    bool stillNamedByPath() const;
    // The identity (as the stamp has it) of the file the path names now, or nothing when
    // it names none. The open file's own while it is still named by the path.
    std::optional<std::uint64_t> identityNamedByPath() const;

    // The length when the file was opened and locked.
    std::uint64_t size() const { return stamp_.size; }
    // Length, time and identity when the file was opened and locked.
    const FileStamp& stamp() const { return stamp_; }
    // The length now, asked of the open file.
    std::uint64_t currentSize();

    // Transfer up to buffer.size() bytes at `offset`; return how many were moved. When
    // fewer were moved, lastReason() says why.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    std::size_t writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    const std::string& lastReason() const { return lastReason_; }
    // Puts what was written on the disk; false (with lastReason()) when it cannot.
    bool flush();

    // The whole file; throws StateError(ReadFailed) when it cannot be read whole.
    std::vector<std::uint8_t> readAll();

    // Puts `bytes` in place of the file's content without ever leaving a half-written
    // file: they go to a new file in the same folder (named ".valdrake-<tag>-<unique>",
    // which fits beside any name the folder can hold, and locked while it is written),
    // which is flushed to disk and then put in the original's place, keeping its
    // permissions, and its owner and group or else failing before anything is written.
    // Where the file system can, the two names are exchanged in one step and the file
    // that comes out must be the locked one, else it goes back and the save fails; a
    // state another program renames over the path is never replaced.
    // Leftovers of earlier runs that were killed are removed first. The signals that
    // end a program wait until the rename is done. On POSIX systems the lock is held
    // throughout; Windows cannot rename over a file that is held open, so there the
    // file is let go just before the rename. On failure the original is untouched and
    // StateError(WriteFailed) is thrown. Afterwards this object holds nothing.
    void replaceContents(std::span<const std::uint8_t> bytes);

    // For a write into the file itself: until dropWriteLease(), or until the file is let
    // go, no other program can open or truncate it (its open or truncate waits), so it
    // cannot be cut short between a length check and a write, which would lengthen it
    // with a gap of zeros. On Linux a write lease; on Windows the file is held so from
    // the open on. Returns false where the system or file system grants none (no
    // leases there, or a file of another user); throws StateError(CannotOpen) "another
    // program has it open" when another program has the file open.
    bool takeWriteLease();
    void dropWriteLease();

    // A short note carried by the file itself (on Linux an extended attribute in the user
    // namespace), seen through every path and by every user who may read the file: an
    // in-place save marks the file with it until its bytes are flushed. setNote returns
    // false where the file system keeps no such notes (or we may not write them); note()
    // gives nothing where there is none.
    bool setNote(const std::string& text);
    std::optional<std::string> note();
    void clearNote();

  private:
    void release();

    std::string path_;
    std::string lastReason_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
    bool leased_ = false;
#endif
    FileStamp stamp_;
};

// The stamp of the file `path` names, as a read open under its lock sees it; throws as
// that open does.
FileStamp StampOf(const std::string& path);

// The identity (as FileStamp has it) of the file `path` names now, or nothing where it
// names none.
std::optional<std::uint64_t> IdentityAt(const std::string& path);

}  // namespace valdrake
