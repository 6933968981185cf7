// The rule that judges how far an in-place save got, on bytes alone: no files, no
// versions, no notes. The repairs through both (tested in VersionsTest and
// DataSafetyTest) act on what it answers.

#include "InterruptedSave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace valdrake {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A save of three bytes over an eight-byte state: offsets 2 and 3 change, offset 5 is
// written with the value it already holds.
const Bytes kBefore = {0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<ByteWrite> kWrites = {{2, 0x22}, {3, 0x33}, {5, 5}};

struct Case {
    const char* what;
    Bytes now;
    SaveProgress expected;
};

TEST(InterruptedSaveTest, EachStateOfTheFileIsJudgedByTheBytesTheSaveWrites) {
    const std::vector<Case> cases = {
        {"no byte in", kBefore, SaveProgress::Untouched},
        {"the first byte in", {0, 1, 0x22, 3, 4, 5, 6, 7}, SaveProgress::Part},
        {"the second byte in, not the first", {0, 1, 2, 0x33, 4, 5, 6, 7}, SaveProgress::Part},
        {"every byte in", {0, 1, 0x22, 0x33, 4, 5, 6, 7}, SaveProgress::Whole},
        {"a written byte neither old nor new",
         {0, 1, 0x99, 3, 4, 5, 6, 7},
         SaveProgress::OtherWriter},
        {"a byte the save does not write changed",
         {0, 1, 0x22, 3, 4, 5, 6, 0xFF},
         SaveProgress::OtherWriter},
        {"the byte written unchanged changed",
         {0, 1, 0x22, 3, 4, 0x55, 6, 7},
         SaveProgress::OtherWriter},
        {"another length", {0, 1, 0x22, 3, 4, 5, 6}, SaveProgress::OtherWriter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeInterruptedSave(c.now, kBefore, kWrites), c.expected) << c.what;
    }
}

TEST(InterruptedSaveTest, ASaveThatChangesNothingOrWritesOutsideTheStateIsNeverUndone) {
    // Every byte written with the value it held: nothing can have been half done.
    const std::vector<ByteWrite> same = {{2, 2}, {3, 3}};
    EXPECT_EQ(JudgeInterruptedSave(kBefore, kBefore, same), SaveProgress::Untouched);
    // A write beyond the state's end belongs to another state than this one.
    const std::vector<ByteWrite> beyond = {{2, 0x22}, {8, 0}};
    EXPECT_EQ(JudgeInterruptedSave(Bytes{0, 1, 0x22, 3, 4, 5, 6, 7}, kBefore, beyond),
              SaveProgress::OtherWriter);
}

}  // namespace
}  // namespace valdrake
