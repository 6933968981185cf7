// The window's text rules: how failures are worded, what the spin fields read and do
// with their text, the Load dialog's filters and the About box's texts.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "AboutText.h"
#include "FailureText.h"
#include "FileFilters.h"
#include "SpinFieldText.h"
#include "StateError.h"

namespace valdrake::app {
namespace {

// The rows sit on both sides of '.', which is 46 in ASCII. A last character above it, such as '/'
// (47), a digit or a letter, gets a full stop; '!' (33), the quote (39), ',' (44), '-' (45) and
// '.' itself leave the text as it is. The smiley's UTF-8 bytes are all above 127, so a comparison
// of signed chars would see them as negative and lose that full stop. Empty text has no last
// character and stays empty.
TEST(FailureTextTest, AFullStopFollowsALastCharacterThatSortsAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Stream write error", "Stream write error."},
        {"'1F' is not a valid integer value", "'1F' is not a valid integer value."},
        {"Cannot open file C:\\states\\a.zs1", "Cannot open file C:\\states\\a.zs1."},
        {"Cannot open file /tmp/states/", "Cannot open file /tmp/states/."},  // '/' > '.'
        {"Ends in a digit 0", "Ends in a digit 0."},
        {"Already ends.", "Already ends."},
        {"Ends in a quote '", "Ends in a quote '"},  // '\'' < '.'
        {"Ends with a comma,", "Ends with a comma,"},
        {"Stops!", "Stops!"},
        {"Ends in a hyphen -", "Ends in a hyphen -"},
        {"Välkommen ☺", "Välkommen ☺."},  // beyond ASCII sorts after '.'
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayText(c.message), c.shown) << c.message;
    }
}

// The reason goes after a line break, with its first letter raised to a capital and a full stop of
// its own.
TEST(FailureTextTest, TheReasonIsASecondLine) {
    EXPECT_EQ(FailureText(StateError(StateErrorKind::CannotOpen, "Cannot open file a.zst",
                                     "another program has it open")),
              "Cannot open file a.zst.\nAnother program has it open.");
    EXPECT_EQ(FailureText(StateError(StateErrorKind::WriteFailed, "Stream write error",
                                     "no space left on the disk")),
              "Stream write error.\nNo space left on the disk.");
    // Without a reason there is no line break and no second line.
    EXPECT_EQ(FailureText(
                  StateError(StateErrorKind::InvalidInteger, "'0A' is not a valid integer value")),
              "'0A' is not a valid integer value.");
    // An exception of another type is worded from its message alone, by the same full stop rule.
    EXPECT_EQ(FailureText(std::runtime_error("Stream read error")), "Stream read error.");
}

// The separator is an argument, so the answer for ',' and '.' depends on the caller's locale and
// not on a fixed character.
TEST(SpinFieldTextTest, OnlyDigitsSignsAndTheDecimalSeparatorCanBeTyped) {
    for (const char32_t c : {U'0', U'5', U'9', U'+', U'-', U','}) {
        // The cast makes a failure print the code point as a number, since C++20 has no stream
        // output for char32_t.
        EXPECT_TRUE(MayBeTypedIntoField(c, U',')) << static_cast<unsigned>(c);
    }
    // With ',' as the separator '.' is refused, and so is a digit from outside ASCII, here the
    // Arabic three.
    for (const char32_t c : {U'.', U'a', U'$', U'e', U' ', U'x', U'٣', U'\t'}) {
        EXPECT_FALSE(MayBeTypedIntoField(c, U',')) << static_cast<unsigned>(c);
    }
    EXPECT_TRUE(MayBeTypedIntoField(U'.', U'.'));
}

// A number too large for an int stops at the nearest limit instead of failing: 2147483648 is one
// past the maximum and reads as 2147483647. No number at all is a separate result, nullopt, which
// covers a lone sign, a decimal separator, a leading space and a sign in the wrong place.
TEST(SpinFieldTextTest, TheTextReadsAsTheNumberItSpellsOrTheMinimum) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"0100", 100},
        {"+7", 7},
        {"-5", -5},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"99999999999999999999999999999", kMax},
        {"-2147483648", kMin},
        {"-99999999999999999999999999999", kMin},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
        {"1-", std::nullopt},
        {" 5", std::nullopt},
        {"$10", std::nullopt},
    };
    const FieldRange lives{0, 99};
    for (const auto& c : cases) {
        EXPECT_EQ(IntegerIn(c.text), c.number) << c.text;
        // FieldValue does not bring the number into range: "1234" stays 1234 although lives end at
        // 99. The 0 in value_or is the minimum of this range, used when the text is no number.
        EXPECT_EQ(FieldValue(c.text, lives), c.number.value_or(0)) << c.text;
    }
    // A minimum other than zero shows that the fallback comes from the range and is not a fixed 0.
    EXPECT_EQ(FieldValue("-", FieldRange{5, 10}), 5);
}

