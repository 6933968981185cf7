// Private folders on Windows: those in %LOCALAPPDATA% inherit the user's own access
// rights, so they are made as any folder is.

#include <system_error>

#include "PrivateFolders.h"

namespace valdrake {

void MakePrivateFolders(const std::filesystem::path& folder) {
    // Folders in %LOCALAPPDATA% inherit the user's own access rights.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::system_error(error);
    }
}

}  // namespace valdrake
