/*
 * Builds and reads the text header that stands before the state's bytes in a version file, along
 * with the times, numbers and names that go with it. VersionHeader writes one "key: value" line
 * after another and ParseVersionHeader takes them apart by key, with small writers and readers
 * paired for paths, identities and version numbers. The readers return nothing on malformed text
 * instead of throwing. A bad number, encoded path or identity makes ParseVersionHeader refuse the
 * whole header, while unreadable player values are merely left empty.
 */
#include "VersionFile.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "CalendarTime.h"

namespace valdrake {

namespace {

constexpr std::string_view kHeaderTitle = "Valdrake Hacker version of a save state";

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    // With at most nineteen digits the sum below cannot overflow: nineteen nines are still under
    // 2^64, while twenty digits could pass it. Leading zeros count towards the nineteen.
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::int64_t> ParseSigned(std::string_view text) {
    // Only one minus is taken off, so "-" leaves an empty text and "--5" a second sign;
    // ParseNumber refuses both, and a leading "+" too.
    const bool negative = !text.empty() && text.front() == '-';
    const auto magnitude = ParseNumber(negative ? text.substr(1) : text);
    if (!magnitude) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(*magnitude);
    return negative ? -value : value;
}

// The state's path as one line that holds any path: "%", line breaks and the other
// control characters as "%" and two hexadecimal digits.
std::string EncodedPath(const std::string& path) {
    std::string text;
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they stay as they are, so UTF-8 text is kept unchanged. Escaping
        // "%" itself is what makes decoding unambiguous.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%') {
            text += '%';
            text += "0123456789ABCDEF"[u >> 4];
            text += "0123456789ABCDEF"[u & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> DecodedPath(std::string_view text) {
    std::string path;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            path += text[at];
            continue;
        }
        // Two characters must follow the "%", so a text ending in "%" or "%4" is refused rather
        // than read past its end.
        if (at + 2 >= text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (const char c : text.substr(at + 1, 2)) {
            const auto digit = std::string_view("0123456789ABCDEF").find(c);
            if (digit == std::string_view::npos) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<int>(digit);
        }
        // "%25" gives 2 * 16 + 5 = 37, which is "%" again. The two digits are skipped here and the
        // "%" by the loop's own step.
        path += static_cast<char>(value);
        at += 2;
    }
    return path;
}

std::tm Broken(std::int64_t keptAt, bool local) {
    // Calendar time has whole seconds only: 1500 ms becomes second 1, and UtcTimeText adds the
    // other 500 ms back as ".500Z".
    const std::time_t seconds = static_cast<std::time_t>(keptAt / 1000);
    return local ? LocalCalendarTime(seconds) : UtcCalendarTime(seconds);
}

}  // namespace

std::string LocalTimeText(std::int64_t keptAt) {
    const std::tm parts = Broken(keptAt, true);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string UtcTimeText(std::int64_t keptAt) {
    const std::tm parts = Broken(keptAt, false);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    const auto millis = static_cast<int>(((keptAt % 1000) + 1000) % 1000);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", millis);
    return std::string(text) + fraction;
}

std::string Hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    // Fills from the right, leaving the zeros already there as padding: 0x1A in four digits is
    // "001a". Digits of `value` beyond the requested count are dropped, so the caller must ask for
    // enough.
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    // Exactly sixteen digits fill 64 bits, so the shifts below lose nothing. Upper-case digits are
    // refused, as Hex writes none.
    if (text.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = std::string_view("0123456789abcdef").find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

std::string VersionNumberText(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // The size is compared before subtracting, as the unsigned difference would wrap to a huge
    // count for numbers of nine or more digits. Such numbers are written unpadded.
    return std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

std::optional<std::uint64_t> NumberOfVersionFile(const std::string& name) {
    // The extension alone is no version name; at least one character must stand before it.
    if (name.size() <= kVersionExtension.size() || !name.ends_with(kVersionExtension)) {
        return std::nullopt;
    }
    const std::string stem = name.substr(0, name.size() - kVersionExtension.size());
    // The last dash counts, since the part before it may hold dashes of its own:
    // "my-game-00000012.version" gives 12. Without a dash the whole stem must be digits.
    const std::size_t dash = stem.rfind('-');
    return ParseNumber(dash == std::string::npos ? stem : stem.substr(dash + 1));
}

std::string VersionHeader(const std::string& fullPath, std::int64_t keptAt, std::uint64_t size,
                          const VersionFacts& facts, std::span<const ByteWrite> writes,
                          std::uint64_t writtenFile, std::uint64_t number) {
    std::string header(kHeaderTitle);
    // Releases before this one wrote "path: " and the path as it was, which a path holding
    // a line break cut short; they are still read.
    header += "\nencoded path: " + EncodedPath(fullPath);
    header += "\nkept: " + std::to_string(keptAt);
    header += "\nformat: " + facts.format;
    header += "\nvalues:";
    if (facts.values) {
        for (const int value : {facts.values->player1Score, facts.values->player1Lives,
                                facts.values->player2Score, facts.values->player2Lives}) {
            header += ' ' + std::to_string(value);
        }
    } else {
        header += " -";
    }
    header += "\nsize: " + std::to_string(size);
    // These three lines are present only when there are bytes to write, so a header without them
    // reads back with no unfinished writes. Two writes look like "writes: 100=66 101=18", offset
    // before value.
    if (!writes.empty()) {
        header += "\nwrites:";
        for (const ByteWrite& write : writes) {
            header += ' ' + std::to_string(write.offset) + '=' + std::to_string(write.value);
        }
        header += "\nfile: " + Hex(writtenFile, 16);
        // Named after the file, not its number: the number it takes once done.
        header += "\nnumber: " + std::to_string(number);
    }
    // This empty line is the only mark of where the state's bytes begin. A path cannot imitate it,
    // as EncodedPath leaves no line break in one.
    header += "\n\n";
    return header;
}

std::optional<KeptVersion> ParseVersionHeader(std::string_view text, std::size_t& headerLength) {
    // The first empty line ends the header, so later ones among the state's bytes do no harm.
    // `text` must reach at least that far, or the header is refused.
    const std::size_t end = text.find("\n\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // Set before the lines are checked, so the caller may use it only when a version is returned.
    headerLength = end + 2;
    KeptVersion version;
    bool sawTitle = false, sawKept = false, sawSize = false;
    std::size_t at = 0;
    while (at < end) {
        std::size_t lineEnd = text.find('\n', at);
        if (lineEnd > end) {
            lineEnd = end;
        }
        const std::string_view line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (!sawTitle) {
            if (line != kHeaderTitle) {
                return std::nullopt;
            }
            sawTitle = true;
            continue;
        }
        // Splits at the first ": " only, so a value may contain another. A line without one
        // becomes a key with an empty value, and a key that matches no branch below is skipped,
        // not refused.
        const std::size_t colon = line.find(": ");
        const std::string_view key = line.substr(0, colon);
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2);
        if (key == "path") {
            version.statePath = std::string(value);
        } else if (key == "encoded path") {
            auto path = DecodedPath(value);
            if (!path) {
                return std::nullopt;
            }
            version.statePath = std::move(*path);
        } else if (key == "kept") {
            const auto kept = ParseSigned(value);
            if (!kept) {
                return std::nullopt;
            }
            version.keptAt = *kept;
            sawKept = true;
        } else if (key == "format") {
            version.facts.format = std::string(value);
        } else if (key == "values" && value != "-") {
            std::istringstream in{std::string(value)};
            PlayerValues values;
            // All four numbers must be read before any is stored. A shorter or garbled list leaves
            // the values unset and the rest of the header still counts.
            if (in >> values.player1Score >> values.player1Lives >> values.player2Score >>
                values.player2Lives) {
                version.facts.values = values;
            }
        } else if (key == "size") {
            const auto size = ParseNumber(value);
            if (!size) {
                return std::nullopt;
            }
            version.size = *size;
            sawSize = true;
        } else if (key == "writes") {
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                const std::string_view item = rest.substr(0, space);
                rest =
                    space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
                const std::size_t equals = item.find('=');
                // Without "=" the whole item is taken as the offset and `byte` stays empty, which
                // refuses the header. A doubled space does the same, as it yields an empty item.
                const auto offset = ParseNumber(item.substr(0, equals));
                const auto byte = equals == std::string_view::npos
                                      ? std::nullopt
                                      : ParseNumber(item.substr(equals + 1));
                if (!offset || !byte || *byte > 0xFF) {
                    return std::nullopt;
                }
                version.unfinishedWrites.push_back({*offset, static_cast<std::uint8_t>(*byte)});
            }
        } else if (key == "number") {
            const auto number = ParseNumber(value);
            if (!number || *number > kMaxVersionNumber) {
                return std::nullopt;
            }
            version.number = *number;
        } else if (key == "file") {
            const auto identity = ParseHex(value);
            if (!identity) {
                return std::nullopt;
            }
            version.writtenFile = *identity;
        }
    }
    // The title, time and size are required; the other lines may be absent and leave their
    // defaults. The title test also catches a text that starts with the empty line, for which the
    // loop never runs.
    if (!sawTitle || !sawKept || !sawSize) {
        return std::nullopt;
    }
    return version;
}

}  // namespace valdrake
