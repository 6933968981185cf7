#include <sys/stat.h>

#include "FileSizeAndTime.h"

namespace valdrake {

bool SizeAndWriteTime(const std::filesystem::directory_entry& file, std::uint64_t& size,
                      std::int64_t& written) {
    // One stat for both: the listing carries neither.
    struct stat info {};
    if (::stat(file.path().c_str(), &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    written = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return true;
}

}  // namespace valdrake
