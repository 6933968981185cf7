#pragma once

// Small files kept beside the states (the versions of each state): written whole or not
// at all, and on the disk before anything that relies on them happens. The steps of a
// durable write (write and flush, rename, flush the folder) are here once, for these
// files and for the replacement of a state (ExclusiveFile). The platforms' halves are
// DurableWritePosix.cpp and DurableWriteWindows.cpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

#include "NativeFile.h"

namespace valdrake {

// The bytes of a file given piece by piece: each call returns the next piece (the same
// memory may serve each time), an empty one at the end. A piece source may throw.
using Pieces = std::function<std::span<const std::uint8_t>()>;

// Writes every piece `next` gives to `out`, however little each call of the system takes,
// then flushes the file to the disk. The system's error when it cannot.
std::error_code WriteAndFlush(NativeFile out, const Pieces& next);
// The same for `head` then `body`.
std::error_code WriteAndFlush(NativeFile out, std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> body = {});

// Writes every piece `next` gives into the new file `path` (failing with "file exists" when
// there is one, open to its owner only on POSIX systems) and flushes it. On failure the
// file is removed and std::system_error is thrown, carrying the system's error (or what
// the piece source threw).
void WriteNewFile(const std::filesystem::path& path, const Pieces& next);
// The same for `head` then `body`.
void WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> body);

// Flushes the folder that holds `path`, so that a name made or changed there is on the
// disk too (on Windows the renames are written through instead).
void FlushFolderOf(const std::filesystem::path& path);

// Renames `from` to `to` in one step, replacing a file already named `to`. False, with
// the system's error, when it cannot.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

// Renames `from` to `to` in one step, but never over a file already named `to` (the
// error is then "file exists"). False, with the system's error, when it cannot.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error);

// Removes the file `path`, if it can; for clearing up after a failure.
void RemoveFile(const std::filesystem::path& path);

// Whether a rename may put a file in place of one that already has the new name.
enum class Replace { Yes, No };

// The atomic replacement: writes `head` then `body` into a new file `temporary` (which
// must not exist), flushes it to the disk, renames it to `final` (replacing a file of that name,
// unless told not to: then a file there fails it with "file exists") and flushes the folder, so
// that after a power cut either the whole new file is there or none of it. On failure the temporary
// is removed and std::system_error is thrown, carrying the system's error; `final` is then as it
// was.
void WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& final,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      Replace replace = Replace::Yes);

// WriteNewFile, then the folder flushed. A failure part way leaves the file cut short
// (removed where it can be): the caller tells a whole one by its content.
void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body);

// As above, with the body given piece by piece: `next` returns the next piece (the same
// memory may serve each time), empty at the end; one that throws removes the file.
void WriteNewFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                         const Pieces& next);

// A number that differs between processes and calls, for the names of temporaries.
std::uint64_t UniqueNumber();

}  // namespace valdrake
