// Durable writes: the portable part, made of the steps that DurableWritePosix.cpp and
// DurableWriteWindows.cpp take on each system.

#include "DurableWrite.h"

#include <array>

#include "FaultSeams.h"

namespace valdrake {

namespace {

// `head`, then every piece `next` gives.
Pieces HeadThen(std::span<const std::uint8_t> head, const Pieces& next) {
    // `next` is held by reference and `head` is only a view, so both must outlive the returned
    // source. An empty head is skipped, because an empty piece would end the file before the body.
    return [head, &next, headGiven = false]() mutable {
        if (!headGiven) {
            headGiven = true;
            if (!head.empty()) {
                return head;
            }
        }
        return next();
    };
}

// `head`, then `body`.
Pieces HeadAndBody(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    // Empty parts are passed over for the same reason. With an empty head and a 5-byte body, `at`
    // moves to 1, the body is given and `at` becomes 2; later calls return the empty piece that
    // marks the end.
    return [parts = std::array{head, body}, at = std::size_t{0}]() mutable {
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
    // Reached only when the content is flushed, so the name is not made durable ahead of the bytes
    // it stands for.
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
    // Throws before any rename if the content cannot be written, having removed `temporary`
    // itself; `final` has not been touched by then.
    WriteNewFile(temporary, head, body);
    seams::Reach(seams::Point::VersionFlushed);
    std::error_code error;
    // Either branch is true when its rename failed. RemoveFile takes no error argument, so the one
    // thrown below is still the rename's.
    if (replace == Replace::No ? !RenameWithoutReplacing(temporary, final, error)
                               : !RenameReplacing(temporary, final, error)) {
        RemoveFile(temporary);
        throw std::system_error(error);
    }
    // The new name, on the disk too.
    FlushFolderOf(final);
}

}  // namespace valdrake
