// The versions every write keeps of a state: what they hold, how many stay, where they
// live, restoring them, and saves stopped part way (killed outright at chosen points
// through the core's fault seams) that the next operation on the state puts right.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "Compression.h"
#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "SaveStateFormat.h"
#include "StateError.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateKinds.h"
#include "TestFiles.h"
#include "VersionStore.h"
#include "ZsnesFormat.h"

namespace valdrake {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::InChild;
using test::InChildAs;
using test::Kind;
using test::Kinds;

// Each form a state can take: ZSNES (edited in place) and the forms rewritten whole. Each
// holds Player 1 score 1234, lives 3, Player 2 score 500, lives 2.
constexpr PlayerValues kOriginal{1234, 3, 500, 2};
// Differs from kOriginal in each packed byte, not just in each value: 1234 to 4321 changes both
// bytes of the score, and so does 0500 to 8765. The tests that kill a save between its bytes rely
// on this, since a byte written with its old value would leave no trace to compare.
constexpr PlayerValues kEdited{4321, 9, 8765, 7};

// A save of kEdited killed outright the `nth` time it reaches `point`.
int SaveKilledAt(const std::string& state, seams::Point point, int nth) {
    // The result is 128 + SIGKILL only if the point was reached nth times. A save that reaches it
    // less often runs to its end and gives 0, and one that throws gives 99, so callers assert the
    // exact number to know that the kill really happened.
    return test::SaveKilledAt(state, PlayerValueEdits::All(kEdited), point, nth);
}

// The message, reason and kind of the StateError `action` throws, or "no failure".
std::string Outcome(const std::function<void()>& action) {
    // Only a StateError becomes text. Another exception passes through and fails the test, or
    // makes the child end with 99 when this runs under InChildAs.
    try {
        action();
    } catch (const StateError& error) {
        // The separator appears only when there is a reason, so a test that expects "message |
        // reason" also proves that a reason was given.
        return std::string(error.what()) + (error.reason().empty() ? "" : " | " + error.reason());
    }
    return "no failure";
}

// Gives no value when nothing was thrown, so comparing the result with a StateErrorKind fails for
// an action that wrongly succeeds, just as it does for one that fails in another way.
std::optional<StateErrorKind> KindOfFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const StateError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
  public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; a string
    // literal does.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns may no longer be valid once the variable is changed.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // A variable that was not set before is removed again rather than set to an empty text,
        // since a program can tell the two apart.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Not copyable: a second object would put the old value back a second time, possibly in the
    // middle of another scope that has changed the variable since.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every file below `folder` whose name marks it as a version being written.
std::vector<std::string> HalfVersionsIn(const std::string& folder) {
    std::vector<std::string> found;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. The callers look for leftovers, and a folder never made has none.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Matched anywhere in the name, because what follows the mark differs from one temporary
        // file to another.
        if (name.find(".tmp-") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class VersionsTest : public ::testing::Test {
  protected:
    // Takes away the seams set in this process, also after a failed assertion has left the test
    // early, so that one test's pause or kill cannot fire in the next. Seams set in a child
    // process end with that child.
    void TearDown() override { seams::Clear(); }

    // Writes a fresh state of the given form under the test's own folder and returns its path. A
    // name with a folder in it needs that folder made first, as the tests with two folders do.
    std::string makeState(const Kind& kind, const std::string& name) {
        const std::string path = dir_.path(name);
        test::WriteFile(path, kind.make());
        return path;
    }

    // Built anew at each call, so it asks for the default folder of that moment. The test with two
    // users depends on this: its child calls Store() after pointing XDG_STATE_HOME elsewhere.
    static VersionStore Store() { return VersionStore(VersionStore::DefaultFolder()); }

    // The state's bytes alone, without the version file's header, so that the result can be
    // compared directly with what ReadFile gave for the state.
    static Bytes ContentOf(const KeptVersion& version) { return Store().contentOf(version); }

    // The values a whole state of any form holds, read back from a file of its own.
    PlayerValues ValuesOfBytes(const Bytes& bytes) {
        // The reader works on a path, so the bytes go through a file. It is removed again to leave
        // nothing beside the states under test.
        const std::string path = dir_.path("values-of");
        test::WriteFile(path, bytes);
        const PlayerValues values = ReadState(path).values;
        fs::remove(path);
        return values;
    }

    test::TempDir dir_;
};

// Three different kinds of write follow one another, and each must keep one version: setting all
// values keeps the original, the recharge keeps the edited state, and the write of the lives keeps
// the recharged one. Reading the history newest first must then give recharged, edited, original.
TEST_F(VersionsTest, EveryWriteKeepsTheExactPreviousBytesWithFormatAndValues) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        const std::string format(ReadState(state).format);
        // Taken before the first write and again after the last, to bracket the time stored in
        // each version.
        const auto before = std::chrono::system_clock::now();

        // Filled through the write's options with the number of the version that write kept. It is
        // the first for this path, so 1 is expected below.
        std::uint64_t kept = 0;
        (void)WritePlayerValues(state, PlayerValueEdits::All(kEdited), {.keptVersion = &kept});
        // A write that has ended leaves no version waiting for it.
        ASSERT_EQ(StateHistory(state).size(), 1u);
        EXPECT_FALSE(StateHistory(state).front().unfinished);
        const Bytes edited = test::ReadFile(state);
        // Read before the recharge and used below for the recharged content too: a recharge
        // changes the state's bytes but none of the four player values.
        const PlayerValues editedValues = ReadState(state).values;
        (void)RechargeHealth(state, Player::Two);
        const Bytes recharged = test::ReadFile(state);
        (void)WritePlayerValuesKeepingUnedited(state, {.player1Lives = 5});
        const auto after = std::chrono::system_clock::now();

        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 3u);
        EXPECT_EQ(kept, 1u);
        // Newest first: each holds what the state held before the write that kept it.
        const std::pair<Bytes, PlayerValues> expected[] = {
            {recharged, editedValues}, {edited, editedValues}, {original, kOriginal}};
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const KeptVersion& version = versions[i];
            SCOPED_TRACE("version " + std::to_string(version.number));
            // Numbers count up from 1 while the list runs from the newest down: with three
            // versions, i = 0, 1 and 2 must carry 3, 2 and 1.
            EXPECT_EQ(version.number, versions.size() - i);
            EXPECT_EQ(ContentOf(version), expected[i].first);
            EXPECT_EQ(version.size, expected[i].first.size());
            EXPECT_EQ(version.facts.format, format);
            ASSERT_TRUE(version.facts.values.has_value());
            EXPECT_EQ(*version.facts.values, expected[i].second);
            EXPECT_EQ(version.statePath, VersionStore::FullPathOf(state));
            EXPECT_FALSE(version.unfinished);
            const auto keptAt =
                std::chrono::system_clock::time_point(std::chrono::milliseconds(version.keptAt));
            // The stored time has whole milliseconds, so the earlier bound is cut to milliseconds
            // as well. Otherwise a version kept 0.2 ms after a start at 10.0007 s could be stored
            // as 10.000 s and seem older than the start. The later bound needs no such cut,
            // because cutting only moves the stored time back.
            EXPECT_GE(keptAt, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
            EXPECT_LE(keptAt, after);
        }
    }
}

// The first save keeps the original as version 1. With the original put back, the second save
// finds its content equal to the newest version and adds none, yet must still write its score of
// 78. So one version is left, and the state has moved on.
TEST_F(VersionsTest, ContentEqualToTheNewestVersionIsNotKeptTwice) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        (void)WritePlayerValues(state, {.player1Score = 77});
        // The emulator puts the original content back; the next save finds it kept already.
        test::WriteFile(state, original);
        (void)WritePlayerValues(state, {.player1Score = 78});
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(ContentOf(versions.front()), original);
        EXPECT_EQ(ReadState(state).values.player1Score, 78);
    }
}

TEST_F(VersionsTest, TwentyOneSavesKeepTheNewestTwentyAndDropTheOldest) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        // Index 0 holds the original and index n what save n + 1 found, which is also what the
        // version numbered n + 1 must hold.
        std::vector<Bytes> before;  // what each save found
        // One save more than the limit of twenty. Each sets another score, from 101 to 121, so no
        // save finds content equal to the newest version and skips keeping it.
        for (int save = 1; save <= 21; ++save) {
            before.push_back(test::ReadFile(state));
            (void)WritePlayerValues(state, {.player1Score = 100 + save});
        }
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 20u);
        for (std::size_t i = 0; i < versions.size(); ++i) {
            // Traced at the ends: i = 0 is version 21 with before[20], and i = 19 is version 2
            // with before[1]. Version 1, with before[0], is the one dropped, and its number is not
            // given to another.
            EXPECT_EQ(versions[i].number, 21 - i);
            EXPECT_EQ(ContentOf(versions[i]), before[20 - i]);
        }
        for (const KeptVersion& version : versions) {
            EXPECT_NE(ContentOf(version), original);
        }
    }
}

