// Private folders on Windows: those in %LOCALAPPDATA% inherit the user's own access
// rights, so they are made as any folder is.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "PrivateFolders.h"

namespace valdrake {

void MakePrivateFolders(const std::filesystem::path& folder) {
    // Folders in %LOCALAPPDATA% inherit the user's own access rights.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        // Where the drive or network share itself is not there, the standard library
        // gives up with "file name too long": the system's own look says what it is.
        const std::filesystem::path root = folder.root_path();
        if (!root.empty() && GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD why = GetLastError();
            error = std::error_code(
                static_cast<int>(why == ERROR_BAD_NETPATH || why == ERROR_BAD_NET_NAME
                                     ? why
                                     : ERROR_INVALID_DRIVE),
                std::system_category());
        }
        throw std::system_error(error);
    }
}

}  // namespace valdrake
