// Durable small files: the portable part, and the durable writes made of the steps
// that DurableFilePosix.cpp and DurableFileWindows.cpp take on each system.

#include <array>
#include <atomic>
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

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
#ifdef _WIN32
    const std::uint64_t process = static_cast<std::uint64_t>(::_getpid());
#else
    const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
#endif
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The clock reading is multiplied by an odd constant, which wraps at 64 bits but never maps
    // two readings to one. The process number goes in from bit 40 up and the call count from bit
    // 20 up, so two calls in one clock tick still differ: the first mixes in 0, the second 1 << 20
    // = 1048576.
    return (now * 0x9E3779B97F4A7C15u) ^ (process << 40) ^ (counter++ << 20);
}

namespace {

// `head`, then every piece `next` gives.
Pieces HeadThen(std::span<const std::uint8_t> head, const Pieces& next) {
    // Holds `next` by reference and `head` as a view, so both must outlive the returned source;
    // WriteNewFileDurably uses it up within its own call.
    return [head, &next, headGiven = false]() mutable {
        if (!headGiven) {
            headGiven = true;
            // An empty piece means the end, so an empty head is passed over; handing it out would
            // leave the body unwritten.
            if (!head.empty()) {
                return head;
            }
        }
        return next();
    };
}

// `head`, then `body`.
Pieces HeadAndBody(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    return [parts = std::array{head, body}, at = std::size_t{0}]() mutable {
        // With an empty head and a 5-byte body, the first call moves `at` to 1 and gives the body;
        // the second finds `at` at 2 and gives the empty piece that ends the write.
        while (at < parts.size() && parts[at].empty()) {
            ++at;
        }
        return at < parts.size() ? parts[at++] : std::span<const std::uint8_t>{};
    };
}

}  // namespace

std::error_code WriteAndFlush(NativeFile out, std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> body) {
    return WriteAndFlush(out, HeadAndBody(head, body));
}

void WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> body) {
    WriteNewFile(path, HeadAndBody(head, body));
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body) {
    WriteNewFile(path, head, body);
    seams::Reach(seams::Point::VersionFlushed);
    FlushFolderOf(path);
}

void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         const Pieces& next) {
    WriteNewFile(path, HeadThen(head, next));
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
        // Only a failed rename needs this: WriteNewFile removes its own file when it fails.
        RemoveFile(temporary);
        throw std::system_error(error);
    }
    // The new name, on the disk too.
    FlushFolderOf(final);
}

}  // namespace valdrake