TEST_F(VersionsTest, TheTotalSizeLimitDropsTheOldestVersionsOfEveryState) {
    const std::string first = VersionStore::FullPathOf(dir_.path("one/valdrake.zst"));
    const std::string second = VersionStore::FullPathOf(dir_.path("two/valdrake.zst"));
    // The store is used directly here and takes the bytes as they are, so they need not form a
    // state. One repeated byte makes each version easy to recognise by its first byte.
    const auto content = [](std::uint8_t fill) { return Bytes(1000, fill); };
    // Versions of equal size, so the limit holds exactly three version files.
    VersionStore probe(dir_.path("probe"));
    (void)probe.keep(first, content(0), {});
    // The limit counts whole files, header included, so the size is measured on a real version
    // instead of being taken as 1000. The two paths are equally long, which keeps the headers
    // equally long too.
    const std::uint64_t fileSize = fs::file_size(probe.list(first).front().file);
    // Three and a half files' worth: three versions fit and a fourth does not, with half a file to
    // spare for small differences. The limit of twenty versions is never reached here, so only the
    // total size can drop anything.
    VersionStore store(dir_.path("versions"), 20, 3 * fileSize + fileSize / 2);

    // Kept in this order, one right after the other as quick saves are.
    const std::pair<std::string, std::uint8_t> keeps[] = {{first, 1}, {second, 2}, {first, 3},
                                                          {first, 4}, {second, 5}, {first, 6}};
    // From the fourth on, each keep pushes out the oldest version, whichever state it belongs to:
    // keeping 4 drops 1, keeping 5 drops 2 of the other state, and keeping 6 drops 3. What stays
    // is 4 and 6 for the first path and 5 for the second.
    for (const auto& [path, fill] : keeps) {
        (void)store.keep(path, content(fill), {});
    }
    std::set<std::uint8_t> left;
    for (const std::string& path : {first, second}) {
        for (const KeptVersion& version : store.list(path)) {
            left.insert(store.contentOf(version).front());
        }
    }
    EXPECT_EQ(left, (std::set<std::uint8_t>{4, 5, 6}));

    // One version larger than the limit itself is still kept: it is all there is.
    VersionStore tiny(dir_.path("tiny"), 20, 10);
    (void)tiny.keep(first, content(7), {});
    (void)tiny.keep(first, content(8), {});
    // Each of these versions is far above the limit of 10 bytes. The second keep therefore drops
    // the first version, but not the one it has just written, so a save is never left without its
    // copy.
    const std::vector<KeptVersion> tinyLeft = tiny.list(first);
    ASSERT_EQ(tinyLeft.size(), 1u);
    EXPECT_EQ(tiny.contentOf(tinyLeft.front()), content(8));
}

TEST_F(VersionsTest, StatesOfOneNameInDifferentFoldersNeverMix) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        fs::create_directories(dir_.path("a"));
        fs::create_directories(dir_.path("b"));
        // Both states have the same file name and, at first, the same content. Only the folder
        // tells them apart, so versions filed by name or by content alone would be mixed up.
        const std::string a = makeState(kind, std::string("a/") + kind.fileName);
        const std::string b = makeState(kind, std::string("b/") + kind.fileName);
        (void)WritePlayerValues(b, {.player2Score = 1});  // b's content now differs from a's
        const Bytes aBefore = test::ReadFile(a), bBefore = test::ReadFile(b);
        (void)WritePlayerValues(a, {.player1Score = 11});
        (void)WritePlayerValues(b, {.player1Score = 22});

        const std::vector<KeptVersion> aVersions = StateHistory(a), bVersions = StateHistory(b);
        ASSERT_EQ(aVersions.size(), 1u);
        // b was written twice, once to make it differ and once along with a. Its count of two
        // against one for a shows that neither list picks up the other's versions.
        ASSERT_EQ(bVersions.size(), 2u);
        EXPECT_EQ(ContentOf(aVersions.front()), aBefore);
        EXPECT_EQ(ContentOf(bVersions.front()), bBefore);
        EXPECT_EQ(aVersions.front().statePath, VersionStore::FullPathOf(a));
        EXPECT_EQ(bVersions.front().statePath, VersionStore::FullPathOf(b));
        // The separation is in the store itself: each state path gets a folder of its own, even
        // though both files have the same name.
        EXPECT_NE(aVersions.front().file.parent_path(), bVersions.front().file.parent_path());

        (void)RestoreVersion(a);
        EXPECT_EQ(test::ReadFile(a), aBefore);
        EXPECT_EQ(ReadState(b).values.player1Score, 22);
        fs::remove_all(dir_.path("a"));
        fs::remove_all(dir_.path("b"));
    }
}

TEST_F(VersionsTest, EveryFormIsRestoredByteForByteAndTheRestoreCanBeUndone) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        (void)WritePlayerValues(state, PlayerValueEdits::All(kEdited));
        (void)RechargeHealth(state, Player::One);
        const Bytes recharged = test::ReadFile(state);
        // A mode other than the usual one, set after the writes. Forms that are rewritten whole
        // get a new file in the restore, and that file must take over the mode of the one it
        // replaces.
        ASSERT_EQ(::chmod(state.c_str(), 0640), 0);

        // Version 1 is asked for by number although version 2 is newer. The restore first keeps
        // the recharged state it is about to replace, and that copy becomes version 3.
        const RestoreResult restore = RestoreVersion(state, 1);
        EXPECT_EQ(restore.restored, 1u);
        EXPECT_EQ(restore.kept, 3u);
        EXPECT_EQ(restore.values, std::optional<PlayerValues>(kOriginal));
        EXPECT_EQ(test::ReadFile(state), original);
        struct stat info {};
        ASSERT_EQ(::stat(state.c_str(), &info), 0);
        // The mask leaves the permission bits together with the setuid, setgid and sticky bits,
        // and removes the file type that st_mode also carries.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());

        // The restore kept what it replaced: the newest version undoes it.
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 3u);
        EXPECT_EQ(ContentOf(versions.front()), recharged);
        // Without a number the newest version is taken, which is the copy the first restore made.
        // This restore keeps what it replaces in its turn, so the original is the newest version
        // afterwards and the undoing could itself be undone.
        const RestoreResult undo = RestoreVersion(state);
        EXPECT_EQ(undo.restored, 3u);
        EXPECT_EQ(test::ReadFile(state), recharged);
        EXPECT_EQ(ContentOf(StateHistory(state).front()), original);
    }
}

// Checks three refusals: a damaged version, the same over a damaged state, and a sound version
// over a state of another emulator. Each must leave the state's bytes and the number of versions
// as they were, so the check has to come before a copy is kept or anything is written.
TEST_F(VersionsTest, AVersionThatIsNoLongerAStateOfTheSameEmulatorIsRefused) {
    const std::vector<Kind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Kind& kind = kinds[i];
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        (void)WritePlayerValues(state, {.player1Score = 1});
        (void)WritePlayerValues(state, {.player1Score = 2});
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 2u);

        // Version 2's bytes damaged where the format is recognised (its first bytes).
        const Bytes versionFile = test::ReadFile(versions.front().file.string());
        Bytes damaged = versionFile;
        // The content is the last part of a version file, so its start is the file's length less
        // the size in the version. The header stays whole, and the version is still listed; only
        // its content is no longer recognised.
        const std::size_t stateStart = damaged.size() - versions.front().size;
        for (std::size_t at = stateStart; at < stateStart + 64; ++at) {
            damaged[at] = 0;
        }
        test::WriteFile(versions.front().file.string(), damaged);
        const Bytes now = test::ReadFile(state);
        // The damaged version is refused rather than passed over, and no copy of the present state
        // is kept either: the count below is still two.
        EXPECT_EQ(KindOfFailure([&] { (void)RestoreVersion(state, 2); }),
                  StateErrorKind::NotASaveState);
        EXPECT_EQ(test::ReadFile(state), now);
        EXPECT_EQ(StateHistory(state).size(), 2u);
        // Nor over a state that is itself damaged, which a sound version would mend.
        Bytes damagedState = now;
        // The same length of 64 bytes is cleared in the state itself. That the present state is
        // already lost to its emulator is no reason to write a damaged version over it.
        std::fill(damagedState.begin(), damagedState.begin() + 64, std::uint8_t{0});
        test::WriteFile(state, damagedState);
        EXPECT_EQ(KindOfFailure([&] { (void)RestoreVersion(state, 2); }),
                  StateErrorKind::NotASaveState);
        EXPECT_EQ(test::ReadFile(state), damagedState);
        EXPECT_EQ(StateHistory(state).size(), 2u);
        (void)RestoreVersion(state, 1, {.keepVersion = false});
        // Version 1 holds the first state with its score of 1234, so it is restored even over the
        // damaged state. It ran with keepVersion false, which leaves the count at two for the
        // checks that follow.
        EXPECT_EQ(ReadState(state).values.player1Score, 1234);

        // Version 1 is sound, but the state is now another emulator's.
        const Kind& other = kinds[(i + 1) % kinds.size()];
        // The first nine letters name the emulator: "RetroArch" has exactly nine, so its plain and
        // RZIP forms compare equal and are skipped, while "ZSNES" and "Snes9x gz" differ from it
        // and from each other.
        if (std::string_view(other.label).substr(0, 9) ==
            std::string_view(kind.label).substr(0, 9)) {
            continue;  // RZIP zlib and Zstandard are both RetroArch's
        }
        // The file now holds a perfectly good state, just of another emulator. Restoring version 1
        // over it would replace one emulator's state with another's, so the formats of both sides
        // have to be compared, not only the version's.
        test::WriteFile(state, other.make());
        const Bytes otherBytes = test::ReadFile(state);
        EXPECT_EQ(KindOfFailure([&] { (void)RestoreVersion(state, 1); }),
                  StateErrorKind::NotASaveState);
        EXPECT_EQ(test::ReadFile(state), otherBytes);
        EXPECT_EQ(StateHistory(state).size(), 2u);
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
    }
}

