#include "Retention.h"

#include <algorithm>
#include <numeric>

namespace valdrake {

RetentionPlan PlanRetention(const RetentionFacts& facts, const RetentionLimits& limits) {
    RetentionPlan plan;
    plan.keepNew = !(facts.equalsNewest && !facts.newWaits);
    if (!plan.keepNew) {
        return plan;
    }
    plan.dropNewest =
        facts.equalsNewest && facts.newWaits && !facts.newestWaits && facts.finished > 0;

    // The new version and those waiting hold their places first; the newest finished ones
    // take what is left.
    const std::size_t finished = facts.finished - (plan.dropNewest ? 1 : 0);
    const std::size_t taken = facts.waiting + 1;
    const std::size_t left = limits.perState > taken ? limits.perState - taken : 0;
    const std::size_t staying = std::min(left, finished);
    for (std::size_t place = finished - staying; place > 0; --place) {
        plan.dropFromState.push_back(place - 1);
    }

    // A keep that took away a version of its own about as large changes the total little.
    plan.lookAtStore = !(facts.freedBytes > 0 && facts.addedBytes <= facts.freedBytes + 4096 &&
                         facts.number % 16 != 0);
    if (!plan.lookAtStore || !facts.store) {
        return plan;
    }
    const std::vector<StoredVersion>& store = *facts.store;
    std::uint64_t total = 0;
    for (const StoredVersion& file : store) {
        total += file.size;
    }
    if (total <= limits.totalBytes) {
        return plan;
    }
    std::vector<std::size_t> byAge(store.size());
    std::iota(byAge.begin(), byAge.end(), std::size_t{0});
    std::sort(byAge.begin(), byAge.end(),
              [&](std::size_t a, std::size_t b) { return store[a].written < store[b].written; });
    for (const std::size_t place : byAge) {
        if (total <= limits.totalBytes) {
            break;
        }
        if (!store[place].held) {
            plan.dropFromStore.push_back(place);
            total -= store[place].size;
        }
    }
    return plan;
}

}  // namespace valdrake
