#pragma once

// A file met in a folder's listing, looked at once: its size and when it was last written.
// The platforms' halves are FileSizeAndTimePosix.cpp and FileSizeAndTimeWindows.cpp.

#include <cstdint>
#include <filesystem>

namespace valdrake {

// The size of `file` and when it was last written (in the system's own units, for
// ordering only); false where it cannot be looked at.
bool SizeAndWriteTime(const std::filesystem::directory_entry& file, std::uint64_t& size,
                      std::int64_t& written);

}  // namespace valdrake