TEST_F(VersionsTest, WritingWithoutABackupKeepsNothing) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        // One set of options for three different ways to write, so that the test shows each of
        // them heeding it.
        const WriteOptions noBackup{.keepVersion = false};
        (void)WritePlayerValues(state, {.player1Score = 1}, noBackup);
        (void)RechargeHealth(state, Player::One, noBackup);
        (void)WritePlayerValuesKeepingUnedited(state, {.player1Lives = 4}, noBackup);
        EXPECT_TRUE(StateHistory(state).empty());
        EXPECT_EQ(ReadState(state).values.player1Lives, 4);

        (void)WritePlayerValues(state, {.player1Score = 2});
        ASSERT_EQ(StateHistory(state).size(), 1u);
        // Starts at a value no version has here, so that the 0 expected below proves the restore
        // has set it, and not that it was left alone.
        std::uint64_t kept = 99;
        const RestoreResult restored =
            RestoreVersion(state, std::nullopt, {.keepVersion = false, .keptVersion = &kept});
        EXPECT_EQ(restored.kept, 0u);
        EXPECT_EQ(kept, 0u);
        // The only version was kept by the save that set the score to 2, so it holds the state
        // with score 1. The restore brings that back and adds no version for the 2 it overwrites.
        EXPECT_EQ(ReadState(state).values.player1Score, 1);
        EXPECT_EQ(StateHistory(state).size(), 1u);
    }
}

// The copy is kept before the state is touched, so a folder for versions that cannot be made has
// to stop the save entirely. The two places fail for different reasons, and each reason must reach
// the message.
TEST_F(VersionsTest, WhenNoCopyCanBeKeptNothingIsWritten) {
    const std::string regularFile = dir_.path("a-file");
    test::WriteFile(regularFile, {1});
    const struct {
        std::string stateHome;
        std::string reason;
    } cases[] = {
        {regularFile + "/state", "a part of the path is not a folder"},
        {dir_.path(std::string(300, 'x')), "the path is too long"},
    };
    for (const auto& place : cases) {
        SCOPED_TRACE(place.reason);
        // Moves the folder for versions for one round of the loop; the variable gets its former
        // value back at the end of the round.
        const ScopedEnvironment home("XDG_STATE_HOME", place.stateHome);
        for (const Kind& kind : Kinds()) {
            SCOPED_TRACE(kind.label);
            const std::string state = makeState(kind, kind.fileName);
            const Bytes before = test::ReadFile(state);
            const std::string refusal =
                std::string("No copy of ") + kind.fileName + " could be kept | " + place.reason;
            EXPECT_EQ(Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 1}); }),
                      refusal);
            EXPECT_EQ(Outcome([&] { (void)RechargeHealth(state, Player::Two); }), refusal);
            EXPECT_EQ(KindOfFailure([&] {
                          (void)WritePlayerValuesKeepingUnedited(state, {.player1Lives = 1});
                      }),
                      StateErrorKind::VersionNotKept);
            // After three refused writes the bytes are still those from before the first, and no
            // temporary file is left beside the state, which matters for the forms that go through
            // a new file.
            EXPECT_EQ(test::ReadFile(state), before);
            EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
        }
    }
}

TEST_F(VersionsTest, AVersionsFolderTheUserMayNotWriteInMeansNothingWritten) {
    // Permission bits do not hold root back, so the test must give up root in a child process, and
    // only root can change to another user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    // nobody may write the states, but not in the folder for versions.
    const std::string shared = dir_.path("shared");
    const std::string versions = dir_.path("versions");
    fs::create_directories(shared);
    fs::create_directories(versions);
    ::chmod(dir_.path("").c_str(), 0755);
    ::chmod(shared.c_str(), 0777);
    ::chmod(versions.c_str(), 0555);
    // The outer folder was opened for entry above, since otherwise the other user could not even
    // reach the state. With the state its own and its folder writable, the folder for versions is
    // the one obstacle left.
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = shared + "/" + kind.fileName;
        test::WriteFile(state, kind.make());
        ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
        const Bytes before = test::ReadFile(state);
        const std::string outcome = InChildAs(
            [&] {
                // The order matters: the groups are given up first and the user last, because
                // after setuid the process no longer has the right to change its groups. If a step
                // fails the function returns false, and InChildAs reports a child that ended with
                // 98 instead of running the test as root.
                return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 &&
                       ::setuid(65534) == 0 && ::setenv("XDG_STATE_HOME", versions.c_str(), 1) == 0;
            },
            [&] { return Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 1}); }); });
        EXPECT_EQ(outcome, std::string("No copy of ") + kind.fileName +
                               " could be kept | permission denied");
        EXPECT_EQ(test::ReadFile(state), before);
        EXPECT_TRUE(test::TemporaryFilesIn(shared).empty());
    }
}

// The number of bytes a save of kEdited over kOriginal writes into a ZSNES state: both
// scores are two bytes, both lives one.
constexpr int kZsnesSaveBytes = 6;

TEST_F(VersionsTest, AZsnesSaveKilledBetweenItsBytesIsUndoneByTheNextOperation) {
    const Kind zsnes = Kinds().front();
    const std::string notice = "An interrupted save of valdrake.zst was undone.";
    // The next operation on the state: what it reports, and what it then leaves.
    const struct {
        // Each entry is one way to come back to the torn state. The values in after are those of
        // the undone state plus the operation's own edit: setting lives to 5 gives 1234, 5, 500,
        // 2, and not a mix with the killed save's values.
        const char* label;
        std::function<std::vector<std::string>(const std::string&)> run;
        PlayerValues after;
    } operations[] = {
        {"show", [](const std::string& state) { return ReadState(state).notices; }, kOriginal},
        {"set",
         [](const std::string& state) { return WritePlayerValues(state, {.player1Lives = 5}); },
         {1234, 5, 500, 2}},
        {"recharge", [](const std::string& state) { return RechargeHealth(state, Player::One); },
         kOriginal},
        {"save keeping unedited",
         [](const std::string& state) {
             return WritePlayerValuesKeepingUnedited(state, {.player2Score = 1});
         },
         {1234, 3, 1, 2}},
    };
    for (const auto& operation : operations) {
        // Killed before byte `nth`: the first nth - 1 of the save's bytes are in.
        for (int nth = 1; nth <= kZsnesSaveBytes; ++nth) {
            SCOPED_TRACE(std::string(operation.label) + ", killed before byte " +
                         std::to_string(nth));
            // The state is made anew in each round, at the same path. The versions of earlier
            // rounds are still in the store, which is why the checks below do not count them.
            const std::string state = makeState(zsnes, zsnes.fileName);
            const Bytes original = test::ReadFile(state);
            ASSERT_EQ(SaveKilledAt(state, seams::Point::BeforeByteWrite, nth), 128 + SIGKILL);
            const Bytes torn = test::ReadFile(state);
            // The first byte written already differs from the old one, so the state is unchanged
            // only when the save was killed before byte 1. For nth = 6 five of the six bytes are
            // in.
            EXPECT_EQ(torn == original, nth == 1);

            const std::vector<std::string> told = operation.run(state);
            // With nth = 1 a version was left waiting but no byte had been written, so there is
            // nothing to undo and nothing to tell. From nth = 2 on, the operation must report the
            // undoing exactly once.
            EXPECT_EQ(told,
                      nth == 1 ? std::vector<std::string>{} : std::vector<std::string>{notice});
            EXPECT_EQ(ReadState(state).values, operation.after);
            if (std::string_view(operation.label) == "show") {
                // Only reading leaves the state as the undoing made it, so only there can whole
                // files be compared; the other operations go on to write, or may do so.
                EXPECT_EQ(test::ReadFile(state), original);
            }
            // The version the save kept is there, whole and no longer waiting.
            const std::vector<KeptVersion> versions = StateHistory(state);
            ASSERT_FALSE(versions.empty());
            // The last in the list is the oldest. The operation that follows the undoing may add
            // versions in front of it, but must not remove or alter this one.
            EXPECT_EQ(ContentOf(versions.back()), original);
            for (const KeptVersion& version : versions) {
                EXPECT_FALSE(version.unfinished);
            }
            // A second read is silent: the first operation has settled the matter, and the same
            // save is not undone or reported twice.
            EXPECT_TRUE(ReadState(state).notices.empty());
            EXPECT_TRUE(HalfVersionsIn(test::VersionsFolder()).empty());
            fs::remove(state);
        }
    }
}

