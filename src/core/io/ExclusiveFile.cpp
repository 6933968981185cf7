#include "ExclusiveFile.h"

#include <cstdio>

#include "FaultSeams.h"
#include "StateError.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace valdrake {

namespace {

// How often an open is tried again when another writer keeps renaming new files over
// the path between our open and our lock.
constexpr int kOpenAttempts = 8;

constexpr const char* kHeldByAnother = "another program has it open";

[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason) {
    throw StateError(StateErrorKind::CannotOpen, "Cannot open file " + path, reason);
}

[[noreturn]] void ThrowCannotReplace(const std::string& path, const std::string& why,
                                     const std::string& reason = {}) {
    throw StateError(StateErrorKind::WriteFailed, "Cannot write file " + path + ": " + why, reason);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string TemporaryPrefix(const std::string& baseName) {
    // FNV-1a: a stable tag per state name, so the next save of a state finds what a
    // killed save of the same state left, and no other.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : baseName) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".valdrake-") + tag + "-";
}

std::vector<std::uint8_t> ExclusiveFile::readAll() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stamp_.size));
    if (readAt(0, bytes) != bytes.size()) {
        throw StateError(StateErrorKind::ReadFailed, "Stream read error",
                         path_ + ": " + lastReason_);
    }
    return bytes;
}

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

std::string ReasonFor(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return kHeldByAnother;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "no such file";
        case ERROR_ACCESS_DENIED:
            return "permission denied";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_WRITE_PROTECT:
            return "the disk is write-protected";
        default:
            return "system error " + std::to_string(error);
    }
}

bool SeekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

// Ctrl+C and the console's close arriving inside an UninterruptibleSection are held
// until the section ends, and then end the program as they would have.
std::atomic<int> gSections{0};
std::atomic<bool> gInterrupted{false};

BOOL WINAPI HoldInterrupts(DWORD) {
    if (gSections.load() > 0) {
        gInterrupted = true;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

UninterruptibleSection::UninterruptibleSection() {
    if (gSections.fetch_add(1) == 0) {
        SetConsoleCtrlHandler(HoldInterrupts, TRUE);
    }
}

UninterruptibleSection::~UninterruptibleSection() {
    if (gSections.fetch_sub(1) == 1) {
        SetConsoleCtrlHandler(HoldInterrupts, FALSE);
        if (gInterrupted.exchange(false)) {
            ExitProcess(STATUS_CONTROL_C_EXIT);
        }
    }
}

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    const std::wstring widePath = Utf8ToWide(path);
    if (widePath.empty()) {
        ThrowCannotOpen(path, "no such file");
    }
    const DWORD access = mode == Mode::Read    ? GENERIC_READ
                         : mode == Mode::Write ? GENERIC_WRITE
                                               : GENERIC_READ | GENERIC_WRITE;
    // Share mode 0: while we hold the file nobody else may open, rename or delete it,
    // and we cannot open it while the emulator or another program holds it. So the
    // path names what we opened for as long as we hold it.
    HANDLE handle = CreateFileW(widePath.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ThrowCannotOpen(path, "it is a folder");
        }
        ThrowCannotOpen(path, ReasonFor(error));
    }
    seams::Reach(seams::Point::AfterOpen);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        CloseHandle(handle);
        ThrowCannotOpen(path, "it is not a regular file");
    }
    handle_ = handle;
    stamp_.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    stamp_.modified =
        static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
    stamp_.identity = (std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) ^
                      (std::uint64_t{info.dwVolumeSerialNumber} << 32);
}

ExclusiveFile::~ExclusiveFile() {
    release();
}

void ExclusiveFile::release() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

bool ExclusiveFile::stillNamedByPath() const {
    return handle_ != nullptr;
}

bool ExclusiveFile::isOpen() const {
    return handle_ != nullptr;
}

std::optional<std::uint64_t> ExclusiveFile::identityNamedByPath() const {
    return stamp_.identity;
}

std::optional<std::uint64_t> IdentityAt(const std::string& path) {
    try {
        return StampOf(path).identity;
    } catch (const StateError&) {
        return std::nullopt;
    }
}

std::uint64_t ExclusiveFile::currentSize() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// Deletes what killed saves of this state left. A save still running holds its new
// file open with no sharing, so deleting that one fails and it stays.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& prefix) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

void ExclusiveFile::removeStaleTemporaries() {
    RemoveStaleTemporaries(Utf8ToWide(FolderOf(path_)),
                           Utf8ToWide(TemporaryPrefix(BaseName(path_))));
}

