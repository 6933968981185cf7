#include "StateFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "ExclusiveFile.h"
#include "Failure.h"
#include "FileAccess.h"
#include "Functions.h"
#include "SaveStateFormat.h"
#include "StateError.h"
#include "TestFiles.h"
#include "ZsnesFormat.h"

namespace valdrake {
namespace {

using test::Bytes;
using test::FailureOf;

class PlayerValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = test::MakeExampleState();
        test::WriteFile(file_, original_);
    }

    static void Set(Bytes& bytes, const std::map<std::size_t, std::uint8_t>& changes) {
        for (const auto& [offset, value] : changes) {
            bytes[offset] = value;
        }
    }

    // The original file with `changes` applied: what a write is expected to leave.
    Bytes OriginalWith(const std::map<std::size_t, std::uint8_t>& changes) const {
        Bytes bytes = original_;
        Set(bytes, changes);
        return bytes;
    }

    test::TempDir dir_;
    std::string file_ = dir_.path("valdrake.zst");
    Bytes original_;
};

TEST_F(PlayerValuesTest, ReadsTheFourValuesOfBothHeaderVersions) {
    EXPECT_EQ(ReadPlayerValues(file_), (PlayerValues{1234, 3, 500, 2}));

    Bytes old = test::MakeZsnesState(test::ZsnesVersion::V06);
    Set(old, {{9903, 0x99}, {9904, 0x99}, {9907, 0x99}, {9967, 0x01}, {9968, 0x00}, {9971, 0x00}});
    test::WriteFile(file_, old);
    EXPECT_EQ(ReadPlayerValues(file_), (PlayerValues{9999, 99, 1, 0}));
    EXPECT_EQ(DetectFormat(file_).id(), "zsnes");
}

// A read tells the window what its lock saw of the file, so that the window need not
// look at the path a second time to notice a change later.
TEST_F(PlayerValuesTest, AReadReturnsTheLengthTimeAndIdentityItsLockSaw) {
    const FileStamp first = ReadState(file_).stamp;
    EXPECT_EQ(first.size, original_.size());
    EXPECT_NE(first.modified, 0);
    EXPECT_EQ(StampOf(file_), first);

    const auto path = std::filesystem::u8path(file_);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    const FileStamp older = ReadState(file_).stamp;
    EXPECT_NE(older.modified, first.modified);
    EXPECT_EQ(older.identity, first.identity);

    // The same bytes in another file renamed over the path: another identity.
    const std::string other = dir_.path("other.zst");
    test::WriteFile(other, original_);
    std::filesystem::rename(std::filesystem::u8path(other), path);
    const FileStamp replaced = ReadState(file_).stamp;
    EXPECT_EQ(replaced.size, first.size);
    EXPECT_NE(replaced.identity, first.identity);
}

TEST_F(PlayerValuesTest, WritesEachValueAtItsPositionInPackedDecimal) {
    const struct {
        PlayerValueEdits edits;
        std::map<std::size_t, std::uint8_t> expected;
    } cases[] = {
        {{.player1Score = 5}, {{9903, 0x05}, {9904, 0x00}}},
        {{.player1Score = 9999}, {{9903, 0x99}, {9904, 0x99}}},
        {{.player1Score = 0}, {{9903, 0x00}, {9904, 0x00}}},
        {{.player1Lives = 42}, {{9907, 0x42}}},
        {{.player2Score = 1230}, {{9967, 0x30}, {9968, 0x12}}},
        // Player 2's lives are written at 4105; the byte they are read from stays.
        {{.player2Lives = 7}, {{4105, 0x07}}},
        {PlayerValueEdits::All({1, 2, 3, 4}),
         {{9903, 0x01}, {9904, 0x00}, {9907, 0x02}, {9967, 0x03}, {9968, 0x00}, {4105, 0x04}}},
    };
    for (const auto& c : cases) {
        test::WriteFile(file_, original_);
        EXPECT_TRUE(WritePlayerValues(file_, c.edits).empty());
        EXPECT_EQ(test::ReadFile(file_), OriginalWith(c.expected));
    }
}

TEST_F(PlayerValuesTest, SavingWhatWasLoadedOnlyCopiesPlayer2LivesToTheirWritePosition) {
    EXPECT_TRUE(WritePlayerValues(file_, PlayerValueEdits::All(ReadPlayerValues(file_))).empty());
    EXPECT_EQ(test::ReadFile(file_), OriginalWith({{4105, 0x02}}));
}

TEST_F(PlayerValuesTest, RechargeFillsOnlyThatPlayersHealth) {
    EXPECT_TRUE(RechargeHealth(file_, Player::One).empty());
    EXPECT_EQ(test::ReadFile(file_), OriginalWith({{4189, 0xFF}}));
    EXPECT_TRUE(RechargeHealth(file_, Player::Two).empty());
    EXPECT_EQ(test::ReadFile(file_), OriginalWith({{4189, 0xFF}, {4301, 0xFF}}));
}

