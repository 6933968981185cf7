/*
 * Reads and writes single version files, each a text header ended by a blank line and followed
 * directly by the state's raw bytes. ReadHeader parses the first part and reports where the second
 * begins; the comparing functions add that length to every offset into the state. HoldsContent
 * compares content already in memory, while ComparedVersion and WritePieces work as a pair: the
 * first opens and measures the newest version, the second reads from that same open file as it
 * writes the new one.
 */
#include "VersionFileIo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DurableWrite.h"
#include "SystemError.h"

namespace valdrake {

namespace fs = std::filesystem;

OwnFile OpenVersion(const fs::path& file) {
    return OwnFile(file, "the version");
}

std::optional<KeptVersion> ReadHeader(OwnFile& in, const fs::path& file,
                                      std::size_t* headerLength) {
    if (!in.isOpen()) {
        return std::nullopt;
    }
    std::string text(4096, '\0');
    std::size_t length = 0;
    // Most headers fit in the first read; a long path needs more.
    while (length < kMaxVersionHeaderLength) {
        const std::size_t read = in.readAt(
            length,
            std::span(reinterpret_cast<std::uint8_t*>(text.data()) + length, text.size() - length));
        length += read;
        // A read that leaves the buffer part empty has reached the end of what the file gives, so
        // asking again would gain nothing.
        if (std::string_view(text.data(), length).find("\n\n") != std::string::npos ||
            length < text.size()) {
            break;
        }
        // Doubling keeps what was read: after a full 4096 bytes, the next read takes 4096 more
        // from offset 4096.
        text.resize(text.size() * 2);
    }
    std::size_t parsedLength = 0;
    auto version = ParseVersionHeader(std::string_view(text.data(), length), parsedLength);
    // Without a valid header `headerLength` is left untouched, so callers set it to 0 first.
    if (version) {
        version->file = file;
        if (headerLength != nullptr) {
            *headerLength = parsedLength;
        }
    }
    return version;
}

bool HoldsWholeState(std::uintmax_t length, std::size_t headerLength, const KeptVersion& version) {
    // An exact match: with a 300-byte header and a size of 1000, only 1300 bytes will do, and a
    // longer file fails too.
    return length == headerLength + version.size;
}

std::optional<KeptVersion> ReadHeader(const fs::path& file, std::size_t* headerLength) {
    OwnFile in = OpenVersion(file);
    return ReadHeader(in, file, headerLength);
}

bool HoldsContent(const fs::path& file, std::span<const std::uint8_t> content) {
    OwnFile in = OpenVersion(file);
    std::size_t headerLength = 0;
    const std::optional<KeptVersion> version = ReadHeader(in, file, &headerLength);
    // The sizes are settled first, so empty content matches a whole version of size 0 without
    // entering the loop.
    if (!version || version->size != content.size() ||
        !HoldsWholeState(in.size(), headerLength, *version)) {
        return false;
    }
    std::vector<std::uint8_t> piece(16 * 1024);
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t wanted = std::min(piece.size(), content.size() - at);
        if (in.readAt(headerLength + at, std::span(piece.data(), wanted)) != wanted ||
            std::memcmp(piece.data(), content.data() + at, wanted) != 0) {
            return false;
        }
        at += wanted;
    }
    return true;
}

ComparedVersion::ComparedVersion(const fs::path& path, std::uint64_t size)
    : file(path, "the version") {
    const std::optional<KeptVersion> kept = ReadHeader(file, path, &headerLength);
    comparable = kept && kept->size == size && file.size() == headerLength + size;
}

bool WritePieces(const fs::path& path, std::span<const std::uint8_t> header, std::uint64_t size,
                 const PieceReader& read, OwnFile* newest, std::size_t newestHeader) {
    constexpr std::size_t kPiece = 8 * 1024;
    // Left unset: every byte is read before it is used. Two pieces, not the whole state: each
    // page of new memory costs the program a fault.
    const std::unique_ptr<std::uint8_t[]> memory(new std::uint8_t[2 * kPiece]);
    const std::span<std::uint8_t> piece(memory.get(), kPiece);
    const std::span<std::uint8_t> theirs(memory.get() + kPiece, kPiece);
    bool same = newest != nullptr;
    std::uint64_t at = 0;
    // The writer asks for pieces until it gets an empty one: 20000 bytes go as 8192, 8192 and
    // 3616. Each call reuses the same buffer, so a piece must be used up before the next is asked
    // for.
    WriteNewFileDurably(path, header, [&]() -> std::span<const std::uint8_t> {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
        if (wanted == 0) {
            return {};
        }
        if (read(at, piece.first(wanted)) != wanted) {
            throw std::runtime_error("it could not be read whole");
        }
        // Once `same` is false, `newest` is not touched again, which also covers a null one.
        same = same && newest->readAt(newestHeader + at, theirs.first(wanted)) == wanted &&
               std::memcmp(piece.data(), theirs.data(), wanted) == 0;
        at += wanted;
        return piece.first(wanted);
    });
    return same;
}

std::optional<KeptVersion> ListedVersion(const std::filesystem::path& file) {
    OwnFile in = OpenVersion(file);
    if (in.failure()) {
        KeptVersion unreadable;
        unreadable.file = file;
        unreadable.unreadable = ReasonOf(in.failure(), ReasonSubject::NamedFile);
        return unreadable;
    }
    return ReadHeader(in, file);
}

}  // namespace valdrake