void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    const std::wstring target = Utf8ToWide(path_);
    const std::wstring folder = Utf8ToWide(FolderOf(path_));
    const std::wstring prefix = Utf8ToWide(TemporaryPrefix(BaseName(path_)));

    UninterruptibleSection uninterruptible;
    RemoveStaleTemporaries(folder, prefix);

    std::wstring temporary;
    HANDLE out = INVALID_HANDLE_VALUE;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    std::uint64_t unique =
        static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15u ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100 && out == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%06llx", static_cast<unsigned long long>(unique & 0xFFFFFF));
        unique = unique * 6364136223846793005u + 1442695040888963407u;
        temporary = folder + prefix + suffix;
        out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            ThrowCannotReplace(path_, "a new file cannot be made beside it",
                               ReasonFor(GetLastError()));
        }
    }
    if (out == INVALID_HANDLE_VALUE) {
        ThrowCannotReplace(path_, "a new file cannot be made beside it");
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(out);
    const DWORD writeError = GetLastError();
    CloseHandle(out);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, "the new content cannot be written", ReasonFor(writeError));
    }
    seams::Reach(seams::Point::BeforeReplace);
    release();
    seams::Reach(seams::Point::BeforeRename);
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, "it cannot be replaced", ReasonFor(error));
    }
}

bool ExclusiveFile::flush() {
    if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
        lastReason_ = ReasonFor(GetLastError());
        return false;
    }
    return true;
}

bool ExclusiveFile::takeWriteLease() {
    // Opened with no sharing: nobody else can open or truncate the file while we hold it.
    return true;
}

// Nobody else can open the state while a save holds it; a user's own versions cover it.
bool ExclusiveFile::setNote(const std::string&) {
    return false;
}

std::optional<std::string> ExclusiveFile::note() {
    return std::nullopt;
}

void ExclusiveFile::clearNote() {}

void ExclusiveFile::dropWriteLease() {}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !ReadFile(static_cast<HANDLE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()),
                  &done, nullptr)) {
        lastReason_ = ReasonFor(GetLastError());
        return 0;
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &done, nullptr)) {
        lastReason_ = ReasonFor(GetLastError());
        return 0;
    }
    return done;
}

#else  // POSIX

namespace {

std::string ReasonFor(int error) {
    switch (error) {
        case EWOULDBLOCK:
            return kHeldByAnother;
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the file system is read-only";
        case EISDIR:
            return "it is a folder";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case ENXIO:
        case ENODEV:
            return "it is not a regular file";
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case ENAMETOOLONG:
            return "its name is too long";
        default: {
            // strerror's text, in the lower case of the other reasons.
            std::string text = std::strerror(error);
            if (!text.empty()) {
                text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            }
            return text;
        }
    }
}

// Repeats a read or write until `length` bytes are moved, the call moves nothing or it
// fails (other than by being interrupted). Returns how many bytes were moved; on a
// failure `error` holds errno.
template <typename Step>
std::size_t TransferAll(std::size_t length, int& error, Step step) {
    std::size_t done = 0;
    error = 0;
    while (done < length) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::uint64_t IdentityOf(const struct stat& info) {
    return static_cast<std::uint64_t>(info.st_ino) ^
           (static_cast<std::uint64_t>(info.st_dev) << 32);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Exchange { Done, Unsupported, Failed };

// Swaps what the two names in one folder refer to, in one step. Unsupported where the
// system or the file system cannot; the caller then renames instead.
Exchange ExchangeNames(const std::string& first, const std::string& second) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
        return Exchange::Done;
    }
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Exchange::Unsupported
                                                                     : Exchange::Failed;
#else
    (void)first;
    (void)second;
    return Exchange::Unsupported;
#endif
}

}  // namespace

UninterruptibleSection::UninterruptibleSection() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&ending, signal);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &saved_);
}

