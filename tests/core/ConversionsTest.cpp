/*
 * Pins down the number conversions at their edges: reading decimal and dollar-hex text, printing
 * hex, and packing decimal digits in both directions. Tables pair an input with its expected
 * result, and a loop runs through them, printing the input when a check fails. Refusals go through
 * FailureOf, which gets the action and the expected error kind; where the wording matters, its
 * result is compared with the full message. The tests share no state, so their order is free.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Conversions.h"
#include "Failure.h"
#include "PackedDecimal.h"
#include "StateError.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using test::FailureOf;

// The one decimal reading that StrToInt, the windows' fields and the command-line
// tool's options all go through.
TEST(DecimalIn, ReadsASignAndDigitsAndNothingElse) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        // Empty means the text is not a number. Digits beyond 64 bits are not refused but held at
        // the nearest limit: 9223372036854775808 gives kMax. A stray character after such digits
        // still makes the text invalid.
        std::optional<std::int64_t> number;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"0100", 100},
        {"+7", 7},
        {"-5", -5},
        {"-0", 0},
        {"000000000000000000000000000042", 42},
        {"2147483648", 2147483648},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999999999", kMin},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"+-5", std::nullopt},
        {"1-", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1,5", std::nullopt},
        {"$10", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"99999999999999999999x", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic three in UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalIn(c.text), c.number) << c.text;
    }
}

TEST(StrToInt, AcceptsSignedDecimalAndDollarHex) {
    const struct {
        const char* text;
        // Dollar hex fills the 32 bits as a pattern, so $FFFFFFFF is -1, whereas a decimal must
        // fit the signed range.
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"0042", 42},
        {"-17", -17},
        {"+5", 5},
        {"$1234", 0x1234},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RefusesEverythingElseNamingTheText) {
    // $100000000 needs 33 bits. 2147483648 is one past the 32-bit maximum, though DecimalIn reads
    // it, so StrToInt needs its own range check.
    for (const char* text : {"", "-", "+", "$", "1A", "0x10", " 5", "5 ", "--5", "+-5", "$-1",
                             "$100000000", "2147483648", "-2147483649", "1.5"}) {
        EXPECT_EQ(FailureOf([&] { StrToInt(text); }, StateErrorKind::InvalidInteger),
                  "'" + std::string(text) + "' is not a valid integer value");
    }
}

TEST(IntToHex, PadsToTheMinimumWithUpperCaseDigits) {
    EXPECT_EQ(IntToHex(0x120, 4), "0120");
    EXPECT_EQ(IntToHex(0xB, 2), "0B");
    // The width is a minimum: five digits stay five, since cutting them would change the value.
    EXPECT_EQ(IntToHex(0xABCDE, 4), "ABCDE");
    EXPECT_EQ(IntToHex(0, 1), "0");
}

TEST(PackedDecimal, EncodesAndDecodesBothWidths) {
    const struct {
        int value;
        int digits;
        // Each decimal digit takes four bits, so 120 is stored as 0x0120, which is 288 as a plain
        // number.
        unsigned stored;
    } cases[] = {
        {0, 4, 0x0000}, {5, 4, 0x0005}, {120, 4, 0x0120}, {1234, 4, 0x1234}, {9999, 4, 0x9999},
        {0, 2, 0x00},   {7, 2, 0x07},   {42, 2, 0x42},    {99, 2, 0x99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePackedDecimal(c.value, c.digits), c.stored) << c.value;
        EXPECT_EQ(DecodePackedDecimal(c.stored, c.digits), c.value) << c.value;
    }
}

// In 0x1F the low four bits hold 15, which is no decimal digit. The message pads to the field's
// width, hence '0A' for two digits and '000B' for four.
TEST(PackedDecimal, DecodingADigitAboveNineNamesTheDigits) {
    EXPECT_EQ(FailureOf([] { DecodePackedDecimal(0x1F, 2); }, StateErrorKind::InvalidInteger),
              "'1F' is not a valid integer value");
    EXPECT_EQ(FailureOf([] { DecodePackedDecimal(0x0A, 2); }, StateErrorKind::InvalidInteger),
              "'0A' is not a valid integer value");
    EXPECT_EQ(FailureOf([] { DecodePackedDecimal(0x000B, 4); }, StateErrorKind::InvalidInteger),
              "'000B' is not a valid integer value");
}

TEST(PackedDecimal, RefusesToEncodeWhatDoesNotFit) {
    // The first pair is spelled out because the list's element type is deduced from it. 100 and
    // 10000 are each one past the largest value for their width.
    for (const auto& [value, digits] : {std::pair{-1, 2}, {100, 2}, {10000, 4}, {-5, 4}}) {
        FailureOf([&] { EncodePackedDecimal(value, digits); }, StateErrorKind::ValueOutOfRange);
    }
}

}  // namespace
}  // namespace valdrake