TEST_F(VersionsTest, AZsnesSaveKilledAfterItsLastByteIsLeftAsSaved) {
    // Killed after the last byte, before the version was marked done: the state holds all
    // of the save's bytes, and stays so.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const Bytes original = test::ReadFile(state);
    // Scores and lives are given as packed decimal, so 0x4321 is the score 4321 and 0x09 nine
    // lives. The fields go to the format as raw values, without passing through WritePlayerValues.
    const RawField fields[] = {{&layout::kPlayer1Score, 0x4321}, {&layout::kPlayer1Lives, 0x09}};
    VersionStore store = Store();
    const std::string fullPath = VersionStore::FullPathOf(state);
    ZsnesFormat zsnes;
    // The situation is built by hand, since the seam fires before a byte and cannot stop a save
    // after its last one. The version is kept with the list of bytes to be written and the
    // identity of the state's file, and nothing marks it as done.
    const std::vector<ByteWrite> writes = zsnes.inPlaceWrites(fields);
    (void)store.keep(fullPath, original, {}, writes, StampOf(state).identity);
    // Applies the same list of writes to a copy, so the state holds exactly what the finished save
    // would have left.
    Bytes saved = original;
    for (const ByteWrite& write : writes) {
        saved[write.offset] = write.value;
    }
    test::WriteFile(state, saved);
    // Makes sure the starting point is right: one version waits for this path. Without it the
    // checks below would pass for a store that had never recorded the save.
    ASSERT_EQ(store.unfinished(fullPath).size(), 1u);

    // The read finds the saved value at each listed offset and so takes the save for complete. It
    // undoes nothing, tells nothing, and only ends the waiting; the version remains as an ordinary
    // one.
    EXPECT_TRUE(ReadState(state).notices.empty());
    EXPECT_EQ(test::ReadFile(state), saved);
    EXPECT_TRUE(store.unfinished(fullPath).empty());
    ASSERT_EQ(StateHistory(state).size(), 1u);
    EXPECT_EQ(ContentOf(StateHistory(state).front()), original);
}

TEST_F(VersionsTest, AVersionKilledWhileKeptNeverJoinsTheVersionsOfAStateReplacedSince) {
    // A ZSNES save killed while its version was being written (so before the state's first
    // byte), and then another program put a new state at the path: the next save there
    // gathers the versions left waiting for files no longer at the path. The half one is
    // not one of them: it is dropped, and every version listed is whole.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const Bytes original = test::ReadFile(state);
    VersionStore store = Store();
    const std::string fullPath = VersionStore::FullPathOf(state);
    const RawField fields[] = {{&layout::kPlayer1Score, 0x4321}};
    (void)store.keep(fullPath, original, {}, ZsnesFormat().inPlaceWrites(fields),
                     StampOf(state).identity);
    // Versions waiting for a ZSNES save lie together in one folder, apart from the folders of the
    // single states, until the save is over.
    const fs::path waiting = fs::path(test::VersionsFolder()) / "unfinished";
    std::vector<fs::path> marks;
    for (const auto& entry : fs::directory_iterator(waiting)) {
        marks.push_back(entry.path());
    }
    ASSERT_EQ(marks.size(), 1u);
    // Cuts off half a state's length from the end. The header is still whole and gives the full
    // size, so the missing bytes can be noticed only by comparing that size with what the file
    // really holds.
    fs::resize_file(marks.front(), fs::file_size(marks.front()) - original.size() / 2);
    EXPECT_TRUE(store.unfinished(fullPath).empty());

    const std::string replacement = dir_.path("replacement");
    test::WriteFile(replacement, original);
    // Renaming puts another file at the path, with an identity of its own, though its bytes equal
    // the original. The version left behind therefore waits for a file that is no longer there.
    fs::rename(replacement, state);
    (void)WritePlayerValues(state, {.player1Lives = 4});
    const std::vector<KeptVersion> versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(ContentOf(versions.front()), original);
    // The one version listed is the new save's own. The half version has been removed, not just
    // left out of the list, and the new save's version has left the folder as well.
    EXPECT_TRUE(fs::is_empty(waiting));
}

TEST_F(VersionsTest, ATerminationDuringAZsnesSaveWaitsUntilItsVersionIsLetGo) {
    // SIGTERM between two of the save's bytes: the save ends whole, and its version no
    // longer waits for it (a listing before any other operation shows it done).
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const Bytes original = test::ReadFile(state);
    const int ended = InChild([&] {
        int reached = 0;
        seams::Set(seams::Point::BeforeByteWrite, [&] {
            // The seam fires before each byte, so the second time lies between the first byte and
            // the second. The signal is raised in the child itself and does not reach the test.
            if (++reached == 2) {
                ::raise(SIGTERM);
            }
        });
        (void)WritePlayerValues(state, PlayerValueEdits::All(kEdited));
        return 0;
    });
    // The child must really end by the signal: it is held back during the save, not thrown away.
    // If it were lost, the function would return 0 and the child would end with 0.
    EXPECT_EQ(ended, 128 + SIGTERM);
    // Nothing has read the state since the child ended, so the list shows what the save itself
    // left. A signal let through too early would leave the version marked unfinished here.
    const std::vector<KeptVersion> versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_FALSE(versions.front().unfinished);
    EXPECT_EQ(ContentOf(versions.front()), original);
    EXPECT_EQ(ReadState(state).values, (PlayerValues{4321, 9, 8765, 2}));
}

TEST_F(VersionsTest, AStateTheEmulatorRewroteSinceAnInterruptedSaveIsNotRepaired) {
    const Kind zsnes = Kinds().front();
    // What the emulator changed after the save was killed (after its third byte).
    const struct {
        const char* label;
        std::size_t offset;
    } rewrites[] = {
        {"a byte the save did not write", 100},
        {"a byte the save wrote, to a third value", 9903},
    };
    for (const auto& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.label);
        const std::string state = makeState(zsnes, zsnes.fileName);
        // Killed before the fourth byte, so three of the six are in and the state is truly torn
        // before the emulator's change is added.
        ASSERT_EQ(SaveKilledAt(state, seams::Point::BeforeByteWrite, 4), 128 + SIGKILL);
        Bytes rewritten = test::ReadFile(state);
        // 0x77 fits neither side: the old score 1234 and the new one 4321 have no such byte, so at
        // offset 9903 it counts as a third value, neither written by the save nor there before it.
        rewritten[rewrite.offset] = 0x77;
        test::WriteFile(state, rewritten);

        // No undoing and no notice: the file is left byte for byte as the emulator wrote it, torn
        // values included, because the state is no longer the one the save was working on.
        EXPECT_TRUE(ReadState(state).notices.empty());
        EXPECT_EQ(test::ReadFile(state), rewritten);
        // Looked at once: the version waits no longer.
        for (const KeptVersion& version : StateHistory(state)) {
            EXPECT_FALSE(version.unfinished);
        }
        fs::remove(state);
    }
}

TEST_F(VersionsTest, AnInterruptedSaveIsJudgedOnlyUnderTheLockOfTheFileItWrote) {
    // A save holds the state it opened while another program puts a new state at the
    // path, and a save of the new one is killed between its bytes. The first save cannot
    // know whether that one is over (it holds another file's lock): it must leave it for
    // the next operation, which undoes it.
    const Kind zsnes = Kinds().front();
    const std::string state = makeState(zsnes, zsnes.fileName);
    const std::string newer = makeState(zsnes, "newer.zst");
    (void)WritePlayerValues(newer, PlayerValueEdits::All(PlayerValues{1111, 11, 2222, 22}),
                            WriteOptions{.keepVersion = false});
    const Bytes newerBytes = test::ReadFile(newer);

    // Two pipes set the order of events between the processes: through held the first save tells
    // that it has its lock, and through go it is told to carry on.
    int held[2];
    int go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    // Empties the output buffers before the process is doubled, so the child does not inherit a
    // copy of text that is still waiting to be written.
    std::fflush(nullptr);
    const pid_t first = ::fork();
    // The child leaves through _exit in either case. Returning would run the rest of the test a
    // second time, and its clean-up would remove the temporary folder the parent is still using.
    if (first == 0) {
        // Stops the save once it has opened and locked the state. The read blocks until the parent
        // sends a byte, which gives the parent time to change what is at the path.
        seams::Set(seams::Point::Locked, [&] {
            char signal = 1;
            (void)!::write(held[1], &signal, 1);
            (void)!::read(go[0], &signal, 1);
        });
        try {
            (void)WritePlayerValues(state, {.player1Lives = 5});
        } catch (const std::exception&) {
            // its file was replaced while it held it: refused, as it should be
        }
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(held[0], &signal, 1), 1);
    // The first save still holds the old file, which now has no name, while the path leads to the
    // new one. Its lock says nothing about the new file or about a save running on it.
    fs::rename(newer, state);
    // Leaves three bytes of the second save in the new file and its version waiting. The first
    // save is still paused, so the two really overlap.
    ASSERT_EQ(SaveKilledAt(state, seams::Point::BeforeByteWrite, 4), 128 + SIGKILL);
    ASSERT_EQ(::write(go[1], &signal, 1), 1);
    int status = 0;
    // The first save must be over before the state is read. If it had wrongly settled the other
    // file's interrupted save, the read below would have nothing left to undo and would give no
    // notice.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    for (const int fd : {held[0], held[1], go[0], go[1]}) {
        ::close(fd);
    }

    const StateReading reading = ReadState(state);
    EXPECT_EQ(reading.notices,
              std::vector<std::string>{"An interrupted save of " + std::string(zsnes.fileName) +
                                       " was undone."});
    EXPECT_EQ(reading.values, (PlayerValues{1111, 11, 2222, 2}));
    // Compares the whole file with what the newer state held before the killed save, so bytes the
    // first save might have put there would show as well.
    EXPECT_EQ(test::ReadFile(state), newerBytes);
}

