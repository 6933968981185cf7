#include "ExclusiveFile.h"

#include "StateError.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace valdrake {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path) {
    throw StateError(StateErrorKind::CannotOpen, "Cannot open file " + path);
}

}  // namespace

#ifdef _WIN32

namespace {

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

bool SeekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) {
    const std::wstring widePath = Utf8ToWide(path);
    if (widePath.empty()) {
        ThrowCannotOpen(path);
    }
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
    // Share mode 0: while we hold the file nobody else may open it, and we cannot open
    // it while the emulator or another program holds it.
    HANDLE handle = CreateFileW(widePath.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowCannotOpen(path);
    }
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        ThrowCannotOpen(path);
    }
    handle_ = handle;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

ExclusiveFile::~ExclusiveFile() {
    CloseHandle(static_cast<HANDLE>(handle_));
}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !ReadFile(static_cast<HANDLE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()),
                  &done, nullptr)) {
        return 0;
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &done, nullptr)) {
        return 0;
    }
    return done;
}

#else  // POSIX

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) {
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open; it has no
    // effect on the regular files that are accepted below.
    const int flags =
        (mode == Mode::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowCannotOpen(path);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ThrowCannotOpen(path);
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

ExclusiveFile::~ExclusiveFile() {
    // Closing the descriptor also releases the lock.
    ::close(fd_);
}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + total, buffer.size() - total,
                                  static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + total, bytes.size() - total,
                                   static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

#endif

}  // namespace valdrake
