// Durable small files on POSIX systems.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "DurableFile.h"

namespace valdrake {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

}  // namespace

// Tries the folder itself first and goes up only when its parent is missing: for a/b/c with only a
// there, the call for a/b/c calls itself for a/b, which is made at once, and then c is made.
void MakePrivateFolders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken away the owner's own rights.
        ::chmod(folder.c_str(), 0700);
        return;
    }
    if (errno == EEXIST) {
        return;
    }
    // Going up ends at a root or an empty path, which have no parent left to make; other errors,
    // such as no permission, are thrown as they are.
    if (errno != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder) {
        throw std::system_error(errno, std::generic_category());
    }
    MakePrivateFolders(folder.parent_path());
    // Another program may have made the folder since the first try, so finding it there now is no
    // failure.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category());
    }
    ::chmod(folder.c_str(), 0700);
}

std::optional<std::string> WhyUntrusted(const std::filesystem::path& folder, bool alsoItsPlace) {
    const std::string name = PathToUtf8(folder);
    struct stat info {};
    // lstat looks at the name itself; stat would follow a link and describe its target, and the
    // link test below could never be true.
    if (::lstat(folder.c_str(), &info) != 0) {
        return std::nullopt;  // not there: nothing in it to trust
    }
    if (S_ISLNK(info.st_mode)) {
        return "the folder " + name + " is a link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return name + " is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return "the folder " + name + " belongs to another user";
    }
    // Writable by all is refused with the mode untouched; writable by the group only is closed to
    // 0700 and refused only if that fails. So 0777 is refused, while 0775 becomes 0700 and passes.
    if ((info.st_mode & S_IWOTH) != 0 ||
        ((info.st_mode & S_IWGRP) != 0 && ::chmod(folder.c_str(), 0700) != 0)) {
        return "other users may write in the folder " + name;
    }
    struct stat place {};
    // The sticky bit lets only owners rename entries: a parent of mode 1777, as /tmp usually has,
    // passes, and one of 0777 does not.
    if (alsoItsPlace && ::stat(folder.parent_path().c_str(), &place) == 0 &&
        (place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
        return "other users may replace the folder " + name;
    }
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK lets a FIFO open at once, to be
    // turned away below as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const std::string name = what + " " + PathToUtf8(path);
    if (fd < 0) {
        if (errno == ELOOP) {
            throw UntrustedPlace(name + " is a link");
        }
        return;
    }
    struct stat info {};
    const char* why = nullptr;
    // The checks ask the open descriptor, not the path, so they hold for the very file that readAt
    // reads, even if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = " is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        why = " belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        throw UntrustedPlace("other users may write " + name);
    }
    if (why != nullptr) {
        ::close(fd);
        throw UntrustedPlace(name + why);
    }
    // Set only once every check has passed. A constructor that throws gets no destructor call,
    // which is why the refusals above close `fd` themselves.
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

OwnFile::~OwnFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OwnFile::isOpen() const {
    return fd_ >= 0;
}

// pread may give less than asked, so this goes on until the buffer is full or nothing more comes:
// 16 bytes asked at offset 90 of a 100-byte file give 10, then 0, and 10 is returned.
std::size_t OwnFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t read = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                     static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    return done;
}

std::error_code WriteAndFlush(NativeFile out, const Pieces& next) {
    for (std::span<const std::uint8_t> bytes = next(); !bytes.empty(); bytes = next()) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(out, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // A write that takes nothing sets no errno, so it is reported as a full disk; going on
            // instead could loop forever.
            if (written <= 0) {
                return written < 0 ? LastError()
                                   : std::make_error_code(std::errc::no_space_on_device);
            }
            // Keeps what the system has not taken yet: of 10 bytes with 4 written, the last 6 go
            // to the next call.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    if (::fsync(out) != 0) {
        return LastError();
    }
    return {};
}

void WriteNewFile(const std::filesystem::path& path, const Pieces& next) {
    // O_EXCL fails when the name is taken, and that throws before the clean-up code below, so a
    // file that was already there is never removed.
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        throw std::system_error(LastError());
    }
    std::error_code error;
    try {
        error = WriteAndFlush(out, next);
    } catch (...) {
        ::close(out);
        ::unlink(path.c_str());
        throw;
    }
    ::close(out);
    if (error) {
        ::unlink(path.c_str());
        throw std::system_error(error);
    }
}

void FlushFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent path, which open would refuse; its folder is the
    // current one.
    const int folder =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
    error.clear();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These errors mean that the system or file system lacks this kind of rename, so the link
    // below is tried. Others, such as EEXIST for a taken name, are the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = LastError();
        return false;
    }
#endif
    // A file system that cannot rename without replacing: a second name, which is never
    // made over an existing one, then the first taken away.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = LastError();
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

void RemoveFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

FolderLock::FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
    const int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // A blocking flock could wait past `patience`, so the lock is tried without waiting, about
    // every 2 ms. The deadline is looked at after a try, so even a patience of 0 gets one.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        // Saved at once, since close may change errno before it is thrown.
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw std::system_error(error, std::generic_category());
        }
        ::usleep(2000);
    }
}

FolderLock::~FolderLock() {
    ::close(fd_);  // lets go of the lock
}

}  // namespace valdrake