TEST_F(VersionsTest, TwoSavesOfOneNameOnTwoFilesKeepBothTheirVersions) {
    // A save's version is written and flushed and about to take its name when another
    // program puts a new state at the path, and a second save, of that new state, keeps
    // its own version: neither may take the other's place, nor its number.
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes first = test::ReadFile(state);
        const std::string newer = makeState(kind, std::string("newer-") + kind.fileName);
        (void)WritePlayerValues(newer, PlayerValueEdits::All(PlayerValues{1111, 11, 2222, 22}),
                                WriteOptions{.keepVersion = false});
        const Bytes second = test::ReadFile(newer);

        // As in the test above, held reports that the first save has reached its pause and go ends
        // the pause. Here the pause comes while a version is being kept, not while the state is
        // being locked.
        int held[2];
        int go[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        const pid_t waiting = ::fork();
        // Closes the ends this child does not use. Its own copy of go's write end would otherwise
        // keep the pipe open, and the read below could not return when the parent closes its end.
        if (waiting == 0) {
            ::close(held[0]);
            ::close(go[1]);
            bool paused = false;
            seams::Set(seams::Point::VersionFlushed, [&] {
                char signal = 1;
                // Exchange gives the old value and sets the new one, so only the first time at
                // this point pauses. A later one would wait for a second byte that the parent
                // never sends.
                if (!std::exchange(paused, true)) {
                    (void)!::write(held[1], &signal, 1);
                    (void)!::read(go[0], &signal, 1);
                }
            });
            try {
                (void)WritePlayerValues(state, PlayerValueEdits::All(kEdited));
            } catch (const std::exception&) {
                // its state was replaced while it held it: refused
            }
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(go[0]);
        char signal = 0;
        // The parent has closed its own write end of held, so a first save that ends without
        // reaching the pause makes this read return 0. The test then fails here instead of waiting
        // forever.
        ASSERT_EQ(::read(held[0], &signal, 1), 1);
        // From here on the first save has a flushed version without its final name, and the path
        // leads to another file. The second save keeps its version under the same path, where both
        // might choose the same number.
        fs::rename(newer, state);
        std::fflush(nullptr);
        const pid_t secondSave = ::fork();
        if (secondSave == 0) {
            ::close(go[1]);
            try {
                (void)WritePlayerValues(state, {.player1Lives = 5});
            } catch (const std::exception& failure) {
                // The child cannot report through the test's own assertions, whose results stay in
                // its process, so it writes the reason to stderr and tells the parent by its exit
                // status.
                std::fprintf(stderr, "the second save failed: %s\n", failure.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        // The second save runs now, or waits for the first one's version to be done.
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(secondSave, &status, WNOHANG) == 0; ++i) {
            ::usleep(10000);
        }
        ASSERT_EQ(::write(go[1], &signal, 1), 1);
        ::close(held[0]);
        ::close(go[1]);
        ASSERT_EQ(::waitpid(waiting, &status, 0), waiting);
        ASSERT_EQ(::waitpid(secondSave, &status, 0), secondSave);
        // Nothing holds the new state: its save lands.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        std::vector<Bytes> kept;
        for (const KeptVersion& version : StateHistory(state)) {
            kept.push_back(ContentOf(version));
        }
        // Exactly one of each: a count of 0 would mean that one version took the other's place,
        // and 2 that one content was kept twice. The order of the two is left open, since it
        // depends on which process got there first.
        EXPECT_EQ(std::count(kept.begin(), kept.end(), first), 1);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), second), 1);
        fs::remove(state);
    }
}

TEST_F(VersionsTest, ASaveKilledWhileKeepingOrWritingLeavesTheStateOldOrNewAndNoHalfVersion) {
    // Killed once the version's temporary is flushed (before its rename), and for forms
    // rewritten whole once the new state is flushed (before it replaces the old one).
    const struct {
        const char* label;
        seams::Point point;
    } moments[] = {
        {"keeping the version", seams::Point::VersionFlushed},
        {"replacing the state", seams::Point::BeforeReplace},
    };
    for (const auto& moment : moments) {
        for (const Kind& kind : Kinds()) {
            // A state written in place is never replaced by a new file, so this point is not
            // reached. The child would end with 0 and the assertion on SIGKILL would fail.
            if (kind.inPlace() && moment.point == seams::Point::BeforeReplace) {
                continue;  // the byte writes have their own test
            }
            SCOPED_TRACE(std::string(kind.label) + ", killed " + moment.label);
            const std::string state = makeState(kind, kind.fileName);
            const Bytes original = test::ReadFile(state);
            ASSERT_EQ(SaveKilledAt(state, moment.point, 1), 128 + SIGKILL);
            // At both moments the old state is still untouched: the version is kept before the
            // state is written, and the new state takes its place only by the final rename.
            EXPECT_EQ(test::ReadFile(state), original);

            EXPECT_TRUE(ReadState(state).notices.empty());
            EXPECT_EQ(test::ReadFile(state), original);
            // For the other forms a read does not look for half versions, so there the leftover is
            // checked only after the next write, which must clear it away.
            if (kind.inPlace()) {
                // Its half version lay among the unfinished ones: the read took it away.
                EXPECT_TRUE(HalfVersionsIn(test::VersionsFolder()).empty());
            }
            (void)WritePlayerValues(state, {.player1Lives = 4});
            EXPECT_EQ(ReadState(state).values, (PlayerValues{1234, 4, 500, 2}));
            EXPECT_TRUE(HalfVersionsIn(test::VersionsFolder()).empty());
            EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
            const std::vector<KeptVersion> versions = StateHistory(state);
            ASSERT_FALSE(versions.empty());
            // When the save was killed before replacing the state, its version was already
            // complete. The next save then finds the same content as the newest version, so the
            // original is in front in both cases.
            EXPECT_EQ(ContentOf(versions.front()), original);
            fs::remove(state);
        }
    }
}

TEST_F(VersionsTest, TwoProcessesSavingOneStateKeepTheTwoContentsThatWereThere) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        // Both start together; one that finds the state in use tries again.
        int gate[2];
        // The pipe is used as a gate and no byte is ever sent. Both children wait in read, and
        // when the parent closes the last write end they get the end of file at the same moment.
        ASSERT_EQ(::pipe(gate), 0);
        std::fflush(nullptr);
        std::vector<pid_t> savers;
        for (const int score : {1111, 2222}) {
            const pid_t child = ::fork();
            // The child closes its copy of the write end first, or the gate would never open for
            // it. The exit status then tells the parent what happened: 0 saved, 2 failed for
            // another reason than the state being in use, 3 gave up.
            if (child == 0) {
                ::close(gate[1]);
                char go = 0;
                (void)::read(gate[0], &go, 1);
                // At most 1000 attempts with a pause of a millisecond, so a lock that is never
                // released ends the test with a failure instead of hanging it.
                for (int attempt = 0; attempt < 1000; ++attempt) {
                    try {
                        (void)WritePlayerValues(state, {.player1Score = score});
                        ::_exit(0);
                    } catch (const StateError& error) {
                        // Being refused with CannotOpen is the expected answer while the other
                        // process has the state, and it is tried again. Another kind would be a
                        // real failure.
                        if (error.kind() != StateErrorKind::CannotOpen) {
                            ::_exit(2);
                        }
                        ::usleep(1000);
                    }
                }
                ::_exit(3);
            }
            savers.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t saver : savers) {
            int raw = 0;
            ::waitpid(saver, &raw, 0);
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
        }
        // Which process wins is open, so the test works it out from the result. If the state ends
        // with 2222, then 1111 was written first and must be what the second save found and kept.
        const int last = ReadState(state).values.player1Score;
        ASSERT_TRUE(last == 1111 || last == 2222);
        const int first = last == 1111 ? 2222 : 1111;

        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 2u);
        EXPECT_EQ(ContentOf(versions.back()), original);
        // The newest version must be the first saver's finished state. If both had read the
        // original at once, the second would have found that kept already and this content would
        // be missing.
        EXPECT_EQ(ValuesOfBytes(ContentOf(versions.front())), (PlayerValues{first, 3, 500, 2}));
        ASSERT_TRUE(versions.front().facts.values.has_value());
        EXPECT_EQ(versions.front().facts.values->player1Score, first);
    }
}

// ---- Versions nobody else can steer ----

