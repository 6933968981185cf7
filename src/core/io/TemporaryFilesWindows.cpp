// New files beside a state on Windows: a save that is still running holds its new file
// open with no sharing, so deleting that one fails and it stays.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cwchar>

#include "TemporaryFiles.h"
#include "Utf16.h"

namespace valdrake {

std::optional<NativeFile> MakeTemporaryBeside(const std::string& folder,
                                              const std::string& baseName, std::string& name,
                                              std::error_code& error) {
    const std::string prefix = folder + TemporaryPrefix(baseName);
    const std::wstring widePrefix = Utf8ToUtf16(folder) + Utf8ToUtf16(TemporaryPrefix(baseName));
    error.clear();
    // Six hexadecimal digits from a sequence that starts somewhere else in every process
    // and at every call.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    std::uint64_t unique =
        static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15u ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%06llx", static_cast<unsigned long long>(unique & 0xFFFFFF));
        unique = unique * 6364136223846793005u + 1442695040888963407u;
        // No sharing: nobody else, a sweep included, can open or delete it while it is held.
        const HANDLE out = CreateFileW((widePrefix + suffix).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            name = prefix + Utf16ToUtf8(suffix);
            return out;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            error = {static_cast<int>(GetLastError()), std::system_category()};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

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
