#pragma once

// An exclusive lock of a folder (the folder of one state's versions), held while the
// object lives, so that programs that take it one after another never interleave their
// changes to what is in it. The platforms' halves are FolderLockPosix.cpp and
// FolderLockWindows.cpp.

#include <chrono>
#include <filesystem>

namespace valdrake {

// Waits up to `patience` for another holder; throws std::system_error when the lock
// cannot be had. On Windows it takes nothing: what it guards against cannot happen there
// (see FolderLockWindows.cpp).
class FolderLock {
  public:
    FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace valdrake