TEST_F(PlayerValuesTest, AByteThatIsNotPackedDecimalFailsTheWholeRead) {
    const struct {
        std::map<std::size_t, std::uint8_t> bytes;
        const char* digits;
    } cases[] = {
        {{{9907, 0x0A}}, "0A"},
        {{{9907, 0x1F}}, "1F"},
        {{{9903, 0x0B}, {9904, 0x00}}, "000B"},
        {{{9968, 0xF0}}, "F000"},
        {{{9971, 0xA0}}, "A0"},
        // The first bad value in reading order is the one reported.
        {{{9903, 0x0C}, {9904, 0x00}, {9907, 0x0D}}, "000C"},
    };
    for (const auto& c : cases) {
        const Bytes bad = OriginalWith(c.bytes);
        test::WriteFile(file_, bad);
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(file_); }, StateErrorKind::InvalidInteger),
                  "'" + std::string(c.digits) + "' is not a valid integer value");
        EXPECT_EQ(test::ReadFile(file_), bad);
    }
}

// Files that must not be edited, and what refusing each one says.
struct RefusedFile {
    const char* name;
    Bytes bytes;
    StateErrorKind kind;
    const char* message;  // %s stands for the path
};

TEST_F(PlayerValuesTest, OnlyZsnesStatesLongEnoughAreReadOrWritten) {
    const std::string text = "export PATH=$HOME/bin:$PATH\nalias ll='ls -l'\n";
    Bytes wrongEnd = test::MakeZsnesState();
    wrongEnd[27] = 0x3C;  // a V143 header must end 1A 8F
    const RefusedFile files[] = {
        {".zshrc", Bytes(text.begin(), text.end()), StateErrorKind::NotASaveState,
         "The file %s is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state"},
        {"empty.zst",
         {},
         StateErrorKind::NotASaveState,
         "The file %s is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state"},
        {"wrong-end.zst", wrongEnd, StateErrorKind::NotASaveState,
         "The file %s is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state"},
        {"zeros.zst", Bytes(test::kZsnesStateLength, 0), StateErrorKind::NotASaveState,
         "The file %s is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state"},
        {"short.zst", test::MakeZsnesState(test::ZsnesVersion::V143, 9971),
         StateErrorKind::NotASaveState, "The file %s is too short to be a ZSNES save state"},
        {"header-only.zs1", test::MakeZsnesState(test::ZsnesVersion::V06, 28),
         StateErrorKind::NotASaveState, "The file %s is too short to be a ZSNES save state"},
    };
    for (const RefusedFile& refused : files) {
        const std::string path = dir_.path(refused.name);
        test::WriteFile(path, refused.bytes);
        std::string expected = refused.message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(path); }, refused.kind), expected);
        EXPECT_EQ(
            FailureOf([&] { return WritePlayerValues(path, {.player1Lives = 5}); }, refused.kind),
            expected);
        EXPECT_EQ(FailureOf([&] { return RechargeHealth(path, Player::Two); }, refused.kind),
                  expected);
        EXPECT_EQ(test::ReadFile(path), refused.bytes) << refused.name;
    }
    // Just long enough: the last byte read is Player 2's lives at 9971.
    const std::string exact = dir_.path("exact.zst");
    test::WriteFile(exact, test::MakeZsnesState(test::ZsnesVersion::V143, 9972));
    EXPECT_NO_THROW(ReadPlayerValues(exact));
}

TEST_F(PlayerValuesTest, OutOfRangeValuesAreRefusedBeforeTheFileIsTouched) {
    const std::string missing = dir_.path("missing.zst");
    const struct {
        PlayerValueEdits edits;
        const char* message;
    } cases[] = {
        {{.player1Score = 10000}, "Player 1 score 10000 is out of range (0 to 9999)"},
        {{.player1Lives = 100}, "Player 1 lives 100 is out of range (0 to 99)"},
        {{.player2Score = -1}, "Player 2 score -1 is out of range (0 to 9999)"},
        // A good value before a bad one is not written either.
        {{.player1Score = 5, .player2Lives = 150}, "Player 2 lives 150 is out of range (0 to 99)"},
    };
    for (const auto& c : cases) {
        for (const std::string& path : {file_, missing}) {
            EXPECT_EQ(FailureOf([&] { return WritePlayerValues(path, c.edits); },
                                StateErrorKind::ValueOutOfRange),
                      c.message);
        }
    }
    EXPECT_EQ(test::ReadFile(file_), original_);
}

