/*
 * Reads a spin field's text as an int and writes ints back as text. FieldValue and TextOnLeaving
 * both read through IntegerIn, so they agree on what counts as a number.
 */
#include "SpinFieldText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Conversions.h"

namespace valdrake::app {

bool MayBeTypedIntoField(char32_t c, char32_t decimalSeparator) {
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == decimalSeparator;
}

std::optional<int> IntegerIn(std::string_view text) {
    const std::optional<std::int64_t> number = DecimalIn(text);
    if (!number) {
        return std::nullopt;
    }
    // Clamping in 64 bits before the cast turns 3000000000 into 2147483647 instead of a wrapped
    // negative.
    return static_cast<int>(std::clamp<std::int64_t>(*number, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int FieldValue(std::string_view text, FieldRange range) {
    return IntegerIn(text).value_or(range.minimum);
}

std::optional<std::string> TextOnLeaving(std::string_view text, FieldRange range) {
    const std::optional<int> number = IntegerIn(text);
    // An in-range number keeps its typed spelling: "007" in 0 to 99 is not rewritten.
    if (!number || (*number >= range.minimum && *number <= range.maximum)) {
        return std::nullopt;
    }
    return FieldText(*number, range);
}

std::string FieldText(int value, FieldRange range) {
    return std::to_string(std::clamp(value, range.minimum, range.maximum));
}

}  // namespace valdrake::app