UninterruptibleSection::~UninterruptibleSection() {
    // A signal that came meanwhile is delivered now, after the change is whole.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open; it has no
    // effect on the regular files that are accepted below.
    const int access = mode == Mode::Read ? O_RDONLY : mode == Mode::Write ? O_WRONLY : O_RDWR;
    const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 1;; ++attempt) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            ThrowCannotOpen(path, ReasonFor(errno));
        }
        seams::Reach(seams::Point::AfterOpen);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            ThrowCannotOpen(path, ReasonFor(error));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            ThrowCannotOpen(path, ReasonFor(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            ThrowCannotOpen(
                path, S_ISDIR(opened.st_mode) ? "it is a folder" : "it is not a regular file");
        }
        // The lock is on what was opened. If another writer renamed a new file over the
        // path in between, the lock guards an old file nobody will read again: a change
        // made there would be lost, so start over. A reader may go on: what it reads is
        // whole, and what the path named when it looked.
        struct stat named {};
        if (mode == Mode::Read || (::stat(path.c_str(), &named) == 0 && SameFile(named, opened))) {
            fd_ = fd;
            stamp_.size = static_cast<std::uint64_t>(opened.st_size);
            stamp_.modified = static_cast<std::int64_t>(opened.st_mtim.tv_sec) * 1'000'000'000 +
                              opened.st_mtim.tv_nsec;
            stamp_.identity = IdentityOf(opened);
            return;
        }
        ::close(fd);
        if (attempt == kOpenAttempts) {
            ThrowCannotOpen(path, "another program keeps replacing it");
        }
    }
}

ExclusiveFile::~ExclusiveFile() {
    release();
}

void ExclusiveFile::release() {
    // Closing the descriptor also releases the lock and any lease.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        leased_ = false;
    }
}

bool ExclusiveFile::isOpen() const {
    return fd_ >= 0;
}

bool ExclusiveFile::flush() {
    if (::fsync(fd_) != 0) {
        lastReason_ = ReasonFor(errno);
        return false;
    }
    return true;
}

bool ExclusiveFile::takeWriteLease() {
#if defined(F_SETLEASE) && defined(F_SETSIG)
    // The kernel tells a lease holder by a signal that another program wants in. SIGURG
    // is ignored unless a program asks for it; SIGIO, the default, would end the
    // program. Nothing needs to answer: the lease is let go as soon as the bytes are in,
    // and the other program's open or truncate then goes ahead.
    if (::fcntl(fd_, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
            leased_ = true;
            return true;
        }
        if (errno == EAGAIN) {
            ThrowCannotOpen(path_, kHeldByAnother);
        }
    }
#endif
    return false;
}

void ExclusiveFile::dropWriteLease() {
#if defined(F_SETLEASE)
    if (leased_) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        leased_ = false;
    }
#endif
}

namespace {

constexpr const char* kNoteName = "user.valdrake-hacker.save";

}  // namespace

bool ExclusiveFile::setNote(const std::string& text) {
    return ::fsetxattr(fd_, kNoteName, text.data(), text.size(), 0) == 0;
}

std::optional<std::string> ExclusiveFile::note() {
    std::string text(256, '\0');
    const ssize_t length = ::fgetxattr(fd_, kNoteName, text.data(), text.size());
    if (length < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void ExclusiveFile::clearNote() {
    ::fremovexattr(fd_, kNoteName);
}

std::optional<std::uint64_t> IdentityAt(const std::string& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return std::nullopt;
    }
    return IdentityOf(named);
}

std::optional<std::uint64_t> ExclusiveFile::identityNamedByPath() const {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        return std::nullopt;
    }
    return IdentityOf(named);
}

bool ExclusiveFile::stillNamedByPath() const {
    struct stat opened {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           SameFile(opened, named);
}

std::uint64_t ExclusiveFile::currentSize() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
    return TransferAll(bytes.size(), error, [&](std::size_t done) {
               return ::write(fd, bytes.data() + done, bytes.size() - done);
           }) == bytes.size();
}

// Whether `name` is a new file that a save of this state made, by today's naming
// (prefix + six characters) or by earlier versions' ("NAME.valdrake-" + six).
bool IsTemporaryOf(const std::string& name, const std::string& prefix, const std::string& base) {
    const std::string older = base + ".valdrake-";
    return (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) ||
           (name.size() == older.size() + 6 && name.compare(0, older.size(), older) == 0);
}

// Removes the new files that killed saves of this state left behind. A save that is
// still running holds a lock on its new file, so a file whose lock can be taken is
// stale. Called with the state itself locked, so no save of it can be starting.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix,
                            const std::string& base) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return;
    }
    const int folderFd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryOf(name, prefix, base)) {
            continue;
        }
        const int fd = ::openat(folderFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(directory);
}

}  // namespace

void ExclusiveFile::removeStaleTemporaries() {
    char* resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) {
        return;
    }
    const std::string target = resolved;
    std::free(resolved);
    const std::string base = BaseName(target);
    RemoveStaleTemporaries(FolderOf(target), TemporaryPrefix(base), base);
}

