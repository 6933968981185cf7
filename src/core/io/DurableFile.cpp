// Durable small files: the portable part, and the durable writes made of the steps
// that DurableFilePosix.cpp and DurableFileWindows.cpp take on each system.

#include <atomic>
#include <cctype>
#include <chrono>

#include "DurableFile.h"
#include "FaultSeams.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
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
    const std::uint64_t process = static_cast<std::uint64_t>(::_getpid());
#else
    const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
#endif
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now * 0x9E3779B97F4A7C15u) ^ (process << 40) ^ (counter++ << 20);
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body) {
    WriteNewFile(path, head, body);
    seams::Reach(seams::Point::VersionFlushed);
    FlushFolderOf(path);
}

void WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& final,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      Replace replace) {
    WriteNewFile(temporary, head, body);
    seams::Reach(seams::Point::VersionFlushed);
    std::error_code error;
    if (replace == Replace::No ? !RenameWithoutReplacing(temporary, final, error)
                               : !RenameReplacing(temporary, final, error)) {
        RemoveFile(temporary);
        throw std::system_error(error);
    }
    // The new name, on the disk too.
    FlushFolderOf(final);
}

}  // namespace valdrake
