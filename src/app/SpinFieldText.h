#pragma once

// The rules of the integer spin fields that hold the player values, on the field's text
// (UTF-8): what may be typed, what the text reads as, and what leaving the field does.

#include <optional>
#include <string>
#include <string_view>

namespace valdrake::app {

struct FieldRange {
    int minimum;
    int maximum;
};

// Whether `c` may be typed into a field: a decimal digit, a sign, or the decimal
// separator of the user's locale. What the text then spells is judged when it is read.
bool MayBeTypedIntoField(char32_t c, char32_t decimalSeparator);

// The number the text spells: an optional sign and decimal digits, nothing else (the
// core's DecimalIn). A number too long for an int is still a number, beyond any range
// a field can have, so it reads as the int nearest to it.
std::optional<int> IntegerIn(std::string_view text);

// The field's value: the number its text spells, or the minimum when it spells none.
int FieldValue(std::string_view text, FieldRange range);

// The text the field shows once the focus leaves it: the nearest bound in place of a
// number out of range; nothing when the text stays as it is.
std::optional<std::string> TextOnLeaving(std::string_view text, FieldRange range);

// The text for a value given to the field, clamped to its range.
std::string FieldText(int value, FieldRange range);

}  // namespace valdrake::app
