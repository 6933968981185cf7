/*
 * Reads size and write time through the directory entry, reporting failure of either as false;
 * size may already be set by then.
 */
#include "FileSizeAndTime.h"

namespace valdrake {

bool SizeAndWriteTime(const std::filesystem::directory_entry& file, std::uint64_t& size,
                      std::int64_t& written) {
    // Both come with the listing there.
    std::error_code error;
    size = file.file_size(error);
    if (error) {
        return false;
    }
    written = static_cast<std::int64_t>(file.last_write_time(error).time_since_epoch().count());
    return !error;
}

}  // namespace valdrake
