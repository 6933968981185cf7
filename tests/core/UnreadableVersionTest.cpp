// A version that is there but cannot be read (another program holds it without sharing,
// as Windows lets a program do): listed as such, and never passed over for an older one
// by a restore of the newest. On Windows the file is really held; where the tests run as
// root, who may read any file, the core's fault seam refuses its open instead.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FaultSeams.h"
#include "StateError.h"
#include "StateFile.h"
#include "TestFiles.h"
#include "VersionStore.h"

namespace valdrake {
namespace {

using test::Bytes;

// Version 2 of a state held unreadable for as long as it lives.
class UnreadableVersion {
  public:
    explicit UnreadableVersion(const std::filesystem::path& file)
#ifdef _WIN32
        : held_(std::in_place, file.string())
#endif
    {
#ifndef _WIN32
        seams::RefuseOpen(file, std::make_error_code(std::errc::resource_unavailable_try_again));
#endif
    }
    ~UnreadableVersion() {
        seams::Clear();
    }
    UnreadableVersion(const UnreadableVersion&) = delete;
    UnreadableVersion& operator=(const UnreadableVersion&) = delete;

  private:
#ifdef _WIN32
    std::optional<test::ForeignLock> held_;
#endif
};

class UnreadableVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(state_, test::MakeExampleState());
        // Version 1 holds Player 1's score 1234, version 2 holds 1111.
        (void)WritePlayerValues(state_, {.player1Score = 1111});
        (void)WritePlayerValues(state_, {.player1Score = 2222});
        const std::vector<KeptVersion> versions = StateHistory(state_);
        ASSERT_EQ(versions.size(), 2u);
        ASSERT_EQ(versions.front().number, 2u);
        newest_ = versions.front().file;
        edited_ = test::ReadFile(state_);
    }

    test::TempDir dir_;
    const std::string state_ = dir_.path("held.zst");
    std::filesystem::path newest_;
    Bytes edited_;
};

TEST_F(UnreadableVersionTest, HistoryListsItAsUnreadable) {
    const UnreadableVersion held(newest_);
    const std::vector<KeptVersion> versions = StateHistory(state_);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].number, 2u);
    EXPECT_EQ(versions[0].unreadable, "another program has it open");
    EXPECT_EQ(versions[1].number, 1u);
    EXPECT_EQ(versions[1].unreadable, "");
    ASSERT_TRUE(versions[1].facts.values);
    EXPECT_EQ(versions[1].facts.values->player1Score, 1234);
}

TEST_F(UnreadableVersionTest, ARestoreOfTheNewestRefusesAndWritesNothing) {
    {
        const UnreadableVersion held(newest_);
        try {
            (void)RestoreVersion(state_);
            ADD_FAILURE() << "the restore took an older version for the newest";
        } catch (const StateError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot restore version 2 of held.zst");
            EXPECT_EQ(error.reason(), "another program has it open");
        }
        EXPECT_EQ(test::ReadFile(state_), edited_);
        // Asked for by its number, the older one is still put back.
        EXPECT_EQ(RestoreVersion(state_, 1).restored, 1u);
        EXPECT_EQ(ReadPlayerValues(state_).player1Score, 1234);
    }
    // Let go, the newest is restored again.
    EXPECT_EQ(RestoreVersion(state_, 2).restored, 2u);
    EXPECT_EQ(ReadPlayerValues(state_).player1Score, 1111);
}

}  // namespace
}  // namespace valdrake
