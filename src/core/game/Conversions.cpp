#include "Conversions.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "StateError.h"

namespace valdrake {

namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    throw StateError(StateErrorKind::InvalidInteger,
                     "'" + std::string(text) + "' is not a valid integer value");
}

// Reads all of `digits` as a hexadecimal number; fails on an empty text, a stray
// character (a sign too: from_chars takes none for an unsigned type) or an overflow of
// 64 bits.
bool HexDigitsIn(std::string_view digits, std::uint64_t& out) {
    if (digits.empty()) {
        return false;
    }
    const char* last = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), last, out, 16);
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

std::optional<std::int64_t> DecimalIn(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // For an unsigned type from_chars takes neither '-' nor '+', so a second sign (as
    // in "+-5") is refused here. Out of range, it still says where the digits end.
    std::uint64_t magnitude = 0;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, magnitude);
    if (ptr != last) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        magnitude = std::numeric_limits<std::uint64_t>::max();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        return magnitude > kMax ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(std::min(magnitude, kMax));
}

std::int32_t StrToInt(std::string_view text) {
    if (!text.empty() && text.front() == '$') {
        // Hexadecimal: the full 32 bits are allowed, as "$FFFFFFFF" means -1.
        std::uint64_t magnitude = 0;
        if (!HexDigitsIn(text.substr(1), magnitude) ||
            magnitude > std::numeric_limits<std::uint32_t>::max()) {
            ThrowNotAnInteger(text);
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    }
    const std::optional<std::int64_t> number = DecimalIn(text);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        ThrowNotAnInteger(text);
    }
    return static_cast<std::int32_t>(*number);
}

}  // namespace valdrake
