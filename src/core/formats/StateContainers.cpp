/*
 * Walks the block structure of an uncompressed save state to find the offset at which the
 * console's work RAM starts. Each kind of content pairs a locator with a signature test, except
 * Mesen's, which has no test. The tests look only at the first bytes, while the locators need the
 * whole content and throw LayerError when its lengths do not add up. The Snes9x walk serves both a
 * bare stream and one nested in a RetroArch container, where its result is shifted by the position
 * of the core's state. Nothing is kept between calls.
 */
#include "StateContainers.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "BsnesState.h"
#include "ByteOrder.h"
#include "Conversions.h"
#include "LayerError.h"
#include "MednafenState.h"
#include "MesenState.h"
#include "SaveStateLayout.h"

namespace valdrake {

namespace {

constexpr std::string_view kSnes9xMagic = "#!s9xsnp:";
constexpr std::size_t kSnes9xHeaderSize = 14;  // magic, four digits, newline
constexpr std::size_t kBlockHeaderSize = 11;   // "NNN:LLLLLL:"
constexpr std::string_view kRetroArchMagic("RASTATE\x01", 8);

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool IsNameCharacter(std::uint8_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z');
}

// Does no bounds check: callers first make sure that `at + length` lies within `bytes`.
std::string BlockName(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), length);
}

// Offset of the RAM block's data within `stream`, a Snes9x block stream.
std::size_t LocateRamBlock(std::span<const std::uint8_t> stream) {
    // The size test must come first, since the later ones index up to byte 13. The signature fills
    // bytes 0 to 8, the digits 9 to 12 and the newline 13.
    if (stream.size() < kSnes9xHeaderSize || !StartsWith(stream, kSnes9xMagic) ||
        !IsDigit(stream[9]) || !IsDigit(stream[10]) || !IsDigit(stream[11]) ||
        !IsDigit(stream[12]) || stream[13] != '\n') {
        throw LayerError("the Snes9x header is damaged");
    }
    std::optional<std::size_t> ram;
    std::size_t at = kSnes9xHeaderSize;
    // The walk goes on after RAM is found, so that a second RAM block or a damaged tail is still
    // refused. Since no block may pass the end, the loop stops exactly at it.
    while (at < stream.size()) {
        if (stream.size() - at < kBlockHeaderSize) {
            throw LayerError("a Snes9x block header is cut short");
        }
        const auto header = stream.subspan(at, kBlockHeaderSize);
        if (!IsNameCharacter(header[0]) || !IsNameCharacter(header[1]) ||
            !IsNameCharacter(header[2]) || header[3] != ':' || header[10] != ':') {
            throw LayerError("a Snes9x block header is damaged");
        }
        std::uint64_t length = 0;
        if (header[4] == '-' && header[5] == '-') {
            // The top byte comes first: 00 0F 42 40 gives 1000000, the smallest length accepted in
            // this form.
            length = std::uint64_t{header[6]} << 24 | std::uint64_t{header[7]} << 16 |
                     std::uint64_t{header[8]} << 8 | header[9];
            // Six decimal digits can say any length up to 999999, so the binary form is valid only
            // above that.
            if (length <= 999999) {
                throw LayerError("a Snes9x block header is damaged");
            }
        } else {
            for (std::size_t i = 4; i < 10; ++i) {
                if (!IsDigit(header[i])) {
                    throw LayerError("a Snes9x block header is damaged");
                }
                length = length * 10 + (header[i] - '0');
            }
        }
        const std::string name = BlockName(stream, at, 3);
        at += kBlockHeaderSize;
        // Compared with what remains rather than by adding to `at`, which cannot wrap and makes
        // the cast below lossless.
        if (stream.size() - at < length) {
            throw LayerError("the Snes9x block " + name + " is cut short");
        }
        if (name == "RAM") {
            if (ram) {
                throw LayerError("the Snes9x state holds two RAM blocks");
            }
            if (length != kWramSize) {
                throw LayerError("the Snes9x RAM block is " +
                                 IntToStr(static_cast<std::int64_t>(length)) +
                                 " bytes long instead of 131072");
            }
            ram = at;
        }
        at += static_cast<std::size_t>(length);
    }
    if (!ram) {
        throw LayerError("the Snes9x state holds no RAM block");
    }
    return *ram;
}

