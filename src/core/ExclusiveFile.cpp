/*
 * Holds one save-state file open exclusively and reads, writes or replaces it, with separate
 * Windows and POSIX implementations behind the same methods. The constructor opens and locks the
 * file, checks that it is an ordinary one and records its size, which readAll later relies on.
 * readAt and writeAt take absolute offsets, so calls do not depend on one another's position.
 * replaceContents writes a temporary file and renames it over the original, then leaves the object
 * without an open file, so it has to be the last operation. The destructor and replaceContents
 * share release, which may be called repeatedly.
 */
#include "ExclusiveFile.h"

#include "StateError.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace valdrake {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path) {
    throw StateError(StateErrorKind::CannotOpen, "Cannot open file " + path);
}

[[noreturn]] void ThrowCannotReplace(const std::string& path, const std::string& why) {
    throw StateError(StateErrorKind::WriteFailed, "Cannot write file " + path + ": " + why);
}

}  // namespace

std::vector<std::uint8_t> ExclusiveFile::readAll() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    // The size dates from opening the file, so a file that has since become shorter is reported as
    // an error instead of being padded with zeros. An empty file gives an empty vector.
    if (readAt(0, bytes) != bytes.size()) {
        throw StateError(StateErrorKind::ReadFailed, "Stream read error");
    }
    return bytes;
}

#ifdef _WIN32

namespace {

// Converts in two calls, the first to measure and the second to fill. Invalid UTF-8 gives an empty
// string, just as empty input does, and the constructor treats both as a file that cannot be
// opened.
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

bool SeekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    const std::wstring widePath = Utf8ToWide(path);
    if (widePath.empty()) {
        ThrowCannotOpen(path);
    }
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
    // Share mode 0: while we hold the file nobody else may open it, and we cannot open
    // it while the emulator or another program holds it.
    HANDLE handle = CreateFileW(widePath.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowCannotOpen(path);
    }
    LARGE_INTEGER size;
    // Consoles, pipes and other devices can be opened by name too, and are turned away here. The
    // handle is closed by hand because the destructor does not run when a constructor throws.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        ThrowCannotOpen(path);
    }
    handle_ = handle;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

ExclusiveFile::~ExclusiveFile() {
    release();
}

// Clearing the handle makes a second call harmless, as when the destructor runs after
// replaceContents.
void ExclusiveFile::release() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    const std::wstring target = Utf8ToWide(path_);
    const std::wstring temporary = target + L".valdrake-new";
    // CREATE_NEW fails if the name is already taken, so an existing file is never overwritten.
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        ThrowCannotReplace(path_, "a new file cannot be made beside it");
    }
    DWORD written = 0;
    // The flush comes before the rename, so that the original is not replaced by content that has
    // yet to reach the disk.
    const bool ok =
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(out);
    // Closed before either the delete or the rename, because the file was opened without sharing
    // and its own handle would block both.
    CloseHandle(out);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, "the new content cannot be written");
    }
    // From here on the object holds no file, even if the rename fails.
    release();
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, "it cannot be replaced");
    }
}

// Returns 0 both at the end of the file and on failure, so callers have to compare the count with
// what they asked for.
std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !ReadFile(static_cast<HANDLE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()),
                  &done, nullptr)) {
        return 0;
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &done, nullptr)) {
        return 0;
    }
    return done;
}

#else  // POSIX

namespace {

// Repeats a read or write until `length` bytes are moved, the call moves nothing or it
// fails (other than by being interrupted). Returns how many bytes were moved.
template <typename Step>
std::size_t TransferAll(std::size_t length, Step step) {
    std::size_t done = 0;
    while (done < length) {
        // `step` gets the number of bytes already moved and continues from there. If 100 bytes are
        // wanted and the first call moves 60, the second is asked for 40 at offset + 60. A result
        // of 0, as at the end of a file, ends the loop.
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open; it has no
    // effect on the regular files that are accepted below.
    const int flags =
        (mode == Mode::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do {
        // A signal can interrupt the open before it has done anything, so it is tried again.
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowCannotOpen(path);
    }
    struct stat info {};
    // The lock is tried last, once the file is known to be a regular one. LOCK_NB makes a file
    // locked elsewhere fail at once instead of waiting.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ThrowCannotOpen(path);
    }
    // Stored only after the checks have passed; the failure path above closes the descriptor
    // itself.
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

ExclusiveFile::~ExclusiveFile() {
    release();
}

void ExclusiveFile::release() {
    // Closing the descriptor also releases the lock.
    if (fd_ >= 0) {
        ::close(fd_);
        // The system may reuse the number at once, so closing it a second time could close an
        // unrelated file.
        fd_ = -1;
    }
}

namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    return TransferAll(bytes.size(), [&](std::size_t done) {
               return ::write(fd, bytes.data() + done, bytes.size() - done);
           }) == bytes.size();
}

}  // namespace

void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    // Replace what a link points to, not the link.
    char* resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) {
        ThrowCannotReplace(path_, "its folder cannot be found");
    }
    const std::string target = resolved;
    std::free(resolved);

    struct stat original {};
    // Asks the open descriptor, not the path, so the owner and mode are those of the file that was
    // locked.
    if (::fstat(fd_, &original) != 0) {
        ThrowCannotReplace(path_, "its permissions cannot be read");
    }
    // Lies in the target's own folder because rename cannot cross file systems. mkstemp writes the
    // chosen name over the X's, so the string must stay modifiable.
    std::string temporary = target + ".valdrake-XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0) {
        ThrowCannotReplace(path_, "a new file cannot be made beside it");
    }
    // The owner is kept where we may set it (as root); the permissions always.
    if (::fchown(out, original.st_uid, original.st_gid) != 0) {
        // Not the owner's to give away: the new file stays ours, as any editor's would.
    }
    // mkstemp creates the file for its owner alone, so the mode has to be set. This follows
    // fchown, which can clear the set-user-ID and set-group-ID bits. The mask drops the file type:
    // 0100644 becomes 0644.
    const bool written =
        ::fchmod(out, original.st_mode & 07777) == 0 && WriteAll(out, bytes) && ::fsync(out) == 0;
    // close stands first so that it runs even after a failed write; it can itself report a late
    // write error.
    if (::close(out) != 0 || !written) {
        ::unlink(temporary.c_str());
        ThrowCannotReplace(path_, "the new content cannot be written");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ThrowCannotReplace(path_, "it cannot be replaced");
    }
    // Make the rename itself durable.
    const std::string folder = target.substr(0, target.find_last_of('/') + 1);
    // The path up to its last slash: "/saves/a.st" gives "/saves/". Failing to open or flush the
    // folder is not an error, since the new content is already in place.
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    // The lock is kept until the rename is done.
    release();
}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    // pread takes the offset with the call and leaves the descriptor's own position alone, so no
    // seek is needed. pwrite below does the same.
    return TransferAll(buffer.size(), [&](std::size_t done) {
        return ::pread(fd_, buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(offset + done));
    });
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return TransferAll(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + done));
    });
}

#endif

}  // namespace valdrake
