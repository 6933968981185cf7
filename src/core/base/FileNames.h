#pragma once

// The parts of a path that messages and file names are made of, with either kind of
// separator, as Windows and POSIX paths both reach the core.

#include <string>

namespace valdrake {

// The last component of a path: "odd.mc0" of "states/odd.mc0" and of "states\odd.mc0".
inline std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path with its separator: "states/" of "states/odd.mc0", "" of
// "odd.mc0".
inline std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace valdrake
