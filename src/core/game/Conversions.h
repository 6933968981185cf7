#pragma once

// The integer/text conversions the save-state values go through. Packed decimal is
// decoded by reading a value's hexadecimal digits as a decimal number, so these
// conversions decide which bytes are accepted and what a refusal says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valdrake {

// Upper-case hexadecimal digits of `value`, zero-padded on the left to at least
// `minDigits` digits: IntToHex(0x120, 4) == "0120".
std::string IntToHex(std::uint32_t value, int minDigits);

// Decimal digits of `value` without leading zeros.
std::string IntToStr(std::int64_t value);

// The number `text` spells in decimal: an optional sign ('+' or '-') and one or more
// digits 0-9, nothing else (no spaces, separators or base prefix); leading zeros count
// for nothing ("0100" is one hundred). A number too long for 64 bits is still a number
// and reads as the nearest one that fits, beyond any range a caller checks. Nothing
// when the text spells no number. Every decimal reading goes through this one: StrToInt
// refuses what does not fit in 32 bits, the windows' fields clamp (app::IntegerIn), the
// command-line tool checks each option's range.
std::optional<std::int64_t> DecimalIn(std::string_view text);

// Accepts what DecimalIn reads, or "$" followed by hexadecimal digits. Anything else,
// or a number outside the 32-bit range, fails with "'<text>' is not a valid integer
// value".
std::int32_t StrToInt(std::string_view text);

}  // namespace valdrake