void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    // Replace what a link points to, not the link.
    char* resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) {
        ThrowCannotReplace(path_, "its folder cannot be found", ReasonFor(errno));
    }
    const std::string target = resolved;
    std::free(resolved);
    const std::string folder = FolderOf(target);
    const std::string base = BaseName(target);
    const std::string prefix = TemporaryPrefix(base);

    struct stat original {};
    if (::fstat(fd_, &original) != 0) {
        ThrowCannotReplace(path_, "its permissions cannot be read", ReasonFor(errno));
    }

    UninterruptibleSection uninterruptible;
    RemoveStaleTemporaries(folder, prefix, base);

    std::string temporary = folder + prefix + "XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0) {
        ThrowCannotReplace(path_, "a new file cannot be made beside it", ReasonFor(errno));
    }
    auto fail = [&](const std::string& why, int error) {
        ::unlink(temporary.c_str());
        ::close(out);
        ThrowCannotReplace(path_, why, error != 0 ? ReasonFor(error) : std::string());
    };
    // Marks the new file as in use, so that no other save takes it for a leftover.
    if (::flock(out, LOCK_EX | LOCK_NB) != 0) {
        fail("a new file cannot be made beside it", errno);
    }
    // The replacement must belong to whom the state belongs; where we may not give it
    // away, the state is left as it is rather than changing hands.
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(out, original.st_uid, original.st_gid) != 0) {
        fail("its owner and group cannot be kept", errno);
    }
    int error = 0;
    if (::fchmod(out, original.st_mode & 07777) != 0) {
        fail("its permissions cannot be kept", errno);
    }
    if (!WriteAll(out, bytes, error) || ::fsync(out) != 0) {
        fail("the new content cannot be written", error != 0 ? error : errno);
    }
    seams::Reach(seams::Point::BeforeReplace);
    // A program that ignores our lock may have put another state in place meanwhile;
    // that one is not ours to overwrite with an edit of what it replaced.
    if (!stillNamedByPath()) {
        fail("another program replaced it while it was being edited", 0);
    }
    seams::Reach(seams::Point::BeforeRename);
    // Another program may still rename its state over the path between that check and
    // ours. Exchanging the names instead of renaming over one lets nothing be lost: what
    // comes out under the new file's name must be the state we locked, or it goes back.
    switch (ExchangeNames(temporary, target)) {
        case Exchange::Done: {
            struct stat locked {};
            struct stat displaced {};
            if (::fstat(fd_, &locked) == 0 && ::lstat(temporary.c_str(), &displaced) == 0 &&
                SameFile(locked, displaced)) {
                ::unlink(temporary.c_str());
                break;
            }
            // Another program's state: back to the path, untouched, and ours under the
            // new file's name again, for `fail` to remove. Should the swap back fail,
            // its state still goes back over ours.
            if (ExchangeNames(temporary, target) != Exchange::Done &&
                ::rename(temporary.c_str(), target.c_str()) != 0) {
                ::close(out);
                ThrowCannotReplace(path_,
                                   "another program replaced it while it was being edited, and "
                                   "its file could not be put back; it is now " +
                                       temporary);
            }
            fail("another program replaced it while it was being edited", 0);
            break;
        }
        case Exchange::Unsupported:
            // The file system cannot exchange: the check above is the last word.
            if (::rename(temporary.c_str(), target.c_str()) != 0) {
                fail("it cannot be replaced", errno);
            }
            break;
        case Exchange::Failed:
            fail("it cannot be replaced", errno);
    }
    // Make the rename itself durable.
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    ::close(out);
    release();
}

std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    int error = 0;
    const std::size_t done = TransferAll(buffer.size(), error, [&](std::size_t at) {
        return ::pread(fd_, buffer.data() + at, buffer.size() - at,
                       static_cast<off_t>(offset + at));
    });
    if (done < buffer.size()) {
        lastReason_ = error != 0 ? ReasonFor(error) : "it ends before that position";
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    int error = 0;
    const std::size_t done = TransferAll(bytes.size(), error, [&](std::size_t at) {
        return ::pwrite(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(offset + at));
    });
    if (done < bytes.size()) {
        lastReason_ = error != 0 ? ReasonFor(error) : "nothing more could be written";
    }
    return done;
}

#endif

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileStamp StampOf(const std::string& path) {
    return ExclusiveFile(path, ExclusiveFile::Mode::Read).stamp();
}

}  // namespace valdrake
