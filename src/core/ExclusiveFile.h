#pragma once

// The one place where the platforms differ: opening a save-state file so that no
// other program can open it at the same time, and moving bytes at absolute positions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace valdrake {

class ExclusiveFile {
  public:
    enum class Mode { Read, Write };

    // Opens an existing regular file; never creates or truncates one. On Windows the
    // file is opened with no sharing; on POSIX systems a non-blocking exclusive flock is
    // taken right after opening. Every failure, including "already locked" and "not a
    // regular file", throws StateError(CannotOpen) with "Cannot open file <path>".
    ExclusiveFile(const std::string& path, Mode mode);
    ~ExclusiveFile();

    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    std::uint64_t size() const { return size_; }

    // Transfer up to buffer.size() bytes at `offset`; return how many were moved.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    std::size_t writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
};

}  // namespace valdrake
