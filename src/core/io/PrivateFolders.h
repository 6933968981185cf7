#pragma once

// The folders the program keeps its own files in (the versions of each state), made open
// to their owner only. The platforms' halves are PrivateFoldersPosix.cpp and
// PrivateFoldersWindows.cpp.

#include <filesystem>

namespace valdrake {

// Makes `folder`, and every folder above it that is missing, each open to its owner only
// (0700) whatever the umask, as the XDG base directories ask; on Windows, where the
// folders lie in the user's own %LOCALAPPDATA%, they inherit its rights. A folder already
// there is left as it is. Throws std::system_error.
void MakePrivateFolders(const std::filesystem::path& folder);

}  // namespace valdrake
