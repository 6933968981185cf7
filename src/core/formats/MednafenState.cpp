/*
 * Walks a Mednafen state from its header over the preview image and through the sections and their
 * entries, to find the offset of SNES work RAM. Each length is checked against what is left before
 * it is used, and a size that does not add up throws LayerError. Work RAM is either an entry of
 * its own or lies inside a nested bsnes state, for which LocateBsnes059Wram gives the inner
 * offset. The walk goes on to the end after a find, so damage further on still refuses the state.
 */
#include "MednafenState.h"

#include <optional>
#include <string>

#include "BsnesState.h"
#include "ByteOrder.h"
#include "Conversions.h"
#include "LayerError.h"
#include "SaveStateLayout.h"

namespace valdrake {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kSectionHeaderSize = 36;  // 32-byte name, u32 size
// Mednafen refuses to load states of versions before this.
constexpr std::uint32_t kOldestVersion = 0x900;
constexpr std::uint32_t kBigEndianFlag = 0x80000000u;

std::string Text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The section's name: the bytes before the first NUL.
std::string SectionName(std::span<const std::uint8_t> field) {
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) {
        ++length;
    }
    return Text(field.first(length));
}

}  // namespace

std::size_t LocateMednafenWram(std::span<const std::uint8_t> state) {
    if (state.size() < kHeaderSize || !StartsWith(state, kMednafenMagic)) {
        throw LayerError("the Mednafen header is damaged");
    }
    const std::uint32_t version = ReadLe32(state, 16);
    if (version < kOldestVersion) {
        throw LayerError("the Mednafen state is of a version older than Mednafen loads");
    }
    // The top bit is a flag and not part of the length, so 0x80001000 counts as 4096 bytes.
    const std::uint64_t total = ReadLe32(state, 20) & ~kBigEndianFlag;
    if (total != state.size()) {
        throw LayerError(
            "the Mednafen state is " + IntToStr(static_cast<std::int64_t>(state.size())) +
            " bytes long, but its header says " + IntToStr(static_cast<std::int64_t>(total)));
    }
    const std::uint64_t preview = std::uint64_t{ReadLe32(state, 24)} * ReadLe32(state, 28) * 3;
    if (preview > state.size() - kHeaderSize) {
        throw LayerError("the Mednafen preview image is cut short");
    }

    std::optional<std::size_t> wram;
    // The caller gets a single offset, which could stand for just one of two copies, so a second
    // find is an error.
    auto found = [&](std::size_t at) {
        if (wram) {
            throw LayerError("the Mednafen state holds work RAM twice");
        }
        wram = at;
    };
    // A 256 x 224 preview takes 172032 bytes, so the first section header would be at 172064.
    std::size_t at = kHeaderSize + static_cast<std::size_t>(preview);
    while (at < state.size()) {
        // Here and below the bytes left are compared, not a sum of offsets: at does not pass the
        // end, so the subtraction cannot wrap.
        if (state.size() - at < kSectionHeaderSize) {
            throw LayerError("a Mednafen section header is cut short");
        }
        const std::string section = SectionName(state.subspan(at, 32));
        if (section.empty()) {
            throw LayerError("a Mednafen section has no name");
        }
        const std::uint32_t sectionSize = ReadLe32(state, at + 32);
        at += kSectionHeaderSize;
        if (state.size() - at < sectionSize) {
            throw LayerError("the Mednafen section " + section + " is cut short");
        }
        const std::size_t sectionEnd = at + sectionSize;
        while (at < sectionEnd) {
            const std::size_t nameLength = state[at];
            // An entry's header is one length byte, the name and a four-byte size, so WRAM needs 9
            // bytes. They must all lie in this section before the name and size are read.
            if (sectionEnd - at < 1 + nameLength + 4) {
                throw LayerError("an entry of the Mednafen section " + section + " is cut short");
            }
            const std::string entry = Text(state.subspan(at + 1, nameLength));
            const std::uint32_t size = ReadLe32(state, at + 1 + nameLength);
            at += 1 + nameLength + 4;
            // Since an entry may not run past its section, the inner loop stops exactly at
            // sectionEnd, where the next section header starts.
            if (sectionEnd - at < size) {
                throw LayerError("the Mednafen entry " + section + "/" + entry + " is cut short");
            }
            // The section is compared as well as the entry, so an entry WRAM elsewhere is passed
            // over. For OmniCat the inner offset counts from the entry's data: data at 1000 gives
            // work RAM at 1524.
            if (section == "SNES" && entry == "WRAM") {
                // snes_faust
                if (size != kWramSize) {
                    throw LayerError("the Mednafen entry SNES/WRAM is " + IntToStr(size) +
                                     " bytes long instead of 131072");
                }
                found(at);
            } else if (section == "DATA" && entry == "OmniCat") {
                // snes: the bsnes 0.59 core's own state
                found(at + LocateBsnes059Wram(state.subspan(at, size)));
            }
            at += size;
        }
    }
    if (!wram) {
        throw LayerError("the Mednafen state holds no SNES work RAM");
    }
    return *wram;
}

}  // namespace valdrake
