#pragma once

// One version file: what it records and how it is written and read, apart from the
// store that keeps, finds and prunes them (VersionStore.h). A version file is a few
// lines of text (a title, the state's full path with "%", line breaks and the other
// control characters written as "%XX", when it was kept, its format, its four values and
// its length; for a version waiting for an in-place save also the bytes that save writes,
// the identity of the file it writes and the number the version takes once done), an
// empty line, then the state's exact bytes. Its name is its number, at least 8 digits:
// "00000012.version".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteWrite.h"
#include "PlayerValues.h"

namespace valdrake {

// The largest number a version takes: 19 digits, which every reader of the names parses.
inline constexpr std::uint64_t kMaxVersionNumber = 9'999'999'999'999'999'999ull;

// What a version records about the content it holds.
struct VersionFacts {
    std::string format;                  // the format's short name; empty if not recognised
    std::optional<PlayerValues> values;  // none where they could not be read
};

struct KeptVersion {
    std::uint64_t number = 0;  // 1 for a state's first version, and upwards
    std::int64_t keptAt = 0;   // milliseconds since 1970-01-01 UTC
    std::uint64_t size = 0;    // of the state's bytes
    std::string statePath;     // the state's full path as it was kept
    VersionFacts facts;
    // Kept before an in-place write that has not been seen to finish: the bytes it wrote,
    // and the identity of the file it wrote them into (0 where not recorded): another
    // program may have put a new file at the state's path since.
    std::vector<ByteWrite> unfinishedWrites;
    std::uint64_t writtenFile = 0;
    bool unfinished = false;
    std::filesystem::path file;
    // Why its file, which is there, cannot be read ("another program has it open"); empty
    // where it can. Such a version has nothing but its number and file.
    std::string unreadable;
};

// When a version was kept, as local time ("2026-12-15 20:41:14") and as UTC in ISO 8601
// ("2026-12-15T20:41:14.123Z").
std::string LocalTimeText(std::int64_t keptAt);
std::string UtcTimeText(std::int64_t keptAt);

inline constexpr std::string_view kVersionExtension = ".version";
// Enough for any header: the path is the only long line.
inline constexpr std::size_t kMaxVersionHeaderLength = 64 * 1024;

// The header of a version file, up to and with the empty line before the state's bytes.
std::string VersionHeader(const std::string& fullPath, std::int64_t keptAt, std::uint64_t size,
                          const VersionFacts& facts, std::span<const ByteWrite> writes,
                          std::uint64_t writtenFile, std::uint64_t number);

// The header at the start of `text`, or nothing when it is not one. `headerLength` is
// where the state's bytes begin. Headers of earlier releases (the path as it was) are read
// too.
std::optional<KeptVersion> ParseVersionHeader(std::string_view text, std::size_t& headerLength);

// A version's number as its file name has it, at least 8 digits: "00000012" for 12.
std::string VersionNumberText(std::uint64_t number);
// The number in a version file's name: "00000012.version", or for an unfinished one kept
// by an earlier release "<state folder>-00000012.version".
std::optional<std::uint64_t> NumberOfVersionFile(const std::string& name);

// `value` as `digits` lowercase hexadecimal digits, and back (16 digits, as Hex writes
// them for an identity).
std::string Hex(std::uint64_t value, int digits);
std::optional<std::uint64_t> ParseHex(std::string_view text);

}  // namespace valdrake
