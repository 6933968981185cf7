#pragma once

// Which versions the store keeps: the rule alone, worked out on facts the store gathers,
// touching no file.
//
//  - Content equal to the state's newest version is not kept twice. A version that waits
//    for an in-place save is written either way; where it equals the newest finished
//    version, that one goes, as the waiting one stands in for it.
//  - The newest perState versions of each state stay: the one just kept, those waiting
//    for in-place saves, and the newest finished ones up to that count. Older ones go.
//  - All states together stay within totalBytes: the oldest files go first until the
//    rest fit; the one just kept never goes. The store is listed for this only when a
//    keep added more than it took away of its own (a header up to 4 KiB longer aside), and
//    at every 16th version, so that most keeps need not list every state's folder.
//
// The store asks as the facts become known: before it writes (keepNew), once the new
// version is written (the state's own versions), once those are dropped (lookAtStore),
// and with the listing of every state's versions (dropFromStore).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace valdrake {

inline constexpr std::size_t kVersionsPerState = 20;
inline constexpr std::uint64_t kVersionsTotalBytes = 256ull * 1024 * 1024;

struct RetentionLimits {
    std::size_t perState = kVersionsPerState;  // at least 1
    std::uint64_t totalBytes = kVersionsTotalBytes;
};

// One version file of the store, for the cap on the total.
struct StoredVersion {
    std::uint64_t size = 0;
    std::int64_t written = 0;  // when it was last written, in the system's units: for order only
    bool held = false;         // never dropped: the version just kept, or one already dealt with
};

struct RetentionFacts {
    // Before the new version is written.
    bool newWaits = false;      // the new version waits for an in-place save
    bool equalsNewest = false;  // its content is that of the state's newest version
    bool newestWaits = false;   // that newest version waits for an in-place save
    // Once it is written: the state's finished versions other than the new one (oldest
    // first in the store's list), and those waiting for other in-place saves.
    std::size_t finished = 0;
    std::size_t waiting = 0;
    // Once the state's own versions are dropped.
    std::uint64_t number = 0;      // the new version's number
    std::uint64_t addedBytes = 0;  // the size of its file
    std::uint64_t freedBytes = 0;  // what the state's dropped versions took
    // Every version file of every state, once listed.
    std::optional<std::vector<StoredVersion>> store;
};

struct RetentionPlan {
    // False: the content equals the newest finished version, which stays the newest; nothing
    // is written.
    bool keepNew = true;
    // The newest of the finished versions goes: the new, waiting one stands in for it.
    bool dropNewest = false;
    // The finished versions beyond the state's limit, by their place among the `finished`
    // (0 the oldest), newest first.
    std::vector<std::size_t> dropFromState;
    // Whether the store must be listed, as the total may have grown past its cap.
    bool lookAtStore = false;
    // The files of `store` that go, by their place there, oldest first, until the rest fit.
    std::vector<std::size_t> dropFromStore;
};

RetentionPlan PlanRetention(const RetentionFacts& facts, const RetentionLimits& limits);

}  // namespace valdrake
