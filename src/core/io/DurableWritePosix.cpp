// Durable writes on POSIX systems.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "DurableWrite.h"

namespace valdrake {

namespace {

// Creates files, flushes them and renames them with POSIX calls. WriteNewFile opens the new file
// and lets WriteAndFlush drain the piece source into it, removing the file if that fails. A new
// name becomes durable only through FlushFolderOf, which callers run after the file's own flush.
// Failures travel as errno in the generic category, so errno must be read before another call can
// overwrite it.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code WriteAndFlush(NativeFile out, const Pieces& next) {
    for (std::span<const std::uint8_t> bytes = next(); !bytes.empty(); bytes = next()) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(out, bytes.data(), bytes.size());
            // Interrupted by a signal before anything was written: the same bytes are tried again.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return written < 0 ? LastError()
                                   : std::make_error_code(std::errc::no_space_on_device);
            }
            // The system may take less than it was given: if 4 of 10 bytes went out, the next
            // round offers the remaining 6.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    if (::fsync(out) != 0) {
        return LastError();
    }
    return {};
}

void WriteNewFile(const std::filesystem::path& path, const Pieces& next) {
    // O_EXCL refuses a name that exists, so the unlinks below can only follow a creation by this
    // call.
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        throw std::system_error(LastError());
    }
    std::error_code error;
    try {
        error = WriteAndFlush(out, next);
    } catch (...) {
        ::close(out);
        ::unlink(path.c_str());
        throw;
    }
    ::close(out);
    if (error) {
        ::unlink(path.c_str());
        throw std::system_error(error);
    }
}

void FlushFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    // A bare name such as "state.bin" has an empty parent path, which stands for the current
    // folder.
    const int folder =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
    error.clear();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These three errors mean that the flag or the call is not supported, and lead to the link
    // below. Others, such as EEXIST, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = LastError();
        return false;
    }
#endif
    // A file system that cannot rename without replacing: a second name, which is never
    // made over an existing one, then the first taken away.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = LastError();
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

void RemoveFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The counter separates calls that see the same clock value, from several threads too: counts
    // 0 and 1 differ in bit 20. The process number, shifted to bit 40 and up, separates processes
    // that do so.
    return (now * 0x9E3779B97F4A7C15u) ^ (process << 40) ^ (counter++ << 20);
}

}  // namespace valdrake