// A version file as the tool has always written them: the header's lines (the state's
// path as it is), an empty line, then the state's bytes.
Bytes VersionFileOf(const std::string& statePath, const Bytes& content) {
    // Uses "path:" with the path unchanged, as older headers do, and a fixed time and fixed values
    // that tests can look for. The size must equal the content's length, because the state's bytes
    // are what follows the empty line.
    const std::string header = "Valdrake Hacker version of a save state\npath: " + statePath +
                               "\nkept: 1765000000000\nformat: zsnes\nvalues: 6666 66 6666 66" +
                               "\nsize: " + std::to_string(content.size()) + "\n\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// Every file and folder below `folder`, with its length: what a test compares to see
// that nothing was written there.
std::vector<std::string> EverythingIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // Advances with increment and an error code, because the ++ of a range loop throws when a
    // folder cannot be read. On an error the walk ends there and the list holds what was found
    // until then.
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code sizeError;
        const auto size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
        found.push_back(entry->path().string() + " " + std::to_string(size));
    }
    // The order in which a folder lists its entries is not fixed, so both lists are sorted before
    // they are compared.
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(VersionsTest, VersionsAnotherUserCouldSteerAreNeverReadNorWrittenInto) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as two other users";
    }
    // The victim keeps its versions in a folder every user may write in (sticky, as /tmp
    // is); the other user was there first, or left folders, links and versions behind.
    constexpr uid_t kVictim = 4242;
    constexpr uid_t kOther = 65534;
    ::chmod(dir_.path("").c_str(), 0755);
    // A complete, readable ZSNES state with values found nowhere else in this test. A planted
    // version thus has nothing wrong with its content, and a refusal can come only from who owns
    // it, who may write it, or where it lies.
    const Bytes othersBytes = [&] {
        const std::string made = makeState(Kinds().front(), "others.zst");
        (void)WritePlayerValues(made, PlayerValueEdits::All(PlayerValues{6666, 66, 6666, 66}),
                                {.keepVersion = false});
        const Bytes bytes = test::ReadFile(made);
        fs::remove(made);
        return bytes;
    }();
    // Changes the owner of a link itself, not of what it leads to, which is why lchown is used.
    // chmod would follow the link, so it is left out for links, and the mode 0 given with them has
    // no effect.
    const auto own = [](const std::string& path, uid_t user, mode_t mode) {
        ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
        if (!fs::is_symlink(path)) {
            ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
        }
    };
    // The paths of one round: the folder all users share, the tool's folder in it, the folder for
    // this state's versions, and the version numbered 7 that is put there before the victim comes.
    struct Place {
        std::string shared, versions, mine, planted;
    };
    // Each case spoils one place, working from the outer folder inwards to the single version, and
    // names the reason expected for it. The reason is a function because the paths are known only
    // once the round has made them.
    const struct {
        const char* label;
        std::function<void(const Place&)> plant;
        std::function<std::string(const Place&)> reason;
    } cases[] = {
        {"the versions folder made first by the other user",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kOther, 0777);
             own(at.mine, kOther, 0777);
             test::WriteFile(at.planted, VersionFileOf("x", othersBytes));
             own(at.planted, kOther, 0666);
         },
         [](const Place& at) { return "the folder " + at.versions + " belongs to another user"; }},
        {"the victim's versions folder, writable by everyone",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kVictim, 0777);
             // The state's folder belongs to the other user here too, yet the reason expected is
             // about the outer folder. This fixes the order of the checks: the outer folder is
             // judged before what lies in it.
             own(at.mine, kOther, 0700);
             test::WriteFile(at.planted, VersionFileOf("x", othersBytes));
             own(at.planted, kOther, 0600);
         },
         [](const Place& at) { return "other users may write in the folder " + at.versions; }},
        {"the state's folder made by the other user",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kVictim, 0700);
             // Others cannot write in this folder, and its mode alone would pass, but its owner
             // can change the contents at will. The owner is therefore checked as well as the
             // mode.
             own(at.mine, kOther, 0755);
             test::WriteFile(at.planted, VersionFileOf("x", othersBytes));
             own(at.planted, kOther, 0644);
         },
         [](const Place& at) { return "the folder " + at.mine + " belongs to another user"; }},
        {"a link for the state's folder",
         [&](const Place& at) {
             const std::string elsewhere = at.shared + "/elsewhere";
             fs::create_directories(elsewhere);
             own(elsewhere, kOther, 0777);
             fs::create_directories(at.versions);
             own(at.versions, kVictim, 0700);
             // The link leads to a folder with a readable version, so following it would succeed.
             // It must be refused as a link, before anything behind it is looked at.
             fs::create_directory_symlink(elsewhere, at.mine);
             own(at.mine, kOther, 0);
             test::WriteFile(elsewhere + "/00000007.version", VersionFileOf("x", othersBytes));
             own(elsewhere + "/00000007.version", kOther, 0666);
         },
         [](const Place& at) { return "the folder " + at.mine + " is a link"; }},
        {"a version of the other user's",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kVictim, 0700);
             own(at.mine, kVictim, 0700);
             test::WriteFile(at.planted, VersionFileOf("x", othersBytes));
             // Both folders are in order this time, so only a check of the version file itself can
             // find the other user's hand in it.
             own(at.planted, kOther, 0644);
         },
         [](const Place& at) { return "the version " + at.planted + " belongs to another user"; }},
        {"a version every user may write",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kVictim, 0700);
             own(at.mine, kVictim, 0700);
             test::WriteFile(at.planted, VersionFileOf("x", othersBytes));
             // The owner is right and the mode is not: with 0666 any user can change the content
             // between two uses.
             own(at.planted, kVictim, 0666);
         },
         [](const Place& at) { return "other users may write the version " + at.planted; }},
        {"a link for a version",
         [&](const Place& at) {
             fs::create_directories(at.mine);
             own(at.versions, kVictim, 0700);
             own(at.mine, kVictim, 0700);
             const std::string elsewhere = at.shared + "/planted.version";
             test::WriteFile(elsewhere, VersionFileOf("x", othersBytes));
             own(elsewhere, kOther, 0644);
             fs::create_symlink(elsewhere, at.planted);
             // The link itself belongs to the victim, as do both folders. It is refused for being
             // a link, whoever owns it, because the file it leads to belongs to someone else.
             own(at.planted, kVictim, 0);
         },
         [](const Place& at) { return "the version " + at.planted + " is a link"; }},
        {"a versions folder that every user may rename away (no sticky bit)",
         [&](const Place& at) {
             fs::create_directories(at.versions);
             own(at.versions, kVictim, 0700);
             // Replaces the mode 01777 the round has given to the shared folder. Without the
             // sticky bit, a user who may write there can rename the victim's folder away and put
             // another in its place, however well that folder itself is closed.
             own(at.shared, 0, 0777);
         },
         [](const Place& at) { return "other users may replace the folder " + at.versions; }},
    };
    int round = 0;
    // Each case gets its own shared folder and its own victim folder, numbered by round, so the
    // owners and links of one case cannot affect the next.
    for (const auto& planting : cases) {
        SCOPED_TRACE(planting.label);
        ++round;
        Place at;
        at.shared = dir_.path("shared-" + std::to_string(round));
        fs::create_directory(at.shared);
        own(at.shared, 0, 01777);
        at.versions = at.shared + "/valdrake-hacker";
        const std::string victimFolder = dir_.path("victim-" + std::to_string(round));
        fs::create_directory(victimFolder);
        own(victimFolder, kVictim, 0755);
        const std::string state = victimFolder + "/valdrake.zst";
        test::WriteFile(state, Kinds().front().make());
        own(state, kVictim, 0644);
        // The folder's name depends on the state's full path, so the store is asked for it instead
        // of the test working it out. It must be the same folder that the child's own store will
        // arrive at.
        at.mine = VersionStore(at.versions).folderOf(VersionStore::FullPathOf(state)).string();
        at.planted = at.mine + "/00000007.version";
        planting.plant(at);
        const Bytes before = test::ReadFile(state);
        // Taken after the planting, as root, and compared after the child has ended: paths and
        // lengths must not have changed, so the refused operations have made no file and removed
        // none.
        const std::vector<std::string> plantedBefore = EverythingIn(at.shared);

        const std::string outcome = InChildAs(
            [&] {
                // Groups, then group, then user, since each step needs rights that the last one
                // gives away. Pointing XDG_STATE_HOME at the shared folder makes the tool use the
                // planted folder as its own.
                return ::setgroups(0, nullptr) == 0 && ::setgid(kVictim) == 0 &&
                       ::setuid(kVictim) == 0 &&
                       ::setenv("XDG_STATE_HOME", at.shared.c_str(), 1) == 0;
            },
            [&] {
                // Listing, restoring and saving are tried one after the other in the same child,
                // and their outcomes return as three lines. A line reading "no failure" would show
                // which of them went ahead.
                return Outcome([&] { (void)StateHistory(state); }) + "\n" +
                       Outcome([&] { (void)RestoreVersion(state, 7); }) + "\n" +
                       Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 1}); });
            });
        const std::string why = planting.reason(at);
        EXPECT_EQ(outcome, "The versions of valdrake.zst cannot be trusted | " + why + "\n" +
                               "The versions of valdrake.zst cannot be trusted | " + why + "\n" +
                               "No copy of valdrake.zst could be kept | " + why);
        EXPECT_TRUE(test::ReadFile(state) == before);
        EXPECT_EQ(EverythingIn(at.shared), plantedBefore);
    }
}

