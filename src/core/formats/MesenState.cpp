/*
 * Steps through the records of an unpacked Mesen state, each a NUL-ended key, a length and a
 * value, to find where the work RAM value begins. Names and lengths are checked as it goes, and
 * LayerError is thrown for the first that does not fit. The whole run is read even after work RAM
 * is found, so a second copy or a cut record behind it is still noticed.
 */
#include "MesenState.h"

#include <optional>
#include <string>

#include "ByteOrder.h"
#include "Conversions.h"
#include "LayerError.h"
#include "SaveStateLayout.h"

namespace valdrake {

namespace {

constexpr std::string_view kWramKey = "memoryManager.workRam";

}  // namespace

std::size_t LocateMesenWram(std::span<const std::uint8_t> records) {
    std::optional<std::size_t> wram;
    std::size_t at = 0;
    while (at < records.size()) {
        std::size_t keyEnd = at;
        while (keyEnd < records.size() && records[keyEnd] != 0) {
            // Bytes 33 to 126 are allowed in a key, so a space is refused too.
            if (records[keyEnd] <= ' ' || records[keyEnd] >= 127) {
                throw LayerError("a Mesen record's name is damaged");
            }
            ++keyEnd;
        }
        // Either the key is empty or the data ran out before its NUL.
        if (keyEnd == at || keyEnd == records.size()) {
            throw LayerError("a Mesen record's name is damaged");
        }
        const std::string key(records.begin() + static_cast<std::ptrdiff_t>(at),
                              records.begin() + static_cast<std::ptrdiff_t>(keyEnd));
        at = keyEnd + 1;
        // The NUL was found inside the data, so at is at most the size here and the subtraction
        // cannot wrap.
        if (records.size() - at < 4) {
            throw LayerError("the Mesen record " + key + " is cut short");
        }
        const std::uint32_t length = ReadLe32(records, at);
        at += 4;
        if (records.size() - at < length) {
            throw LayerError("the Mesen record " + key + " is cut short");
        }
        if (key == kWramKey) {
            if (wram) {
                throw LayerError("the Mesen state holds work RAM twice");
            }
            if (length != kWramSize) {
                throw LayerError("the Mesen record " + key + " is " + IntToStr(length) +
                                 " bytes long instead of 131072");
            }
            wram = at;
        }
        at += length;
    }
    if (!wram) {
        throw LayerError("the Mesen state holds no SNES work RAM");
    }
    return *wram;
}

}  // namespace valdrake
