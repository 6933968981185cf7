// The folder lock on Windows, which takes nothing.

#include "FolderLock.h"

namespace valdrake {

// Versions of one state are kept by programs that hold that state open, and on Windows
// nobody can open a state another program holds, nor put a new file at its path: the
// state's own lock already keeps them one after another.
FolderLock::FolderLock(const std::filesystem::path&, std::chrono::milliseconds) {}

FolderLock::~FolderLock() = default;

}  // namespace valdrake
