#pragma once

// Packed decimal as the game stores its scores and lives: two decimal digits per byte,
// the more significant in the high four bits (0x42 means 42); a two-byte value keeps its
// low two digits in the byte at the lower offset (1234 is stored as 0x34, 0x12).
//
// Both directions go through text: the stored value's hexadecimal digits are the
// number's decimal digits. A stored digit above 9 therefore fails with the conversion
// message naming the digits, e.g. "'1F' is not a valid integer value".

namespace valdrake {

// `stored` is the raw byte or little-endian word; `digits` is 2 per byte.
int DecodePackedDecimal(unsigned stored, int digits);

// The raw byte or word for `value`; a value outside 0..(10^digits - 1) is refused
// with StateError(ValueOutOfRange).
unsigned EncodePackedDecimal(int value, int digits);

}  // namespace valdrake
