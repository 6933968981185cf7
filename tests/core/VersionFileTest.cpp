// A version file's header and name, written and read back on text alone; the store that
// keeps, lists and prunes the files is tested in VersionsTest.

#include "VersionFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace valdrake {
namespace {

// Writes a header with VersionHeader and reads it back with ParseVersionHeader, field by field.
// The paths hold line breaks, control characters and percent signs, which would end a line early
// or be taken for an escape if the header stored them bare.
TEST(VersionFileTest, AHeaderReadsBackAsWrittenWhateverThePathHolds) {
    const std::vector<std::string> paths = {
        "/home/ola/valdrake.zst", "/tmp/100% sure/a.zst",
        "/tmp/two\nlines/a.zst",  std::string("/tmp/\x01\x7F/a.zst"),
        "/tmp/%0A/a.zst",  // looks encoded, but is what the path holds
    };
    const std::vector<ByteWrite> writes = {{9903, 0x21}, {9904, 0x43}};
    for (const std::string& path : paths) {
        const VersionFacts facts{"zsnes", PlayerValues{4321, 3, 500, 2}};
        const std::string header =
            VersionHeader(path, -1234, 134163, facts, writes, 0x0123456789abcdefu, 77);
        // The text added after the header plays the state's bytes: the parser must stop at the
        // header's end and report in length where the content begins, without counting the content
        // in.
        std::size_t length = 0;
        const auto read = ParseVersionHeader(header + "STATE BYTES", length);
        ASSERT_TRUE(read) << header;
        EXPECT_EQ(length, header.size());
        EXPECT_EQ(read->statePath, path);
        EXPECT_EQ(read->keptAt, -1234);
        EXPECT_EQ(read->size, 134163u);
        EXPECT_EQ(read->facts.format, "zsnes");
        ASSERT_TRUE(read->facts.values);
        EXPECT_EQ(read->facts.values->player1Score, 4321);
        EXPECT_EQ(read->facts.values->player2Lives, 2);
        EXPECT_EQ(read->unfinishedWrites, writes);
        EXPECT_EQ(read->writtenFile, 0x0123456789abcdefu);
        EXPECT_EQ(read->number, 77u);
    }
}

TEST(VersionFileTest, HeadersOfEarlierReleasesAreReadAndBrokenOnesAreNot) {
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    const std::string title = "Valdrake Hacker version of a save state\n";
    // The first text names its path under "path:" instead of "encoded path:" and has a dash for
    // its values, and still must read. The others must give no result at all, rather than a header
    // with a field guessed or left out.
    const std::vector<Case> cases = {
        {"the path as it was",
         title + "path: /a/b.zst\nkept: 5\nformat: zsnes\nvalues: -\nsize: 9\n\n", true},
        {"no title", "path: /a/b.zst\nkept: 5\nsize: 9\n\n", false},
        {"no length", title + "encoded path: /a\nkept: 5\n\n", false},
        {"no empty line", title + "encoded path: /a\nkept: 5\nsize: 9\n", false},
        {"a broken escape", title + "encoded path: /a%G1\nkept: 5\nsize: 9\n\n", false},
        {"a number past 19 digits",
         title + "encoded path: /a\nkept: 5\nsize: 9\nnumber: 99999999999999999999\n\n", false},
        {"a written byte past 255", title + "encoded path: /a\nkept: 5\nsize: 9\nwrites: 3=256\n\n",
         false},
    };
    for (const Case& c : cases) {
        std::size_t length = 0;
        EXPECT_EQ(ParseVersionHeader(c.text, length).has_value(), c.read) << c.what;
    }
}

TEST(VersionFileTest, ANameIsItsNumber) {
    EXPECT_EQ(VersionNumberText(12), "00000012");
    // Numbers are padded to eight digits, and longer ones stand as they are. This one has nineteen
    // digits: above the largest signed 64-bit number, yet within an unsigned one.
    EXPECT_EQ(VersionNumberText(9'999'999'999'999'999'999ull), "9999999999999999999");
    EXPECT_EQ(NumberOfVersionFile("00000012.version"), 12u);
    // Text in front of the number is passed over, so this name gives 12 as well. The next name
    // ends in .tmp-1 rather than .version and so has no number.
    EXPECT_EQ(NumberOfVersionFile("valdrake.zst-1a2b-00000012.version"), 12u);
    EXPECT_EQ(NumberOfVersionFile("00000012.version.tmp-1"), std::nullopt);
    EXPECT_EQ(NumberOfVersionFile(".version"), std::nullopt);
    EXPECT_EQ(NumberOfVersionFile("abc.version"), std::nullopt);
}

}  // namespace
}  // namespace valdrake
