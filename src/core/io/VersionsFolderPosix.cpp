#include <cstdlib>
#include <stdexcept>

#include "VersionsFolder.h"

namespace valdrake {

std::filesystem::path DefaultVersionsFolder() {
    // As the XDG base directories have it: a relative XDG_STATE_HOME is ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::filesystem::path(state) / "valdrake-hacker";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::filesystem::path(home) / ".local" / "state" / "valdrake-hacker";
    }
    throw std::runtime_error("neither XDG_STATE_HOME nor HOME names a folder");
}

}  // namespace valdrake
