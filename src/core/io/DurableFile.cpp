#include "DurableFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

#include "FaultSeams.h"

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
#include <cstdio>
#endif

namespace valdrake {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReasonOf(const std::error_code& error) {
    if (error == std::errc::no_space_on_device) {
        return "no space left on the disk";
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return "permission denied";
    }
    if (error == std::errc::filename_too_long) {
        return "the path is too long";
    }
    if (error == std::errc::read_only_file_system) {
        return "the file system is read-only";
    }
    if (error == std::errc::file_too_large) {
        return "the file would be too large";
    }
    if (error == std::errc::not_a_directory) {
        return "a part of the path is not a folder";
    }
    if (error == std::errc::no_such_file_or_directory) {
        return "no such file or folder";
    }
    std::string message = error.message();
    if (!message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
#ifdef _WIN32
    const std::uint64_t process = GetCurrentProcessId();
#else
    const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
#endif
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now * 0x9E3779B97F4A7C15u) ^ (process << 40) ^ (counter++ << 20);
}

#ifdef _WIN32

void MakePrivateFolders(const std::filesystem::path& folder) {
    // Folders in %LOCALAPPDATA% inherit the user's own access rights.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::system_error(error);
    }
}

std::optional<std::string> WhyUntrusted(const std::filesystem::path&, bool) {
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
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

#else

void MakePrivateFolders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken away the owner's own rights.
        ::chmod(folder.c_str(), 0700);
        return;
    }
    if (errno == EEXIST) {
        return;
    }
    if (errno != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder) {
        throw std::system_error(errno, std::generic_category());
    }
    MakePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category());
    }
    ::chmod(folder.c_str(), 0700);
}

std::optional<std::string> WhyUntrusted(const std::filesystem::path& folder, bool alsoItsPlace) {
    const std::string name = PathToUtf8(folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return std::nullopt;  // not there: nothing in it to trust
    }
    if (S_ISLNK(info.st_mode)) {
        return "the folder " + name + " is a link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return name + " is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return "the folder " + name + " belongs to another user";
    }
    if ((info.st_mode & S_IWOTH) != 0 ||
        ((info.st_mode & S_IWGRP) != 0 && ::chmod(folder.c_str(), 0700) != 0)) {
        return "other users may write in the folder " + name;
    }
    struct stat place {};
    if (alsoItsPlace && ::stat(folder.parent_path().c_str(), &place) == 0 &&
        (place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
        return "other users may replace the folder " + name;
    }
    return std::nullopt;
}

OwnFile::OwnFile(const std::filesystem::path& path, const std::string& what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const std::string name = what + " " + PathToUtf8(path);
    if (fd < 0) {
        if (errno == ELOOP) {
            throw UntrustedPlace(name + " is a link");
        }
        return;
    }
    struct stat info {};
    const char* why = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = " is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        why = " belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        throw UntrustedPlace("other users may write " + name);
    }
    if (why != nullptr) {
        ::close(fd);
        throw UntrustedPlace(name + why);
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

OwnFile::~OwnFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OwnFile::isOpen() const {
    return fd_ >= 0;
}

std::size_t OwnFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t read = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                     static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    return done;
}

#endif

#ifdef _WIN32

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

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body) {
    const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        throw std::system_error(static_cast<int>(code), std::system_category());
    }
    bool written = true;
    for (std::span<const std::uint8_t> bytes : {head, body}) {
        while (written && !bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD done = 0;
            written = WriteFile(out, bytes.data(), chunk, &done, nullptr) && done != 0;
            bytes = bytes.subspan(done);
        }
    }
    written = written && FlushFileBuffers(out);
    const DWORD error = GetLastError();
    CloseHandle(out);
    if (!written) {
        DeleteFileW(path.c_str());
        throw std::system_error(static_cast<int>(error), std::system_category());
    }
    seams::Reach(seams::Point::VersionFlushed);
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         const std::function<std::span<const std::uint8_t>()>& next) {
    const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        throw std::system_error(static_cast<int>(code), std::system_category());
    }
    const auto writeAll = [&](std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD done = 0;
            if (!WriteFile(out, bytes.data(), chunk, &done, nullptr) || done == 0) {
                throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
            }
            bytes = bytes.subspan(done);
        }
    };
    try {
        writeAll(head);
        for (std::span<const std::uint8_t> piece = next(); !piece.empty(); piece = next()) {
            writeAll(piece);
        }
        if (!FlushFileBuffers(out)) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
        }
    } catch (...) {
        CloseHandle(out);
        DeleteFileW(path.c_str());
        throw;
    }
    CloseHandle(out);
    seams::Reach(seams::Point::VersionFlushed);
}

void WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& final,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      Replace replace) {
    const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    }
    auto writeAll = [&](std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) {
                return false;
            }
            bytes = bytes.subspan(written);
        }
        return true;
    };
    const bool written = writeAll(head) && writeAll(body) && FlushFileBuffers(out);
    const DWORD error = GetLastError();
    CloseHandle(out);
    if (!written) {
        DeleteFileW(temporary.c_str());
        throw std::system_error(static_cast<int>(error), std::system_category());
    }
    seams::Reach(seams::Point::VersionFlushed);
    if (replace == Replace::No) {
        std::error_code renameError;
        if (!RenameWithoutReplacing(temporary, final, renameError)) {
            DeleteFileW(temporary.c_str());
            throw std::system_error(renameError);
        }
        return;
    }
    if (!MoveFileExW(temporary.c_str(), final.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD renameError = GetLastError();
        DeleteFileW(temporary.c_str());
        throw std::system_error(static_cast<int>(renameError), std::system_category());
    }
}

#else

namespace {

// Flushes the folder that holds `path`, so that a name made or changed there is on the disk.
void FlushFolderOf(const std::filesystem::path& path) {
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Writes all of `head` and `body` to `out`; the error, or 0.
int WriteAll(int out, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    for (std::span<const std::uint8_t> bytes : {head, body}) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(out, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return written < 0 ? errno : ENOSPC;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    return 0;
}

}  // namespace

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
    error.clear();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
#endif
    // A file system that cannot rename without replacing: a second name, which is never
    // made over an existing one, then the first taken away.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body) {
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    int error = WriteAll(out, head, body);
    if (error == 0 && ::fsync(out) != 0) {
        error = errno;
    }
    ::close(out);
    if (error != 0) {
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category());
    }
    seams::Reach(seams::Point::VersionFlushed);
    FlushFolderOf(path);
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         const std::function<std::span<const std::uint8_t>()>& next) {
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    try {
        int error = WriteAll(out, head, {});
        for (std::span<const std::uint8_t> piece = next(); error == 0 && !piece.empty();
             piece = next()) {
            error = WriteAll(out, piece, {});
        }
        if (error == 0 && ::fsync(out) != 0) {
            error = errno;
        }
        if (error != 0) {
            throw std::system_error(error, std::generic_category());
        }
    } catch (...) {
        ::close(out);
        ::unlink(path.c_str());
        throw;
    }
    ::close(out);
    seams::Reach(seams::Point::VersionFlushed);
    FlushFolderOf(path);
}

void WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& final,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      Replace replace) {
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    auto fail = [&](int error) {
        ::close(out);
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category());
    };
    for (std::span<const std::uint8_t> bytes : {head, body}) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(out, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                fail(written < 0 ? errno : ENOSPC);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    if (::fsync(out) != 0) {
        fail(errno);
    }
    ::close(out);
    seams::Reach(seams::Point::VersionFlushed);
    if (replace == Replace::No) {
        std::error_code renameError;
        if (!RenameWithoutReplacing(temporary, final, renameError)) {
            ::unlink(temporary.c_str());
            throw std::system_error(renameError);
        }
    } else if (::rename(temporary.c_str(), final.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category());
    }
    // The new name, on the disk too.
    FlushFolderOf(final);
}

#endif

#ifdef _WIN32

// Versions of one state are kept by programs that hold that state open, and on Windows
// nobody can open a state another program holds, nor put a new file at its path: the
// state's own lock already keeps them one after another.
FolderLock::FolderLock(const std::filesystem::path&, std::chrono::milliseconds) {}

FolderLock::~FolderLock() = default;

#else

FolderLock::FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
    const int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw std::system_error(error, std::generic_category());
        }
        ::usleep(2000);
    }
}

FolderLock::~FolderLock() {
    ::close(fd_);  // lets go of the lock
}

#endif

}  // namespace valdrake