TEST_F(PlayerValuesTest, ALockedOrMissingFileFailsEveryOperationUnchanged) {
    {
        test::ForeignLock lock(file_);
        const std::string message = "Cannot open file " + file_;
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(file_); }, StateErrorKind::CannotOpen), message);
        EXPECT_EQ(FailureOf([&] { return WritePlayerValues(file_, {.player1Score = 1}); },
                            StateErrorKind::CannotOpen),
                  message);
        EXPECT_EQ(FailureOf([&] { return RechargeHealth(file_, Player::One); },
                            StateErrorKind::CannotOpen),
                  message);
    }
    EXPECT_EQ(test::ReadFile(file_), original_);
    const std::string missing = dir_.path("missing.zst");
    EXPECT_EQ(FailureOf([&] { ReadPlayerValues(missing); }, StateErrorKind::CannotOpen),
              "Cannot open file " + missing);
}

// A ZSNES file whose n-th store fails, the way a write does when the emulator grabs the
// file between two byte accesses.
class FailingZsnesAccess : public ZsnesFileAccess {
  public:
    explicit FailingZsnesAccess(int failingStore) : failingStore_(failingStore) {}

  protected:
    void storeField(ExclusiveFile& file, const LayoutItem& item, unsigned value) const override {
        if (++stores_ == failingStore_) {
            // A word fails after its low byte has been written.
            if (item.width == 2) {
                const std::uint8_t low = static_cast<std::uint8_t>(value & 0xFF);
                file.writeAt(static_cast<std::uint64_t>(ZsnesFormat::OffsetOf(item)),
                             std::span(&low, 1));
            }
            throw StateError(StateErrorKind::WriteFailed, "Stream write error");
        }
        ZsnesFileAccess::storeField(file, item, value);
    }

  private:
    int failingStore_;
    mutable int stores_ = 0;
};

TEST_F(PlayerValuesTest, AWriteFailingPartWayLeavesTheFileAsItWas) {
    const RawField fields[] = {{&layout::kPlayer1Score, 0x9999},
                               {&layout::kPlayer1Lives, 0x42},
                               {&layout::kPlayer2Score, 0x1111},
                               {&layout::kPlayer2LivesWrite, 0x07}};
    for (int failing = 1; failing <= 4; ++failing) {
        test::WriteFile(file_, original_);
        const FailingZsnesAccess access(failing);
        EXPECT_EQ(FailureOf(
                      [&] {
                          ExclusiveFile file(file_, ExclusiveFile::Mode::ReadWrite);
                          return access.writeFields(file, fields);
                      },
                      StateErrorKind::WriteFailed),
                  "Stream write error");
        EXPECT_EQ(test::ReadFile(file_), original_) << "failing store " << failing;
    }
}

// A Save that keeps what the file holds in the values not given: all four are written,
// each one left out as the file has it now (Player 2's lives copied from their read
// position to their write position).
TEST_F(PlayerValuesTest, ASaveKeepingUneditedValuesWritesTheOthersAsTheFileHasThem) {
    const struct {
        const char* what;
        std::map<std::size_t, std::uint8_t> before;  // the file, changed from the example
        PlayerValueEdits edits;
        std::map<std::size_t, std::uint8_t> after;  // the file afterwards
    } cases[] = {
        {"nothing given",
         {{9967, 0x77}, {9971, 0x05}},
         {},
         {{9967, 0x77}, {9971, 0x05}, {4105, 0x05}}},
        {"one value given",
         {{9967, 0x77}, {9968, 0x07}},
         {.player1Lives = 9},
         {{9907, 0x09}, {9967, 0x77}, {9968, 0x07}, {4105, 0x02}}},
        {"Player 2's lives given",
         {{9971, 0x05}},
         {.player2Lives = 7},
         {{9971, 0x05}, {4105, 0x07}}},
        // A value that is not packed decimal is not needed when it is given.
        {"a bad value given", {{9907, 0x1F}}, {.player1Lives = 9}, {{9907, 0x09}, {4105, 0x02}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(file_, OriginalWith(c.before));
        EXPECT_TRUE(WritePlayerValuesKeepingUnedited(file_, c.edits).empty());
        EXPECT_EQ(test::ReadFile(file_), OriginalWith(c.after));
    }
}

TEST_F(PlayerValuesTest, ASaveKeepingUneditedValuesNeedsThemReadableAndChecksTheEditsFirst) {
    // A value left out that is not packed decimal fails the Save before anything is written.
    const Bytes bad = OriginalWith({{9903, 0x0B}, {9904, 0x00}});
    test::WriteFile(file_, bad);
    EXPECT_EQ(
        FailureOf([&] { return WritePlayerValuesKeepingUnedited(file_, {.player1Lives = 9}); },
                  StateErrorKind::InvalidInteger),
        "'000B' is not a valid integer value");
    EXPECT_EQ(test::ReadFile(file_), bad);
    // A value out of range is refused before the file is opened.
    const std::string missing = dir_.path("missing.zst");
    EXPECT_EQ(
        FailureOf([&] { return WritePlayerValuesKeepingUnedited(missing, {.player1Lives = 100}); },
                  StateErrorKind::ValueOutOfRange),
        "Player 1 lives 100 is out of range (0 to 99)");
}

}  // namespace
}  // namespace valdrake
