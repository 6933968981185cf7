#pragma once

// The one place where the platforms differ: opening a save-state file so that no
// other program can open it at the same time, and moving bytes at absolute positions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

    // The whole file; throws StateError(ReadFailed) when it cannot be read whole.
    std::vector<std::uint8_t> readAll();

    // Puts `bytes` in place of the file's content without ever leaving a half-written
    // file: they go to a new file in the same folder, which is flushed to disk and then
    // renamed over the original, keeping its permissions. On POSIX systems the lock is
    // held throughout; Windows cannot rename over a file that is held open, so there the
    // file is let go just before the rename. On failure the original is untouched and
    // StateError(WriteFailed) is thrown. Afterwards this object holds nothing.
    void replaceContents(std::span<const std::uint8_t> bytes);

  private:
    void release();

    std::string path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
};

}  // namespace valdrake
