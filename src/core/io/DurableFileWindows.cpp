// Durable small files on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "DurableFile.h"

namespace valdrake {

namespace {

// Win32 code that reads existing files and creates new ones whose bytes are flushed before success
// is reported. OwnFile holds a read handle from constructor to destructor, and readAt gives its
// own position with each read. On the writing side, WriteNewFile creates the file and
// WriteAndFlush fills it from the piece source; a failure after creation deletes it again. The
// renames then move a finished file to another name. GetLastError has to be read straight after
// the failed call, before another system call can change it.
std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

void MakePrivateFolders(const std::filesystem::path& folder) {
    // Folders in %LOCALAPPDATA% inherit the user's own access rights.
    std::error_code error;
    // A folder that is already there leaves `error` clear although the call returns false, so the
    // test is on `error` and not on the result.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::system_error(error);
    }
}

std::optional<std::string> WhyUntrusted(const std::filesystem::path&, bool) {
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    // Sharing for reading only: other programs may read the file meanwhile, but cannot open it to
    // write or delete while this handle lives.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open does not throw. handle_ is not assigned here, and isOpen() judges by handle_
    // alone.
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER size;
    // Pipes and devices can be opened by path too, but have no fixed length to read by. The handle
    // is closed by hand because a constructor that throws gets no destructor call.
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
        // The 64-bit position goes in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        // `done` is added so that a further round continues where the last one stopped.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
        DWORD read = 0;
        // An error and the end of the file both stop the loop, so a short count does not tell the
        // caller which of them it was.
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer.data() + done, chunk, &read, &at) ||
            read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

std::error_code WriteAndFlush(NativeFile out, const Pieces& next) {
    const HANDLE handle = static_cast<HANDLE>(out);
    // A piece is written out completely before next() is called again, since the source may reuse
    // the same memory. The first empty piece ends the file.
    for (std::span<const std::uint8_t> bytes = next(); !bytes.empty(); bytes = next()) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
                return LastError();
            }
            if (written == 0) {
                return {ERROR_HANDLE_DISK_FULL, std::system_category()};
            }
            bytes = bytes.subspan(written);
        }
    }
    if (!FlushFileBuffers(handle)) {
        return LastError();
    }
    return {};
}

void WriteNewFile(const std::filesystem::path& path, const Pieces& next) {
    // CREATE_NEW makes the check for an existing file and the creation one step, and the share
    // mode 0 keeps others out until the handle is closed.
    const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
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
        // Close first, then delete: the file is open without sharing, so DeleteFileW would fail
        // while the handle is held.
        CloseHandle(out);
        DeleteFileW(path.c_str());
        throw;
    }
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
    // Without MOVEFILE_REPLACE_EXISTING a file already named `to` makes the move fail, which is
    // reported as the portable file_exists.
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

// Versions of one state are kept by programs that hold that state open, and on Windows
// nobody can open a state another program holds, nor put a new file at its path: the
// state's own lock already keeps them one after another.
FolderLock::FolderLock(const std::filesystem::path&, std::chrono::milliseconds) {}

FolderLock::~FolderLock() = default;

}  // namespace valdrake
