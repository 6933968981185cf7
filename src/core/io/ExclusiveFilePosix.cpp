// The exclusive file on POSIX systems: an exclusive flock taken right after the open, and
// a replacement that never renames over a state another program put at the path.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "DurableWrite.h"
#include "ExclusiveFile.h"
#include "ExclusiveFileErrors.h"
#include "FaultSeams.h"
#include "StateError.h"
#include "SystemError.h"
#include "TemporaryFiles.h"
#include "UninterruptibleSection.h"

namespace valdrake {

namespace {

// How often an open is tried again when another writer keeps renaming new files over
// the path between our open and our lock.
constexpr int kOpenAttempts = 8;

std::string ReasonFor(int error) {
    return ReasonOf({error, std::generic_category()}, ReasonSubject::NamedFile);
}

// Repeats a read or write until `length` bytes are moved, the call moves nothing or it
// fails (other than by being interrupted). Returns how many bytes were moved; on a
// failure `error` holds errno.
template <typename Step>
std::size_t TransferAll(std::size_t length, int& error, Step step) {
    std::size_t done = 0;
    error = 0;
    while (done < length) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::uint64_t IdentityOf(const struct stat& info) {
    return static_cast<std::uint64_t>(info.st_ino) ^
           (static_cast<std::uint64_t>(info.st_dev) << 32);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Exchange { Done, Unsupported, Failed };

// Swaps what the two names in one folder refer to, in one step. Unsupported where the
// system or the file system cannot; the caller then renames instead.
Exchange ExchangeNames(const std::string& first, const std::string& second) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
        return Exchange::Done;
    }
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Exchange::Unsupported
                                                                     : Exchange::Failed;
#else
    (void)first;
    (void)second;
    return Exchange::Unsupported;
#endif
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open; it has no
    // effect on the regular files that are accepted below.
    const int access = mode == Mode::Read ? O_RDONLY : mode == Mode::Write ? O_WRONLY : O_RDWR;
    const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 1;; ++attempt) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            ThrowCannotOpen(path, ReasonFor(errno));
        }
        seams::Reach(seams::Point::AfterOpen);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            ThrowCannotOpen(path, ReasonFor(error));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            ThrowCannotOpen(path, ReasonFor(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            ThrowCannotOpen(
                path, S_ISDIR(opened.st_mode) ? "it is a folder" : "it is not a regular file");
        }
        // The lock is on what was opened. If another writer renamed a new file over the
        // path in between, the lock guards an old file nobody will read again: a change
        // made there would be lost, so start over. A reader may go on: what it reads is
        // whole, and what the path named when it looked.
        struct stat named {};
        if (mode == Mode::Read || (::stat(path.c_str(), &named) == 0 && SameFile(named, opened))) {
            fd_ = fd;
            stamp_.size = static_cast<std::uint64_t>(opened.st_size);
            stamp_.modified = static_cast<std::int64_t>(opened.st_mtim.tv_sec) * 1'000'000'000 +
                              opened.st_mtim.tv_nsec;
            stamp_.identity = IdentityOf(opened);
            return;
        }
        ::close(fd);
        if (attempt == kOpenAttempts) {
            ThrowCannotOpen(path, "another program keeps replacing it");
        }
    }
}

void ExclusiveFile::release() {
    // Closing the descriptor also releases the lock and any lease.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        leased_ = false;
    }
}

bool ExclusiveFile::isOpen() const {
    return fd_ >= 0;
}

bool ExclusiveFile::flush() {
    if (::fsync(fd_) != 0) {
        lastReason_ = ReasonFor(errno);
        return false;
    }
    return true;
}

bool ExclusiveFile::takeWriteLease() {
#if defined(F_SETLEASE) && defined(F_SETSIG)
    // The kernel tells a lease holder by a signal that another program wants in. SIGURG
    // is ignored unless a program asks for it; SIGIO, the default, would end the
    // program. Nothing needs to answer: the lease is let go as soon as the bytes are in,
    // and the other program's open or truncate then goes ahead.
    if (::fcntl(fd_, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
            leased_ = true;
            return true;
        }
        if (errno == EAGAIN) {
            ThrowCannotOpen(path_, kHeldByAnother);
        }
    }
#endif
    return false;
}

void ExclusiveFile::dropWriteLease() {
#if defined(F_SETLEASE)
    if (leased_) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        leased_ = false;
    }
#endif
}

namespace {

constexpr const char* kNoteName = "user.valdrake-hacker.save";

}  // namespace

bool ExclusiveFile::setNote(const std::string& text) {
    return ::fsetxattr(fd_, kNoteName, text.data(), text.size(), 0) == 0;
}

