// The folder lock on POSIX systems: flock on the folder itself.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "FolderLock.h"

namespace valdrake {

// The lock belongs to this open descriptor, so a second FolderLock in the same process waits too.
FolderLock::FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
    const int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        // Saved before close, which may change errno.
        const int error = errno;
        // The deadline is checked after an attempt, so zero patience still tries once. Only a held
        // lock or an interrupting signal is worth another try.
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
