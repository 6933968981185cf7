/*
 * Builds the folder from LOCALAPPDATA, read wide so no character is lost to the code page; unset
 * or empty throws.
 */
#include <cstdlib>
#include <stdexcept>

#include "VersionsFolder.h"

namespace valdrake {

std::filesystem::path DefaultVersionsFolder() {
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
        return std::filesystem::path(local) / L"Valdrake Hacker";
    }
    throw std::runtime_error("the system names no folder for local application data");
}

}  // namespace valdrake