// TextOnLeaving gives the text to put into the field, or nullopt when the field keeps what it has.
// A number beyond an int still ends at the correct end of the range.
TEST(SpinFieldTextTest, LeavingTheFieldBringsANumberIntoRange) {
    const FieldRange score{0, 9999};
    const FieldRange lives{0, 99};
    EXPECT_EQ(TextOnLeaving("150", lives), "99");
    EXPECT_EQ(TextOnLeaving("100", lives), "99");
    EXPECT_EQ(TextOnLeaving("-1", lives), "0");
    EXPECT_EQ(TextOnLeaving("123456789012345678901234567890", score), "9999");
    EXPECT_EQ(TextOnLeaving("-123456789012345678901234567890", score), "0");
    // "0099" and "+5" are in range, so their spelling is kept and not rewritten as 99 or 5. Text
    // that is no number is left alone too, not replaced by the minimum.
    for (const char* unchanged : {"99", "0", "0099", "+5", "", "-", "1,5"}) {
        EXPECT_EQ(TextOnLeaving(unchanged, lives), std::nullopt) << unchanged;
    }
    // FieldText goes the other way, from number to text, and limits the number to the range first:
    // 100 becomes "99" and -3 becomes "0".
    EXPECT_EQ(FieldText(1234, score), "1234");
    EXPECT_EQ(FieldText(100, lives), "99");
    EXPECT_EQ(FieldText(-3, lives), "0");
}

TEST(FileFiltersTest, TheLoadDialogListsZsnesFirstAndAllFilesLast) {
    const std::vector<FileFilter> filters = LoadDialogFilters();
    // Stops the test here on a wrong count, because the indexing below would read past the end of
    // the vector.
    ASSERT_EQ(filters.size(), 6u);
    EXPECT_EQ(filters[0].description, "ZSNES Save States (*zs*)");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.zs*"});
    EXPECT_EQ(filters[1].description, "Snes9x Save States");
    EXPECT_EQ(filters[1].patterns,
              (std::vector<std::string>{"*.0[0-9][0-9]", "*.frz", "*.oops", "*.undo"}));
    EXPECT_EQ(filters[2].description, "RetroArch Save States");
    EXPECT_EQ(filters[2].patterns,
              (std::vector<std::string>{"*.state", "*.state[0-9]*", "*.state.auto"}));
    EXPECT_EQ(filters[3].description, "Mednafen Save States");
    EXPECT_EQ(filters[3].patterns, (std::vector<std::string>{"*.mc?", "*.mca"}));
    EXPECT_EQ(filters[4].description, "Mesen Save States");
    EXPECT_EQ(filters[4].patterns, std::vector<std::string>{"*.mss"});
    EXPECT_EQ(filters[5].description, "All Files");
    EXPECT_EQ(filters[5].patterns, std::vector<std::string>{"*"});
}

// What the Qt window's Load dialog is given.
TEST(FileFiltersTest, TheQtDialogTakesEachEntryAsDescriptionAndPatterns) {
    // The first description has parentheses of its own, so its finished entry holds two groups,
    // and the last one carries the patterns.
    std::vector<std::string> written;
    for (const FileFilter& filter : LoadDialogFilters()) {
        written.push_back(NameFilter(filter));
    }
    EXPECT_EQ(written, (std::vector<std::string>{
                           "ZSNES Save States (*zs*) (*.zs*)",
                           "Snes9x Save States (*.0[0-9][0-9] *.frz *.oops *.undo)",
                           "RetroArch Save States (*.state *.state[0-9]* *.state.auto)",
                           "Mednafen Save States (*.mc? *.mca)",
                           "Mesen Save States (*.mss)",
                           "All Files (*)",
                       }));
}

TEST(FileFiltersTest, CharacterSetsBecomeOneWildcardOnWindows) {
    EXPECT_EQ(WindowsPattern("*.0[0-9][0-9]"), "*.0??");
    EXPECT_EQ(WindowsPattern("*.state[0-9]*"), "*.state?*");
    EXPECT_EQ(WindowsPattern("*.zs*"), "*.zs*");
    EXPECT_EQ(WindowsPattern("*.a[b"), "*.a[b");
}

// One address feeds three fields: the link text, the second line of the tooltip and the bare
// address.
TEST(AboutTextTest, TheLinkCarriesTheMakersAddress) {
    const AboutText about = MakeAboutText("https://maker.example/editors/");
    EXPECT_EQ(about.name, "Valdrake Hacker");
    EXPECT_EQ(about.linkText,
              "Visit my site for more save state editors https://maker.example/editors/");
    EXPECT_EQ(about.linkTooltip, "Visit our web site\nhttps://maker.example/editors/");
    EXPECT_EQ(about.address, "https://maker.example/editors/");
    // The 20 characters compared are exactly the expected line with its two line breaks, so a
    // change of that text needs a new count here.
    EXPECT_EQ(about.credits.substr(0, 20), "Created by: Orvel.\n\n");
    // The emulators named are those of the list of formats.
    EXPECT_TRUE(about.credits.ends_with(
        "\n\nSupports ZSNES, Snes9x, RetroArch, Mednafen and Mesen save states."));
    // Called without an argument, MakeAboutText falls back on MakerAddress().
    EXPECT_EQ(MakeAboutText().address, MakerAddress());
    EXPECT_TRUE(IsWebAddress("https://orvel.example/"));
    EXPECT_TRUE(IsWebAddress("http://orvel.example/"));
    // A file URL has a scheme and still does not count as a web address, and neither does a path
    // with a drive letter.
    EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(IsWebAddress("C:\\Windows\\notepad.exe"));
}

}  // namespace
}  // namespace valdrake::app
