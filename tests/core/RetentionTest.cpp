// The retention rule on its own (Retention.h): which versions a keep leaves and which go,
// on facts alone. The store that gathers the facts and drops the files is tested on real
// folders in VersionsTest.

#include "Retention.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace valdrake {
namespace {

// Each case gives PlanRetention facts and limits and compares all five fields of the plan, so a
// case about one decision pins the others too: a version that is not kept must also drop nothing
// and leave the store unlisted.
TEST(RetentionTest, EachCaseKeepsAndDropsWhatTheRuleSays) {
    struct Case {
        std::string what;
        // Made by one of the three helpers below. What a helper does not set keeps its default, so
        // a case states only what it turns on.
        RetentionFacts facts;
        RetentionLimits limits;
        RetentionPlan plan;  // keepNew, dropNewest, dropFromState, lookAtStore, dropFromStore
    };
    // The default limits keep 20 versions: 19 and the new one fit, 20 and the new one are one too
    // many.
    const RetentionLimits usual;
    // Three versions of a state and a total of 20, so three store files of size 10 already go over
    // it.
    const RetentionLimits three{3, 20};
    // A keep that freed nothing of its own: the store is looked at.
    const auto facts = [](bool newWaits, bool equalsNewest, bool newestWaits, std::size_t finished,
                          std::size_t waiting) {
        RetentionFacts made;
        made.newWaits = newWaits;
        made.equalsNewest = equalsNewest;
        made.newestWaits = newestWaits;
        made.finished = finished;
        made.waiting = waiting;
        // The new version comes after all the others. None of the counts used below makes this a
        // multiple of 16, so the store is listed because nothing was freed, not because a 16th
        // version is due.
        made.number = finished + waiting + 1;
        return made;
    };
    const auto freed = [](std::uint64_t number, std::uint64_t added, std::uint64_t freedBytes) {
        RetentionFacts made;
        // 32 is a multiple of 16, so the store is listed although the 5000 bytes freed cover the
        // 5000 added; with 5 the bytes alone decide.
        made.number = number;
        made.addedBytes = added;
        made.freedBytes = freedBytes;
        return made;
    };
    const auto stored = [](std::vector<StoredVersion> files) {
        RetentionFacts made;
        made.number = 7;
        // The files need not come sorted by age. With ages 3, 1, 2, 4 and size 10 each the total
        // is 40, and positions 1 and 2 must go to bring it down to 20.
        made.store = std::move(files);
        return made;
    };
    // Positions in dropFromState count from the oldest finished version, 0. Waiting versions take
    // up room but cannot go: 20 finished, 2 waiting and the new one make 23, so 2, 1 and 0 go. A
    // dropped newest is taken off first: 21 less one plus the new one is 21, so one more goes.
    const std::vector<Case> cases = {
        // A copy equal to the newest.
        {"equal to the newest finished version: not kept",
         facts(false, true, false, 5, 0),
         usual,
         {false, false, {}, false, {}}},
        {"equal to a newest version that waits: not kept either",
         facts(false, true, true, 5, 1),
         usual,
         {false, false, {}, false, {}}},
        {"waiting, equal to the newest finished one: that one goes",
         facts(true, true, false, 5, 0),
         usual,
         {true, true, {}, true, {}}},
        {"waiting, equal to a newest that waits too: both stay",
         facts(true, true, true, 5, 1),
         usual,
         {true, false, {}, true, {}}},
        {"different content is kept",
         facts(false, false, false, 5, 0),
         usual,
         {true, false, {}, true, {}}},
        // The newest of each state.
        {"19 and the new one: all stay",
         facts(false, false, false, 19, 0),
         usual,
         {true, false, {}, true, {}}},
        {"20 and the new one: the oldest goes",
         facts(false, false, false, 20, 0),
         usual,
         {true, false, {0}, true, {}}},
        {"25 and the new one: the 6 oldest go, newest first",
         facts(false, false, false, 25, 0),
         usual,
         {true, false, {5, 4, 3, 2, 1, 0}, true, {}}},
        {"a waiting new one counts among them",
         facts(true, false, false, 20, 0),
         usual,
         {true, false, {0}, true, {}}},
        {"versions waiting for other saves count among them",
         facts(false, false, false, 20, 2),
         usual,
         {true, false, {2, 1, 0}, true, {}}},
        {"more waiting than the limit: every finished one goes",
         facts(false, false, false, 2, 5),
         three,
         {true, false, {1, 0}, true, {}}},
        {"the equal newest that goes leaves room for one more",
         facts(true, true, false, 21, 0),
         usual,
         {true, true, {0}, true, {}}},
        // Whether the store is listed.
        {"freed what it added: the store is not listed",
         freed(5, 5000, 5000),
         usual,
         {true, false, {}, false, {}}},
        {"freed a version 4 KiB shorter: not listed",
         freed(5, 5000 + 4096, 5000),
         usual,
         {true, false, {}, false, {}}},
        {"added more than 4 KiB beyond what it freed: listed",
         freed(5, 5000 + 4097, 5000),
         usual,
         {true, false, {}, true, {}}},
        {"freed nothing: listed", freed(5, 5000, 0), usual, {true, false, {}, true, {}}},
        {"every 16th version: listed", freed(32, 5000, 5000), usual, {true, false, {}, true, {}}},
        // The cap on the total, oldest first.
        {"within the cap: nothing goes",
         stored({{10, 1, false}, {10, 2, false}}),
         three,
         {true, false, {}, true, {}}},
        {"over it: the oldest go until the rest fit",
         stored({{10, 3, false}, {10, 1, false}, {10, 2, false}, {10, 4, true}}),
         three,
         {true, false, {}, true, {1, 2}}},
        {"the version just kept never goes, the next oldest does",
         stored({{10, 1, true}, {10, 2, false}, {10, 3, false}}),
         three,
         {true, false, {}, true, {1}}},
        {"nothing but held files left: nothing goes",
         stored({{30, 1, true}, {0, 0, true}}),
         three,
         {true, false, {}, true, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RetentionPlan plan = PlanRetention(c.facts, c.limits);
        EXPECT_EQ(plan.keepNew, c.plan.keepNew);
        EXPECT_EQ(plan.dropNewest, c.plan.dropNewest);
        // The order is compared as well as the positions: newest first here, oldest first in
        // dropFromStore.
        EXPECT_EQ(plan.dropFromState, c.plan.dropFromState);
        EXPECT_EQ(plan.lookAtStore, c.plan.lookAtStore);
        EXPECT_EQ(plan.dropFromStore, c.plan.dropFromStore);
    }
}

}  // namespace
}  // namespace valdrake
