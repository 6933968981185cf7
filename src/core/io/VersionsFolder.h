#pragma once

// Where the program keeps the versions of each state unless told otherwise: the user's
// own place for a program's lasting data, as each system names it. The platforms'
// halves are VersionsFolderPosix.cpp and VersionsFolderWindows.cpp.

#include <filesystem>

namespace valdrake {

// $XDG_STATE_HOME/valdrake-hacker (by default ~/.local/state/valdrake-hacker) on POSIX
// systems, %LOCALAPPDATA%\Valdrake Hacker on Windows. Throws std::runtime_error when the
// system names no such place.
std::filesystem::path DefaultVersionsFolder();

}  // namespace valdrake
