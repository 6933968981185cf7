/*
 * Works out where work RAM begins in the two bsnes state layouts that can be edited, and throws
 * LayerError for bytes that do not fit them. In a version 4 state the offset is a constant behind
 * a fixed header. In a version 27 state it moves with the cartridge's SRAM, whose size is deduced
 * from the total length and the profile the state names. The result is an offset into the span
 * passed in, and no state is kept between calls.
 */
#include "BsnesState.h"

#include <algorithm>
#include <string>

#include "ByteOrder.h"
#include "Conversions.h"
#include "LayerError.h"
#include "SaveStateLayout.h"

namespace valdrake {

namespace {

constexpr std::size_t kMercuryHashAt = 8;
constexpr std::size_t kMercuryHashLength = 64;
constexpr std::size_t kMercuryProfileAt = 8 + 64 + 512;
constexpr std::size_t kMercuryProfileLength = 16;
// Profile, then SRAM, then 10315 bytes of system, CPU, thread and PPU counter.
constexpr std::size_t kMercuryWramAfterSram = kMercuryProfileAt + kMercuryProfileLength + 10315;
static_assert(kMercuryWramAfterSram == 10915);

// A state of each profile for a cartridge without SRAM or other chips, measured on the
// states of libretro-bsnes-mercury 094+git20220807 under RetroArch 1.14.
struct MercuryProfile {
    std::string_view name;
    std::size_t lengthWithoutSram;
};
constexpr MercuryProfile kMercuryProfiles[] = {
    {"Accuracy", 289684},
    {"Balanced", 375848},
    {"Performance", 320941},
};

// bsnes gives a cartridge 1024 << n bytes of SRAM for the header's size code n of 1 to
// 7 (a code of 0 means none).
bool IsSramSize(std::size_t size) {
    // The bounds and the single-bit test together admit 2048, 4096 and so on up to 131072. A size
    // such as 6144 is refused, because 6144 & 6143 leaves 4096.
    return size >= 2048 && size <= 128 * 1024 && (size & (size - 1)) == 0;
}

bool IsHexDigit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr std::size_t kBsnes059WramAt = 8 + 4 + 512;
constexpr std::uint32_t kBsnes059Version = 4;

}  // namespace

bool IsBsnesMercuryState(std::span<const std::uint8_t> core) {
    return core.size() >= 8 && StartsWith(core, kBsnesMagic) &&
           ReadLe32(core, 4) == kBsnesMercuryVersion;
}

std::size_t LocateBsnesMercuryWram(std::span<const std::uint8_t> core) {
    if (!IsBsnesMercuryState(core)) {
        throw LayerError("the core's state is not a bsnes-mercury state");
    }
    // This has to come before the fields are read: it also proves that the hash and the profile
    // lie inside the span.
    if (core.size() < kMercuryWramAfterSram + kWramSize) {
        throw LayerError("the bsnes-mercury state is cut short");
    }
    if (!std::all_of(core.begin() + kMercuryHashAt,
                     core.begin() + kMercuryHashAt + kMercuryHashLength, IsHexDigit)) {
        throw LayerError("the bsnes-mercury state's ROM hash is damaged");
    }
    const auto profileField = core.subspan(kMercuryProfileAt, kMercuryProfileLength);
    const auto nameEnd = std::find(profileField.begin(), profileField.end(), std::uint8_t{0});
    const std::string profileName(profileField.begin(), nameEnd);
    // The name needs at least one NUL after it, and nothing but NULs from there on. Sixteen
    // non-zero bytes put nameEnd at the end, where all_of over an empty range would pass, so that
    // case is tested by itself.
    if (nameEnd == profileField.end() ||
        !std::all_of(nameEnd, profileField.end(), [](std::uint8_t c) { return c == 0; })) {
        throw LayerError("the bsnes-mercury state's profile is damaged");
    }
    const auto profile =
        std::find_if(std::begin(kMercuryProfiles), std::end(kMercuryProfiles),
                     [&](const MercuryProfile& p) { return p.name == profileName; });
    if (profile == std::end(kMercuryProfiles)) {
        throw LayerError("the bsnes-mercury state is of the unknown profile \"" + profileName +
                         "\"");
    }
    // The lengths are unsigned, so a shorter state must be turned away before the subtraction
    // below, which would wrap.
    if (core.size() < profile->lengthWithoutSram) {
        throw LayerError("the bsnes-mercury state is cut short");
    }
    // A Performance state of 329133 bytes leaves 329133 - 320941 = 8192 bytes of SRAM, which puts
    // work RAM at 10915 + 8192 = 19107.
    const std::size_t sram = core.size() - profile->lengthWithoutSram;
    if (sram != 0 && !IsSramSize(sram)) {
        throw LayerError("the bsnes-mercury state is " +
                         IntToStr(static_cast<std::int64_t>(core.size())) +
                         " bytes long, which fits no cartridge of the " + profileName + " profile");
    }
    return kMercuryWramAfterSram + sram;
}

std::size_t LocateBsnes059Wram(std::span<const std::uint8_t> core) {
    // The length is tested first because the version read below needs bytes 4 to 7.
    if (core.size() < 8 || !StartsWith(core, kBsnesMagic)) {
        throw LayerError("the snes module's state is not a bsnes state");
    }
    if (ReadLe32(core, 4) != kBsnes059Version) {
        throw LayerError("the snes module's state is of bsnes version " +
                         IntToStr(ReadLe32(core, 4)) + ", not 4");
    }
    if (core.size() < kBsnes059WramAt + kWramSize) {
        throw LayerError("the snes module's state is cut short");
    }
    return kBsnes059WramAt;
}

}  // namespace valdrake
