// Private folders on POSIX systems: made 0700 whatever the umask.

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "PrivateFolders.h"

namespace valdrake {

void MakePrivateFolders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken away the owner's own rights.
        ::chmod(folder.c_str(), 0700);
        return;
    }
    if (errno == EEXIST) {
        return;
    }
    if (errno != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder) {
        throw std::system_error(errno, std::generic_category());
    }
    MakePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category());
    }
    ::chmod(folder.c_str(), 0700);
}

}  // namespace valdrake
