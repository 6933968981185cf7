#include "Conversions.h"

#include <charconv>
#include <limits>

#include "StateError.h"

namespace valdrake {

namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    throw StateError(StateErrorKind::InvalidInteger,
                     "'" + std::string(text) + "' is not a valid integer value");
}

// Parses all of `digits` in `base`; fails on an empty text, a stray character or
// an overflow of 64 bits.
bool ParseDigits(std::string_view digits, int base, std::uint64_t& out) {
    if (digits.empty()) {
        return false;
    }
    const char* first = digits.data();
    const char* last = first + digits.size();
    // For an unsigned type from_chars takes neither '-' nor '+', so a second sign
    // (as in "+-5") is refused here.
    auto [ptr, ec] = std::from_chars(first, last, out, base);
    return ec == std::errc() && ptr == last;
}

}  // namespace

std::string IntToHex(std::uint32_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Least significant digit first, then turned round.
    std::string text;
    do {
        text.push_back(kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(text.size()) < minDigits) {
        text.push_back('0');
    }
    return {text.rbegin(), text.rend()};
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::int32_t StrToInt(std::string_view text) {
    std::uint64_t magnitude = 0;
    if (!text.empty() && text.front() == '$') {
        // Hexadecimal: the full 32 bits are allowed, as "$FFFFFFFF" means -1.
        if (!ParseDigits(text.substr(1), 16, magnitude) ||
            magnitude > std::numeric_limits<std::uint32_t>::max()) {
            ThrowNotAnInteger(text);
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    }

    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (!ParseDigits(digits, 10, magnitude)) {
        ThrowNotAnInteger(text);
    }
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    if (magnitude > limit) {
        ThrowNotAnInteger(text);
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

}  // namespace valdrake