// Relies on the signature having been matched: it skips those 8 bytes unchecked, and with fewer
// the unsigned subtraction below would wrap.
WramLocation LocateInRetroArch(std::span<const std::uint8_t> content) {
    WramLocation location;
    location.container = &containers::kRetroArch;
    std::optional<std::pair<std::size_t, std::size_t>> memory;  // offset, length
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (content.size() - at < 8) {
            throw LayerError("the RetroArch state is cut short");
        }
        const std::string id = BlockName(content, at, 4);
        const std::uint64_t length = ReadLe32(content, at + 4);
        // Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays. The sum is made in 64 bits,
        // so a length near the 32-bit limit cannot wrap to a small one.
        const std::uint64_t padded = (length + 7) / 8 * 8;
        at += 8;
        if (content.size() - at < padded) {
            throw LayerError("the RetroArch block '" + id + "' is cut short");
        }
        if (id == "MEM ") {
            if (memory) {
                throw LayerError("the RetroArch state holds two MEM blocks");
            }
            // Keeps the length without padding, because the Snes9x walk would take padding bytes
            // for a further block header.
            memory = {at, static_cast<std::size_t>(length)};
        } else if (id == "RPLY") {
            location.hasReplay = true;
        } else if (id == "END ") {
            ended = true;
        }
        // Blocks with other ids are passed over by length alone; END is stepped over too, so its
        // own length counts in the check below.
        at += static_cast<std::size_t>(padded);
    }
    if (at != content.size()) {
        throw LayerError("the RetroArch state goes on after its END block");
    }
    if (!memory) {
        throw LayerError("the RetroArch state holds no MEM block");
    }
    // The core's state is judged only after the whole container has added up.
    const auto core = content.subspan(memory->first, memory->second);
    if (StartsWith(core, kSnes9xMagic)) {
        // The inner offset counts from the core's state. With MEM first, its data starts at 16,
        // and a RAM block leading the stream puts work RAM at 16 + 14 + 11 = 41.
        location.wramOffset = memory->first + LocateRamBlock(core);
    } else if (IsBsnesMercuryState(core)) {
        location.container = &containers::kRetroArchBsnesMercury;
        location.wramOffset = memory->first + LocateBsnesMercuryWram(core);
    } else {
        throw LayerError(
            "the RetroArch state is of a core other than Snes9x and bsnes-mercury (it starts " +
            DescribeStart(core) + ")");
    }
    return location;
}

bool SignedAsSnes9xStream(std::span<const std::uint8_t> start) {
    return StartsWith(start, kSnes9xMagic);
}

WramLocation LocateInSnes9xStream(std::span<const std::uint8_t> stream) {
    return {&containers::kSnes9xStream, LocateRamBlock(stream)};
}

// RetroArch writes the core's state as its first block.
bool FirstBlockIsBsnesMercury(std::span<const std::uint8_t> start) {
    // The 8 signature bytes, then the block's four-character id and 4-byte length.
    constexpr std::size_t kFirstBlockData = 16;
    return start.size() >= kFirstBlockData && StartsWith(start.subspan(8), "MEM ") &&
           IsBsnesMercuryState(start.subspan(kFirstBlockData));
}

// Takes whatever the bsnes-mercury test turns down, including a start too short to show the core,
// so a RetroArch signature always matches exactly one of the two kinds.
bool SignedAsRetroArch(std::span<const std::uint8_t> start) {
    return StartsWith(start, kRetroArchMagic) && !FirstBlockIsBsnesMercury(start);
}

bool SignedAsRetroArchBsnesMercury(std::span<const std::uint8_t> start) {
    return StartsWith(start, kRetroArchMagic) && FirstBlockIsBsnesMercury(start);
}

bool SignedAsMednafen(std::span<const std::uint8_t> start) {
    return StartsWith(start, kMednafenMagic);
}

WramLocation LocateInMednafen(std::span<const std::uint8_t> state) {
    return {&containers::kMednafen, LocateMednafenWram(state)};
}

WramLocation LocateInMesen(std::span<const std::uint8_t> records) {
    return {&containers::kMesen, LocateMesenWram(records)};
}

}  // namespace

namespace containers {
const Container kSnes9xStream{SignedAsSnes9xStream, LocateInSnes9xStream};
const Container kRetroArch{SignedAsRetroArch, LocateInRetroArch};
// Shares its locator with the kind above, so the container in the result comes from the core
// actually found, not from the signature test.
const Container kRetroArchBsnesMercury{SignedAsRetroArchBsnesMercury, LocateInRetroArch};
const Container kMednafen{SignedAsMednafen, LocateInMednafen};
// Code that tries signatures must check this pointer for null before calling it.
const Container kMesen{nullptr, LocateInMesen};
}  // namespace containers

std::string DescribeStart(std::span<const std::uint8_t> content) {
    // Without this, the text would break off after "with ".
    if (content.empty()) {
        return "with nothing";
    }
    const std::size_t shown = std::min<std::size_t>(content.size(), 8);
    std::size_t printable = 0;
    // Stops at the first byte outside printable ASCII, so letters after it are shown in
    // hexadecimal.
    while (printable < shown && content[printable] >= 0x20 && content[printable] < 0x7F) {
        ++printable;
    }
    // A signature in letters reads better as text; a short run of letters is noise.
    if (printable < 3) {
        printable = 0;
    }
    std::string text = "with ";
    if (printable > 0) {
        text +=
            "\"" +
            std::string(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(printable)) +
            "\"";
    }
    // RASTATE and its 0x01 byte give the seven letters in quotes, then the last byte in
    // hexadecimal; eight printable characters leave nothing to add.
    if (printable < shown) {
        text += printable > 0 ? " and the bytes" : "the bytes";
        for (std::size_t i = printable; i < shown; ++i) {
            text += " " + IntToHex(content[i], 2);
        }
    }
    return text;
}

}  // namespace valdrake
