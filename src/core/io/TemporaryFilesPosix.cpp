// New files beside a state on POSIX systems: a save that is still running holds a lock on
// its new file, so a file whose lock can be taken is stale.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "FaultSeams.h"
#include "TemporaryFiles.h"

namespace valdrake {

namespace {

// How often a replacement makes its new file again when another save's sweep of
// leftovers keeps taking it.
constexpr int kNewFileAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<NativeFile> MakeTemporaryBeside(const std::string& folder,
                                              const std::string& baseName, std::string& name,
                                              std::error_code& error) {
    const std::string prefix = folder + TemporaryPrefix(baseName);
    error.clear();
    // Two saves run at once under one name when another program put a new state at the
    // path while one of them held the old state: the other's sweep of leftovers can take
    // the file between its making and its lock.
    for (int attempt = 1; attempt <= kNewFileAttempts; ++attempt) {
        name = prefix + "XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            error = {errno, std::generic_category()};
            return std::nullopt;
        }
        seams::Reach(seams::Point::TemporaryMade);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK) {
            error = {errno, std::generic_category()};
            ::unlink(name.c_str());
            ::close(fd);
            return std::nullopt;
        }
        // Locked by us and still under its name: ours. Locked by a sweep, it is about to
        // be removed; unnamed, it was.
        struct stat opened {};
        struct stat named {};
        if (locked && ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 &&
            SameFile(opened, named)) {
            return fd;
        }
        ::close(fd);
    }
    return std::nullopt;
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& baseName) {
    const std::string prefix = TemporaryPrefix(baseName);
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return;
    }
    const int folderFd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryOf(name, prefix, baseName)) {
            continue;
        }
        const int fd = ::openat(folderFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(directory);
}

}  // namespace valdrake
