#include "SpinFieldText.h"

#include <algorithm>
#include <limits>

namespace valdrake::app {

bool MayBeTypedIntoField(char32_t c, char32_t decimalSeparator) {
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == decimalSeparator;
}

std::optional<int> IntegerIn(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = std::min(kLimit, magnitude * 10 + (c - '0'));
    }
    const long long number = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(number, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

int FieldValue(std::string_view text, FieldRange range) {
    return IntegerIn(text).value_or(range.minimum);
}

std::optional<std::string> TextOnLeaving(std::string_view text, FieldRange range) {
    const std::optional<int> number = IntegerIn(text);
    if (!number || (*number >= range.minimum && *number <= range.maximum)) {
        return std::nullopt;
    }
    return FieldText(*number, range);
}

std::string FieldText(int value, FieldRange range) {
    return std::to_string(std::clamp(value, range.minimum, range.maximum));
}

}  // namespace valdrake::app
