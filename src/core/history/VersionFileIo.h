#pragma once

// One version file on the disk, for the store (VersionStore.h): opened as only the user's
// own files are, its header read, whether it holds its whole state or given content, and
// a waiting version written in pieces while it is compared with the newest.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "TrustedFiles.h"
#include "VersionFile.h"

namespace valdrake {

// Opens a version file as only the user's own, regular files are (OwnFile).
OwnFile OpenVersion(const std::filesystem::path& file);

// The header of the open version file `in` (found at `file`), or nothing where it holds
// none; `headerLength` receives where the state's bytes begin.
std::optional<KeptVersion> ReadHeader(OwnFile& in, const std::filesystem::path& file,
                                      std::size_t* headerLength = nullptr);
// The same, the file opened as OpenVersion does.
std::optional<KeptVersion> ReadHeader(const std::filesystem::path& file,
                                      std::size_t* headerLength = nullptr);

// The version file at `file` as the list of versions shows it: its header; or, where the
// file is there but cannot be opened (another program holds it), its file and why
// (`unreadable`), so that nothing takes an older version for it unawares; or nothing
// where it holds no header.
std::optional<KeptVersion> ListedVersion(const std::filesystem::path& file);

// Whether a version file `length` bytes long, with a header of `headerLength` bytes,
// holds the whole of its state: a save stopped while keeping it leaves it short.
bool HoldsWholeState(std::uintmax_t length, std::size_t headerLength, const KeptVersion& version);

// Whether the version file holds exactly `content` as its state's bytes. Read in pieces
// and only as far as the first difference: a version of an earlier save differs near the
// values, a few KiB in.
bool HoldsContent(const std::filesystem::path& file, std::span<const std::uint8_t> content);

// The newest version, opened before a waiting version is written, to be compared with a
// state's `size` bytes as they are: comparable where it holds a whole state of that size.
struct ComparedVersion {
    ComparedVersion(const std::filesystem::path& path, std::uint64_t size);
    OwnFile file;
    std::size_t headerLength = 0;
    bool comparable = false;
};

// Fills `buffer` with the state's bytes from `offset` on; returns how many it gave.
using PieceReader =
    std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> buffer)>;

// Writes the new version file `path` (`header`, then the state's `size` bytes asked of
// `read` in pieces) and returns whether those bytes are the ones the open version file
// `newest` holds after its header (`newestHeader` long), compared only as far as their
// first difference; none to compare with where it is null.
bool WritePieces(const std::filesystem::path& path, std::span<const std::uint8_t> header,
                 std::uint64_t size, const PieceReader& read, OwnFile* newest,
                 std::size_t newestHeader);

}  // namespace valdrake