std::optional<std::string> ExclusiveFile::note() {
    std::string text(256, '\0');
    const ssize_t length = ::fgetxattr(fd_, kNoteName, text.data(), text.size());
    if (length < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void ExclusiveFile::clearNote() {
    ::fremovexattr(fd_, kNoteName);
}

std::optional<std::uint64_t> IdentityAt(const std::string& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return std::nullopt;
    }
    return IdentityOf(named);
}

std::optional<std::uint64_t> ExclusiveFile::identityNamedByPath() const {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        return std::nullopt;
    }
    return IdentityOf(named);
}

bool ExclusiveFile::stillNamedByPath() const {
    struct stat opened {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           SameFile(opened, named);
}

std::uint64_t ExclusiveFile::currentSize() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    // Replace what a link points to, not the link.
    char* resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) {
        ThrowCannotReplace(path_, "its folder cannot be found", ReasonFor(errno));
    }
    const std::string target = resolved;
    std::free(resolved);
    const std::string folder = FolderOf(target);
    const std::string base = BaseName(target);

    struct stat original {};
    if (::fstat(fd_, &original) != 0) {
        ThrowCannotReplace(path_, "its permissions cannot be read", ReasonFor(errno));
    }

    UninterruptibleSection uninterruptible;
    RemoveStaleTemporaries(folder, base);

    std::string temporary;
    std::error_code makeError;
    const std::optional<NativeFile> made = MakeTemporaryBeside(folder, base, temporary, makeError);
    if (!made) {
        ThrowCannotReplace(
            path_, "a new file cannot be made beside it",
            makeError ? ReasonOf(makeError, ReasonSubject::NamedFile) : std::string());
    }
    const int out = *made;
    auto fail = [&](const std::string& why, int error) {
        ::unlink(temporary.c_str());
        ::close(out);
        ThrowCannotReplace(path_, why, error != 0 ? ReasonFor(error) : std::string());
    };
    // The replacement must belong to whom the state belongs; where we may not give it
    // away, the state is left as it is rather than changing hands.
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(out, original.st_uid, original.st_gid) != 0) {
        fail("its owner and group cannot be kept", errno);
    }
    if (::fchmod(out, original.st_mode & 07777) != 0) {
        fail("its permissions cannot be kept", errno);
    }
    if (const std::error_code error = WriteAndFlush(out, bytes)) {
        fail(kContentNotWritten, error.value());
    }
    seams::Reach(seams::Point::BeforeReplace);
    // A program that ignores our lock may have put another state in place meanwhile;
    // that one is not ours to overwrite with an edit of what it replaced.
    if (!stillNamedByPath()) {
        fail("another program replaced it while it was being edited", 0);
    }
    seams::Reach(seams::Point::BeforeRename);
    // Another program may still rename its state over the path between that check and
    // ours. Exchanging the names instead of renaming over one lets nothing be lost: what
    // comes out under the new file's name must be the state we locked, or it goes back.
    switch (ExchangeNames(temporary, target)) {
        case Exchange::Done: {
            struct stat locked {};
            struct stat displaced {};
            if (::fstat(fd_, &locked) == 0 && ::lstat(temporary.c_str(), &displaced) == 0 &&
                SameFile(locked, displaced)) {
                ::unlink(temporary.c_str());
                break;
            }
            // Another program's state: back to the path, untouched, and ours under the
            // new file's name again, for `fail` to remove. Should the swap back fail,
            // its state still goes back over ours.
            if (ExchangeNames(temporary, target) != Exchange::Done &&
                ::rename(temporary.c_str(), target.c_str()) != 0) {
                ::close(out);
                ThrowCannotReplace(path_,
                                   "another program replaced it while it was being edited, and "
                                   "its file could not be put back; it is now " +
                                       temporary);
            }
            fail("another program replaced it while it was being edited", 0);
            break;
        }
        case Exchange::Unsupported: {
            // The file system cannot exchange: the check above is the last word.
            std::error_code error;
            if (!RenameReplacing(temporary, target, error)) {
                fail("it cannot be replaced", error.value());
            }
            break;
        }
        case Exchange::Failed:
            fail("it cannot be replaced", errno);
    }
    // Make the rename itself durable.
    FlushFolderOf(target);
    ::close(out);
    release();
}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    int error = 0;
    const std::size_t done = TransferAll(buffer.size(), error, [&](std::size_t at) {
        return ::pread(fd_, buffer.data() + at, buffer.size() - at,
                       static_cast<off_t>(offset + at));
    });
    if (done < buffer.size()) {
        lastReason_ = error != 0 ? ReasonFor(error) : "it ends before that position";
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    int error = 0;
    const std::size_t done = TransferAll(bytes.size(), error, [&](std::size_t at) {
        return ::pwrite(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(offset + at));
    });
    if (done < bytes.size()) {
        lastReason_ = error != 0 ? ReasonFor(error) : "nothing more could be written";
    }
    return done;
}

}  // namespace valdrake
