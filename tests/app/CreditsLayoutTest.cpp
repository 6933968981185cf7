// How the About box's credits are laid out in their label (app/CreditsLayout.h), which both
// windows follow: where lines break for a given width, paragraphs, and the space between them.
// The width is measured by a stand-in for a font: one pixel a character, a closing full stop
// drawing no ink past the character before it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "CreditsLayout.h"

namespace valdrake::app {
namespace {

using Lines = std::vector<std::string>;

int Ink(std::string_view line) {
    return static_cast<int>(line.size()) - (line.ends_with('.') ? 1 : 0);
}

TEST(CreditsLayoutTest, LinesBreakAtSpacesWhereTheirInkWouldPassTheWidth) {
    const struct {
        const char* paragraph;
        int width;
        Lines lines;
    } cases[] = {
        {"aa bb cc", 5, {"aa bb", "cc"}},     // a line exactly as wide as the box fits
        {"aa bb cc", 4, {"aa", "bb", "cc"}},  // one pixel short, it breaks
        {"aa bb cc", 8, {"aa bb cc"}},
        {"aa bb.", 5, {"aa bb."}},  // the full stop's advance passes, its ink not
        {"aa bb. cc", 5, {"aa bb.", "cc"}},
        {"abcdefgh ij", 4, {"abcdefgh", "ij"}},  // a word wider than the box keeps its line
        {"ij abcdefgh kl", 4, {"ij", "abcdefgh", "kl"}},
        {"aa bb", 0, {"aa", "bb"}},
        {"  aa   bb ", 10, {"aa bb"}},  // runs of spaces count as one
        {"", 10, {""}},                 // no words: one empty line
        {"   ", 10, {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapToWidth(c.paragraph, c.width, Ink), c.lines)
            << '"' << c.paragraph << "\" in " << c.width;
    }
}

TEST(CreditsLayoutTest, ParagraphsAreApartAtBlankLinesAndWrappedEachOnItsOwn) {
    const struct {
        const char* text;
        int width;
        std::vector<Lines> paragraphs;
    } cases[] = {
        {"Created by: Orvel.\n\nThis is a save state editor.",
         16,
         {{"Created by:", "Orvel."}, {"This is a save", "state editor."}}},
        {"aa bb\n\ncc", 10, {{"aa bb"}, {"cc"}}},
        {"aa\n\n\n\nbb", 10, {{"aa"}, {""}, {"bb"}}},
        {"aa\n\n", 10, {{"aa"}, {""}}},
        {"", 10, {{""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapParagraphs(c.text, c.width, Ink), c.paragraphs) << '"' << c.text << '"';
    }
}

TEST(CreditsLayoutTest, ParagraphsAreALineApartWhereTheBoxHasRoomAndCloserWhereNot) {
    const struct {
        int boxHeight, lineCount, paragraphCount, lineHeight;
        int gap;
    } cases[] = {
        {78, 4, 3, 13, 13},                      // room for two blank lines exactly
        {100, 4, 3, 13, 13},                     // more room: still one line
        {77, 4, 3, 13, 12},                      // a pixel short: the room left, shared
        {65, 4, 3, 13, 6},   {52, 4, 3, 13, 0},  // the lines alone fill the box
        {40, 4, 3, 13, 0},                       // or overflow it: never a negative gap
        {65, 4, 1, 13, 13},                      // one paragraph: no gap to share
        {65, 4, 2, 13, 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParagraphGap(c.boxHeight, c.lineCount, c.paragraphCount, c.lineHeight), c.gap)
            << c.lineCount << " lines of " << c.lineHeight << " in " << c.paragraphCount
            << " paragraphs, in " << c.boxHeight;
    }
}

}  // namespace
}  // namespace valdrake::app
