// Trust checks on POSIX systems: owners and permission bits, looked at without following
// links.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FaultSeams.h"
#include "TrustedFiles.h"
#include "Utf8Path.h"

namespace valdrake {

std::optional<std::string> WhyUntrusted(const std::filesystem::path& folder, bool alsoItsPlace) {
    const std::string name = PathToUtf8(folder);
    struct stat info {};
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
    // World write access is refused at once. Group write access alone is repaired: 0775 becomes
    // 0700, and only a failed chmod refuses the folder, while 0755 stays as it is. The checks
    // above come first, so chmod is reached only for a folder already found to be the user's own.
    if ((info.st_mode & S_IWOTH) != 0 ||
        ((info.st_mode & S_IWGRP) != 0 && ::chmod(folder.c_str(), 0700) != 0)) {
        return "other users may write in the folder " + name;
    }
    // Only the parent's world bits count: 0777 is refused, while 1777 passes, because the sticky
    // bit keeps others from renaming entries they do not own.
    struct stat place {};
    if (alsoItsPlace && ::stat(folder.parent_path().c_str(), &place) == 0 &&
        (place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
        return "other users may replace the folder " + name;
    }
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    if (const std::error_code refused = seams::RefusalOf(path)) {
        failure_ = refused;
        return;
    }
    // O_NOFOLLOW makes a link in the last part of the path fail with ELOOP; O_NONBLOCK lets a FIFO
    // open without a writer, so that the type check below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const std::string name = what + " " + PathToUtf8(path);
    if (fd < 0) {
        if (errno == ELOOP) {
            throw UntrustedPlace(name + " is a link");
        }
        if (errno != ENOENT) {
            failure_ = std::error_code(errno, std::generic_category());
        }
        return;
    }
    struct stat info {};
    const char* why = nullptr;
    // Asking the descriptor, not the path, judges the very file that is read later. A throwing
    // constructor runs no destructor, so each refusal closes the descriptor first.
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

std::size_t OwnFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    // Short reads are continued until the buffer is full or the file ends: 8 bytes asked at offset
    // 6 of a 10-byte file give 4, then 0, and 4 is returned.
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

}  // namespace valdrake
