#pragma once

// The integer/text conversions the save-state values go through. Packed decimal is
// decoded by reading a value's hexadecimal digits as a decimal number, so these
// conversions decide which bytes are accepted and what a refusal says.

#include <cstdint>
#include <string>
#include <string_view>

namespace valdrake {

// Upper-case hexadecimal digits of `value`, zero-padded on the left to at least
// `minDigits` digits: IntToHex(0x120, 4) == "0120".
std::string IntToHex(std::uint32_t value, int minDigits);

// Decimal digits of `value` without leading zeros.
std::string IntToStr(std::int64_t value);

// Accepts decimal digits with an optional sign, or "$" followed by hexadecimal digits.
// Anything else, or a number outside the 32-bit range, fails with
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace valdrake