TEST_F(VersionsTest, FoldersOfTheUsersOwnOpenToTheirGroupAreClosedToItAndUsed) {
    // As earlier releases made them under umask 002: the user's own, the group may write.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    (void)WritePlayerValues(state, {.player1Score = 1});
    // The state's own folder is taken from the path of its version, and its parent is the folder
    // for all versions. Both are opened to the group here and both must be closed again by the
    // next save.
    const fs::path mine = StateHistory(state).front().file.parent_path();
    for (const fs::path& folder : {mine.parent_path(), mine}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    }
    (void)WritePlayerValues(state, {.player1Score = 2});
    EXPECT_EQ(StateHistory(state).size(), 2u);
    for (const fs::path& folder : {mine.parent_path(), mine}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // Group write access is repaired rather than refused, in contrast to folders that everyone
        // may write in: the save above succeeds and leaves 0700 behind.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(VersionsTest, EveryFolderTheToolMakesIsPrivateWhateverTheUmask) {
    // Under umask 000, with versions in ~/.local/state as nothing else has made it yet: a
    // ZSNES save killed part way leaves its version waiting in unfinished/, and a state
    // rewritten whole gets its folder too.
    const std::string home = dir_.path("home");
    fs::create_directory(home);
    const std::string zsnes = makeState(Kinds().front(), "valdrake.zst");
    const std::string whole = makeState(Kinds()[1], Kinds()[1].fileName);
    const std::string modes = InChildAs(
        [&] {
            ::umask(0);
            // With XDG_STATE_HOME gone the tool falls back on .local/state under HOME, which
            // points to an empty folder, so the tool has to make each level of the path itself.
            // With umask 0, a mode asked for too widely would show up unchanged.
            return ::unsetenv("XDG_STATE_HOME") == 0 && ::setenv("HOME", home.c_str(), 1) == 0;
        },
        [&] {
            (void)WritePlayerValues(whole, {.player1Score = 1});
            // This starts a child of the child, and only that one is killed. It inherits the umask
            // and the environment, so its folders and its version are made under the same
            // conditions.
            const int killed = SaveKilledAt(zsnes, seams::Point::BeforeByteWrite, 2);
            std::string text = "killed: " + std::to_string(killed) + "\n";
            for (const auto& entry : fs::recursive_directory_iterator(home)) {
                struct stat info {};
                ::lstat(entry.path().c_str(), &info);
                // Room for four octal digits and the closing zero. The mode is written out as text
                // because the result has to travel back through a pipe.
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
                text += fs::relative(entry.path(), home).string() + " " + mode + "\n";
            }
            return text;
        });
    std::istringstream lines(modes);
    std::string line;
    std::getline(lines, line);
    // Checked first, since without a save killed part way there would be no version in unfinished,
    // and the numbers below would mean nothing.
    EXPECT_EQ(line, "killed: " + std::to_string(128 + SIGKILL));
    std::set<std::string> folders;
    int files = 0;
    while (std::getline(lines, line)) {
        // The mode is the part after the last blank, so a path with blanks in it would still be
        // divided at the right place.
        const std::string path = line.substr(0, line.rfind(' '));
        const std::string mode = line.substr(line.rfind(' ') + 1);
        if (path.ends_with(".version")) {
            ++files;
            EXPECT_EQ(mode, "0600") << path;
        } else {
            folders.insert(path);
            EXPECT_EQ(mode, "0700") << path;
        }
    }
    // One version from the completed save and one still waiting from the killed save.
    EXPECT_EQ(files, 2) << modes;
    EXPECT_TRUE(folders.contains(".local"));
    EXPECT_TRUE(folders.contains(".local/state"));
    EXPECT_TRUE(folders.contains(".local/state/valdrake-hacker"));
    EXPECT_TRUE(folders.contains(".local/state/valdrake-hacker/unfinished"));
    // The four folders named above and one for each of the two states make six. An exact count
    // also catches a folder that the test does not know about.
    EXPECT_EQ(folders.size(), 6u) << modes;  // and the two states' own
}

TEST_F(VersionsTest, AStatePathOfAnyCharactersKeepsItsVersions) {
    // Each name could upset a header made of lines: line breaks, a text that looks like an escape,
    // backslashes, and one that looks like a field of the header. Two line breaks in a row would
    // even look like the header's end.
    for (const char* folder :
         {"two\n\nnewlines", "one\nnewline", "a\rreturn", "percent%0Aand%25", "back\\slash\\n",
          "path: size: 1", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 tab\there"}) {
        SCOPED_TRACE(folder);
        fs::create_directory(dir_.path(folder));
        const std::string state = makeState(Kinds().front(), std::string(folder) + "/v.zst");
        const Bytes original = test::ReadFile(state);
        (void)WritePlayerValues(state, {.player1Score = 1});
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 1u);
        // The path must come back exactly as it was, and the values after it must read too: a line
        // break let through in the path would shift or hide the fields that follow.
        EXPECT_EQ(versions.front().statePath, VersionStore::FullPathOf(state));
        ASSERT_TRUE(versions.front().facts.values.has_value());
        EXPECT_EQ(*versions.front().facts.values, kOriginal);
        EXPECT_EQ(RestoreVersion(state).restored, 1u);
        EXPECT_EQ(test::ReadFile(state), original);
    }
}

TEST_F(VersionsTest, AVersionWhoseHeaderCannotBeReadIsNeverOverwritten) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        (void)WritePlayerValues(state, {.player1Score = 1});
        ASSERT_EQ(StateHistory(state).size(), 1u);
        // Number 2, which the next version would take: its header does not read.
        const fs::path unreadable =
            StateHistory(state).front().file.parent_path() / "00000002.version";
        // Begins like a title, then breaks off into bytes that are no header. The file cannot be
        // listed, but its name still takes the number 2.
        const Bytes damaged = {'V', 'a', 'l', 'd', 'r', 'a', 'k', 'e', '\n', 0, 1, 2};
        test::WriteFile(unreadable.string(), damaged);
        const Bytes before = test::ReadFile(state);

        (void)WritePlayerValues(state, {.player1Score = 2});
        EXPECT_TRUE(test::ReadFile(unreadable.string()) == damaged);
        const std::vector<KeptVersion> versions = StateHistory(state);
        ASSERT_EQ(versions.size(), 2u);
        // The new version steps over the taken number and becomes 3. Choosing the number from the
        // readable versions alone would give 2 and destroy a file that may still be of use to
        // someone.
        EXPECT_EQ(versions.front().number, 3u);
        EXPECT_TRUE(ContentOf(versions.front()) == before);
        EXPECT_EQ(versions.back().number, 1u);
    }
}

TEST_F(VersionsTest, VersionsWrittenByEarlierReleasesListAndRestore) {
    // A version file exactly as the tool wrote them before paths were encoded.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const Bytes original = test::ReadFile(state);
    (void)WritePlayerValues(state, {.player1Score = 1});
    const KeptVersion first = StateHistory(state).front();
    const std::string fullPath = VersionStore::FullPathOf(state);
    Bytes older = original;
    // Sets both bytes of Player 1's score to 66, so the content differs from the version that is
    // already kept and the restore can be recognised by its bytes.
    older[9903] = 0x66;
    older[9904] = 0x66;
    test::WriteFile((first.file.parent_path() / "00000002.version").string(),
                    VersionFileOf(fullPath, older));

    const std::vector<KeptVersion> versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.front().number, 2u);
    EXPECT_EQ(versions.front().statePath, fullPath);
    // Time, format and values come from the header's text as VersionFileOf wrote it, not from the
    // state's bytes, so this shows that the older lines are still understood.
    EXPECT_EQ(versions.front().keptAt, 1765000000000);
    EXPECT_EQ(versions.front().facts.format, "zsnes");
    EXPECT_EQ(versions.front().facts.values, (PlayerValues{6666, 66, 6666, 66}));
    EXPECT_EQ(versions.front().size, older.size());
    EXPECT_EQ(RestoreVersion(state, 2).restored, 2u);
    EXPECT_EQ(test::ReadFile(state), older);
}

TEST_F(VersionsTest, AFifoNamedLikeAVersionNeverHangsTheTool) {
    // Each operation in a child that an alarm ends should it wait for a writer that never
    // comes.
    const auto within10Seconds = [](const std::function<std::string()>& body) {
        // alarm returns the seconds left of an earlier alarm, which does not matter here, so the
        // condition is made true in any case. If the body hangs, SIGALRM ends the child and the
        // text tells of 128 + SIGALRM instead of the outcome.
        return InChildAs([] { return ::alarm(10) == 0 || true; }, body);
    };
    for (const bool unfinished : {false, true}) {
        SCOPED_TRACE(unfinished ? "among the unfinished versions" : "among the state's versions");
        const std::string state = makeState(Kinds().front(), "valdrake.zst");
        (void)WritePlayerValues(state, {.player1Score = 1});
        const fs::path mine = StateHistory(state).front().file.parent_path();
        // Among the unfinished versions, where a version waiting for a save of this very
        // file would be: named after the file's identity.
        char waiting[32];
        // Sixteen hexadecimal digits and ".version" make 24 characters, which fit the buffer with
        // the closing zero. The name must match the one the store would use, or the pipe would not
        // be looked at in this round.
        std::snprintf(waiting, sizeof waiting, "%016llx.version",
                      static_cast<unsigned long long>(IdentityAt(state).value_or(0)));
        const fs::path fifo = unfinished ? fs::path(test::VersionsFolder()) / "unfinished" / waiting
                                         : mine / "00000009.version";
        fs::create_directories(fifo.parent_path());
        // Opening such a file for reading normally waits until someone opens it for writing. The
        // tool must therefore learn what kind of file it is without waiting in open.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const Bytes before = test::ReadFile(state);
        const std::string why = "the version " + fifo.string() + " is not a regular file";

        EXPECT_EQ(within10Seconds([&] { return Outcome([&] { (void)StateHistory(state); }); }),
                  "The versions of valdrake.zst cannot be trusted | " + why);
        // The restore refuses although a sound version lies beside the pipe. It does not leave out
        // the entry it cannot use and go on with the rest.
        EXPECT_EQ(within10Seconds([&] { return Outcome([&] { (void)RestoreVersion(state); }); }),
                  "The versions of valdrake.zst cannot be trusted | " + why);
        EXPECT_EQ(within10Seconds([&] {
                      return Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 2}); });
                  }),
                  "No copy of valdrake.zst could be kept | " + why);
        EXPECT_EQ(test::ReadFile(state), before);
        // A read needs no versions, but looks among the unfinished ones: it reads the
        // state, and says why no interrupted save could be looked for.
        EXPECT_EQ(within10Seconds([&] {
                      // The score 1 comes from the save at the start of the round. In the first
                      // round the pipe lies among the state's own versions, where a read does not
                      // look, so no notice is added.
                      const StateReading reading = ReadState(state);
                      std::string text = std::to_string(reading.values.player1Score);
                      for (const std::string& notice : reading.notices) {
                          text += " | " + notice;
                      }
                      return text;
                  }),
                  unfinished ? "1 | The versions of valdrake.zst cannot be trusted: " + why : "1");
        fs::remove(fifo);
        fs::remove(state);
    }
}

