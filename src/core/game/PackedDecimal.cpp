/*
 * Turns packed decimal into plain integers and back by spelling a value in one base and reading
 * that text in the other.
 */
#include "PackedDecimal.h"

#include "Conversions.h"
#include "StateError.h"

namespace valdrake {

namespace {

int LargestValue(int digits) {
    int largest = 1;
    for (int i = 0; i < digits; ++i) {
        largest *= 10;
    }
    return largest - 1;
}

}  // namespace

int DecodePackedDecimal(unsigned stored, int digits) {
    return StrToInt(IntToHex(stored, digits));
}

unsigned EncodePackedDecimal(int value, int digits) {
    // Checked before the text is built, so no minus sign or surplus digit reaches the hexadecimal
    // reading; two digits allow 0 to 99.
    if (value < 0 || value > LargestValue(digits)) {
        throw StateError(StateErrorKind::ValueOutOfRange,
                         IntToStr(value) + " does not fit in " + IntToStr(digits) +
                             " decimal digits (0 to " + IntToStr(LargestValue(digits)) + ")");
    }
    // The decimal digits of the value, read back as hexadecimal: 1234 -> $1234.
    return static_cast<unsigned>(StrToInt("$" + IntToStr(value)));
}

}  // namespace valdrake
