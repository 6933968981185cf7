// Stale temporaries on Windows: a save that is still running holds its new file open
// with no sharing, so deleting that one fails and it stays.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "TemporaryFiles.h"
#include "Utf16.h"

namespace valdrake {

void RemoveStaleTemporaries(const std::string& folder, const std::string& baseName) {
    const std::wstring wideFolder = Utf8ToUtf16(folder);
    const std::wstring prefix = Utf8ToUtf16(TemporaryPrefix(baseName));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wideFolder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW((wideFolder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace valdrake