TEST_F(VersionsTest, AZsnesSaveInterruptedThroughOnePathIsUndoneThroughAnother) {
    // The state has a second name (a hard link): a save through one name is killed after
    // its second byte, and the next operation comes through the other name. It must find
    // the interrupted save of that file and undo it, not take the torn values as the
    // state's own (and keep them as a version).
    const Kind zsnes = Kinds().front();
    const struct {
        const char* label;
        std::function<std::vector<std::string>(const std::string&)> run;
        PlayerValues after;
    } operations[] = {
        {"show", [](const std::string& state) { return ReadState(state).notices; }, kOriginal},
        {"set",
         [](const std::string& state) { return WritePlayerValues(state, {.player1Lives = 5}); },
         {1234, 5, 500, 2}},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.label);
        const std::string state = makeState(zsnes, zsnes.fileName);
        const std::string linked = dir_.path("linked.zst");
        // Both names lead to one file with one identity. The waiting version can thus be found
        // from either name, which would not work if it were looked up by path.
        ASSERT_EQ(::link(state.c_str(), linked.c_str()), 0);
        const Bytes original = test::ReadFile(state);
        ASSERT_EQ(SaveKilledAt(state, seams::Point::BeforeByteWrite, 3), 128 + SIGKILL);
        ASSERT_NE(test::ReadFile(linked), original);

        // The notice names the file as the caller knows it, linked.zst, and not the name that the
        // killed save had used.
        EXPECT_EQ(operation.run(linked),
                  std::vector<std::string>{"An interrupted save of linked.zst was undone."});
        EXPECT_EQ(ReadState(state).values, operation.after);
        EXPECT_EQ(ReadState(linked).values, operation.after);
        // The version the killed save kept is there, whole and no longer waiting.
        const std::vector<KeptVersion> versions = StateHistory(state);
        // The killed save came through the first name, so its version belongs to the history of
        // that path, although the undoing came through the other.
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(ContentOf(versions.back()), original);
        for (const KeptVersion& version : versions) {
            EXPECT_FALSE(version.unfinished);
        }
        fs::remove(state);
        fs::remove(linked);
    }
}

TEST_F(VersionsTest, VersionNumbersStayReadableAndInOrderAtTheirEdges) {
    const Kind zsnes = Kinds().front();
    const std::string state = makeState(zsnes, zsnes.fileName);
    const Bytes original = test::ReadFile(state);
    (void)WritePlayerValues(state, {.player1Score = 11});
    const fs::path folder = StateHistory(state).front().file.parent_path();
    // The newest version has the largest number there is.
    fs::rename(folder / "00000001.version", folder / "9999999999999999999.version");
    std::vector<Bytes> before = {original};
    for (const int score : {22, 33}) {
        before.push_back(test::ReadFile(state));
        (void)WritePlayerValues(state, {.player1Score = score});
    }
    std::vector<KeptVersion> versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 3u);
    for (std::size_t i = 0; i < versions.size(); ++i) {
        // The newest version is matched with the last content recorded: for three versions, i = 0
        // goes with before[2] and i = 2 with before[0]. Only order and content are fixed, not
        // which numbers the store gives out.
        EXPECT_EQ(ContentOf(versions[i]), before[versions.size() - 1 - i]);
        if (i > 0) {
            EXPECT_LT(versions[i].number, versions[i - 1].number);
        }
    }

    // A file this program cannot read, under the name the next version would take, is
    // never written over.
    const std::uint64_t next = versions.front().number + 1;
    // Builds the name with zeros up to eight digits. This needs a next number of at most eight
    // digits, since 8 less a greater length would wrap round to a huge count of zeros; it holds
    // only if the newest version no longer has the nineteen-digit number.
    const fs::path unreadable = folder / (std::string(8 - std::to_string(next).size(), '0') +
                                          std::to_string(next) + ".version");
    test::WriteFile(unreadable.string(), {'n', 'o', 't', '\n'});
    const Bytes beforeLast = test::ReadFile(state);
    (void)WritePlayerValues(state, {.player1Score = 44});
    EXPECT_EQ(test::ReadFile(unreadable.string()), (Bytes{'n', 'o', 't', '\n'}));
    versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(ContentOf(versions.front()), beforeLast);
    // Greater than next, so the new version has gone past the unreadable file's number and still
    // counts as the newest.
    EXPECT_GT(versions.front().number, next);

    // With numbers of nine digits and more, a ZSNES save killed between its bytes is still
    // found and undone.
    const std::string other = makeState(zsnes, "other.zst");
    const Bytes otherOriginal = test::ReadFile(other);
    (void)WritePlayerValues(other, {.player2Score = 1});
    const fs::path otherFolder = StateHistory(other).front().file.parent_path();
    // Nine digits, one more than the usual padding, so names can no longer be put in order as
    // text: "123456789" sorts before "9", for example.
    fs::rename(otherFolder / "00000001.version", otherFolder / "123456789.version");
    const Bytes otherBefore = test::ReadFile(other);
    ASSERT_EQ(SaveKilledAt(other, seams::Point::BeforeByteWrite, 3), 128 + SIGKILL);
    EXPECT_EQ(ReadState(other).notices,
              std::vector<std::string>{"An interrupted save of other.zst was undone."});
    EXPECT_EQ(test::ReadFile(other), otherBefore);
    versions = StateHistory(other);
    ASSERT_EQ(versions.size(), 2u);
    // The killed save's version got the number that follows 123456789, and after the undoing it is
    // listed as the newest, ahead of the renamed one.
    EXPECT_EQ(versions.front().number, 123456790u);
    EXPECT_EQ(ContentOf(versions.front()), otherBefore);
    EXPECT_EQ(ContentOf(versions.back()), otherOriginal);
}

TEST_F(VersionsTest, AZsnesSaveInterruptedByOneUserIsUndoneByTheNextUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    // root saves a state of nobody's and is killed after the save's second byte; nobody's
    // versions are in a folder of their own, where root's version cannot be seen. nobody's
    // next save must still undo the torn bytes first, not keep them as the state's own.
    const std::string shared = dir_.path("shared");
    const std::string nobodysVersions = dir_.path("nobody-state");
    fs::create_directories(shared);
    fs::create_directories(nobodysVersions);
    ::chmod(dir_.path("").c_str(), 0755);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(nobodysVersions.c_str(), 65534, 65534), 0);
    const std::string state = shared + "/valdrake.zst";
    test::WriteFile(state, Kinds().front().make());
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    const Bytes original = test::ReadFile(state);
    // Runs as root, whose versions lie in the test's usual folder. Two of the six bytes are in
    // when it is killed, so the state is torn.
    ASSERT_EQ(SaveKilledAt(state, seams::Point::BeforeByteWrite, 3), 128 + SIGKILL);
    ASSERT_NE(test::ReadFile(state), original);

    const std::string outcome = InChildAs(
        [&] {
            // From here the process is the other user, with a versions folder that knows nothing
            // of root's save. The state and its folder belong to that user, so the save itself is
            // allowed.
            return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                   ::setenv("XDG_STATE_HOME", nobodysVersions.c_str(), 1) == 0;
        },
        [&] {
            std::string told;
            for (const std::string& notice : WritePlayerValues(state, {.player1Lives = 5})) {
                told += notice;
            }
            const std::vector<KeptVersion> versions = StateHistory(state);
            // Content and count are checked inside the child, where Store() leads to this user's
            // folder. Had the torn state been kept before the undoing, the one version would
            // differ from the original and the text would say so.
            return told + " | " + std::to_string(versions.size()) + " kept, " +
                   (versions.size() == 1 && Store().contentOf(versions.front()) == original
                        ? "as it was before the interrupted save"
                        : "not as it was");
        });
    EXPECT_EQ(outcome,
              "An interrupted save of valdrake.zst was undone. | 1 kept, as it was before the "
              "interrupted save");
    // Only the lives differ from the original: the two bytes of root's save are gone, and the
    // other user's edit is in.
    EXPECT_EQ(ReadState(state).values, (PlayerValues{1234, 5, 500, 2}));
    // root's own version of it no longer waits.
    for (const KeptVersion& version : StateHistory(state)) {
        EXPECT_FALSE(version.unfinished);
    }
}

}  // namespace
}  // namespace valdrake
