// Durable writes on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "DurableWrite.h"

namespace valdrake {

namespace {

// Creates, flushes and renames files through Win32, and makes numbers for temporary names.
// WriteNewFile owns the handle from creation to close, while WriteAndFlush only borrows it to
// write the pieces and flush. Errors keep their Windows codes in the system category, except that
// an existing file becomes the portable file_exists, so callers can test for it alike on different
// systems.
std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

std::error_code WriteAndFlush(NativeFile out, const Pieces& next) {
    const HANDLE handle = static_cast<HANDLE>(out);
    for (std::span<const std::uint8_t> bytes = next(); !bytes.empty(); bytes = next()) {
        while (!bytes.empty()) {
            // WriteFile counts in 32 bits, so a call is given at most 1 GiB; a piece of 2.5 GiB
            // takes at least three calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
                return LastError();
            }
            // Success with nothing written would repeat this loop for ever, so it is turned into a
            // disk-full error.
            if (written == 0) {
                return {ERROR_HANDLE_DISK_FULL, std::system_category()};
            }
            bytes = bytes.subspan(written);
        }
    }
    // Written bytes may still sit in the system's cache; success is returned only after they are
    // flushed.
    if (!FlushFileBuffers(handle)) {
        return LastError();
    }
    return {};
}

void WriteNewFile(const std::filesystem::path& path, const Pieces& next) {
    const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // The code is saved at once, as it is needed for both the comparison and the exception.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        throw std::system_error(static_cast<int>(code), std::system_category());
    }
    std::error_code error;
    try {
        error = WriteAndFlush(out, next);
    } catch (...) {
        CloseHandle(out);
        DeleteFileW(path.c_str());
        throw;
    }
    // The handle has to go before DeleteFileW can work, as it was opened without sharing. `error`
    // already holds the reason, so these calls cannot change what is thrown.
    CloseHandle(out);
    if (error) {
        DeleteFileW(path.c_str());
        throw std::system_error(error);
    }
}

// The renames below are written through, so the folder needs no flush of its own.
void FlushFolderOf(const std::filesystem::path&) {}

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    // Write-through makes the call wait until the move is on the disk. Copying is not allowed by
    // the flags, so a move to another volume fails instead of becoming a slower copy.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                    ? std::make_error_code(std::errc::file_exists)
                    : std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    error.clear();
    return true;
}

void RemoveFile(const std::filesystem::path& path) {
    DeleteFileW(path.c_str());
}

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t process = static_cast<std::uint64_t>(GetCurrentProcessId());
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // counter++ is atomic, so threads that read the same clock value still get different results:
    // the process part is equal and the counts differ.
    return (now * 0x9E3779B97F4A7C15u) ^ (process << 40) ^ (counter++ << 20);
}

}  // namespace valdrake
