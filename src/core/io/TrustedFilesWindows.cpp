// Trust checks on Windows: the program's own folders lie in the user's %LOCALAPPDATA%,
// which other users cannot write in; a file is still read only when it is a file on a
// disk.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "FaultSeams.h"
#include "TrustedFiles.h"
#include "Utf8Path.h"

namespace valdrake {

std::optional<std::string> WhyUntrusted(const std::filesystem::path&, bool) {
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    if (const std::error_code refused = seams::RefusalOf(path)) {
        failure_ = refused;
        return;
    }
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Held by another program without sharing, or closed to this user: there, but
        // not readable.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            failure_ = std::error_code(static_cast<int>(error), std::system_category());
        }
        return;
    }
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        throw UntrustedPlace(what + " " + PathToUtf8(path) + " is not a regular file");
    }
    handle_ = handle;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

OwnFile::~OwnFile() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

bool OwnFile::isOpen() const {
    return handle_ != nullptr;
}

std::size_t OwnFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer.data() + done, chunk, &read, &at) ||
            read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

}  // namespace valdrake
