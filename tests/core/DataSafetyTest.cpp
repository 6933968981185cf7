// What other programs and the system can do to a state while it is being edited:
// rename another file over it, edit it at the same time, cut it short, kill us, deny
// us the right to write it. Each race is made to happen every time through the core's
// fault seams, never by sleeping.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Compression.h"
#include "ExclusiveFile.h"
#include "Failure.h"
#include "FaultSeams.h"
#include "FileAccess.h"
#include "StateError.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateKinds.h"
#include "TemporaryFiles.h"
#include "TestFiles.h"
#include "ZsnesFormat.h"

namespace valdrake {
namespace {

using test::Bytes;
using test::InChild;
using test::InChildAs;
using test::Kind;
using test::Kinds;

constexpr PlayerValues kOriginal{1234, 3, 500, 2};

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `body` as the unprivileged user nobody. Only root can do this.
std::string AsNobody(const std::function<std::string()>& body) {
    return InChildAs(
        [] {
            return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 &&
                   ::setuid(kNobody) == 0;
        },
        body);
}

// Runs `body` as root without the right to take leases on other users' files.
std::string AsRootWithoutLeases(const std::function<std::string()>& body) {
    return InChildAs(
        [] {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0) {
                return false;
            }
            data[CAP_LEASE / 32].effective &= ~(1u << (CAP_LEASE % 32));
            return ::syscall(SYS_capset, &header, data) == 0;
        },
        body);
}

// The message and reason of the StateError `action` throws, or "no failure".
std::string Outcome(const std::function<void()>& action) {
    try {
        action();
    } catch (const StateError& error) {
        return std::string(error.what()) + (error.reason().empty() ? "" : " | " + error.reason());
    }
    return "no failure";
}

class DataSafetyTest : public ::testing::Test {
  protected:
    void TearDown() override { seams::Clear(); }

    // A fresh state of `kind` with the given values, at its own path under `name`.
    std::string makeState(const Kind& kind, const std::string& name,
                          const PlayerValues& values = kOriginal) {
        const std::string path = dir_.path(name);
        test::WriteFile(path, kind.make());
        if (values != kOriginal) {
            (void)WritePlayerValues(path, PlayerValueEdits::All(values));
        }
        return path;
    }

    // The bytes of a state of `kind` with the given values.
    Bytes makeStateBytes(const Kind& kind, const PlayerValues& values) {
        const std::string path = makeState(kind, "made", values);
        const Bytes bytes = test::ReadFile(path);
        std::filesystem::remove(path);
        return bytes;
    }

    test::TempDir dir_;
};

TEST_F(DataSafetyTest, AFileRenamedOverTheStateAfterTheCheckIsNeverWrittenInto) {
    // Another program puts a state of a different form in place between our check and
    // our first write. That file must come out byte for byte as it went in, and the
    // save must not report success.
    const std::vector<Kind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Kind& kind = kinds[i];
        const Kind& intruderKind = kinds[(i + 1) % kinds.size()];
        SCOPED_TRACE(std::string(kind.label) + " replaced by " + intruderKind.label);
        const std::string state = makeState(kind, kind.fileName);
        const std::string intruder = dir_.path("intruder");
        test::WriteFile(intruder, intruderKind.make());
        const Bytes intruderBytes = test::ReadFile(intruder);
        seams::Set(seams::Point::AfterCheck, [&] { std::filesystem::rename(intruder, state); });

        const std::string outcome = Outcome(
            [&] { (void)WritePlayerValues(state, {.player1Score = 9999, .player2Lives = 7}); });
        EXPECT_NE(outcome.find("another program replaced"), std::string::npos) << outcome;
        seams::Clear();
        EXPECT_EQ(test::ReadFile(state), intruderBytes);
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
    }
}

TEST_F(DataSafetyTest, AStateRenamedOverThePathRightBeforeTheRenameSurvivesWhole) {
    // The same, for the forms that are rewritten whole, at the last moment: after the
    // path was last checked, before our new file goes in its place.
    const std::vector<Kind> kinds = Kinds();
    for (std::size_t i = 1; i < kinds.size(); ++i) {
        const Kind& kind = kinds[i];
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        const std::string intruder = dir_.path("intruder");
        test::WriteFile(intruder, makeStateBytes(kind, {1111, 11, 2222, 22}));
        const Bytes intruderBytes = test::ReadFile(intruder);
        seams::Set(seams::Point::BeforeRename, [&] { std::filesystem::rename(intruder, state); });

        const std::string outcome =
            Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 9999}); });
        seams::Clear();
        EXPECT_EQ(outcome, "Cannot write file " + state +
                               ": another program replaced it while it was being edited");
        EXPECT_EQ(test::ReadFile(state), intruderBytes);
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
    }
}

TEST_F(DataSafetyTest, ASecondSaveDuringASaveIsRefusedAndTheFirstLandsWhole) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        std::string second;
        seams::Set(seams::Point::AfterCheck, [&] {
            seams::Clear();
            second = Outcome([&] {
                (void)WritePlayerValues(state, PlayerValueEdits::All({1, 1, 1, 1}));
            });
        });
        (void)WritePlayerValues(state, PlayerValueEdits::All({9, 9, 9, 9}));
        EXPECT_EQ(second, "Cannot open file " + state + " | another program has it open");
        // Player 2's lives are saved where they are not read from: the first three
        // values show the save whole.
        const PlayerValues after = ReadPlayerValues(state);
        EXPECT_EQ(after.player1Score, 9);
        EXPECT_EQ(after.player1Lives, 9);
        EXPECT_EQ(after.player2Score, 9);
    }
}

TEST_F(DataSafetyTest, AStateReplacedBetweenOpenAndLockIsOpenedAgainAndItsNewContentKept) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        // What another writer saved meanwhile: other scores.
        const std::string newer = makeState(kind, "newer", {1111, 3, 2222, 2});
        int opens = 0;
        seams::Set(seams::Point::AfterOpen, [&] {
            if (++opens == 1) {
                std::filesystem::rename(newer, state);
            }
        });
        (void)WritePlayerValues(state, {.player1Lives = 5});
        seams::Clear();
        EXPECT_EQ(opens, 2);
        const PlayerValues after = ReadPlayerValues(state);
        EXPECT_EQ(after.player1Score, 1111);
        EXPECT_EQ(after.player1Lives, 5);
        EXPECT_EQ(after.player2Score, 2222);
    }
}

TEST_F(DataSafetyTest, AStateThatKeepsBeingReplacedFailsClearlyAfterAFewTries) {
    const Kind kind = Kinds().front();
    const std::string state = makeState(kind, kind.fileName);
    seams::Set(seams::Point::AfterOpen, [&] {
        const std::string next = dir_.path("next");
        test::WriteFile(next, kind.make());
        std::filesystem::rename(next, state);
    });
    const std::string expected =
        "Cannot open file " + state + " | another program keeps replacing it";
    EXPECT_EQ(Outcome([&] { (void)RechargeHealth(state, Player::One); }), expected);
    EXPECT_EQ(Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 1}); }), expected);
    // A reader takes what it opened: whole, and what the path named at that moment.
    EXPECT_EQ(ReadPlayerValues(state), kOriginal);
}

TEST_F(DataSafetyTest, AZsnesStateCutShortAfterTheCheckIsNotLengthened) {
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    seams::Set(seams::Point::AfterCheck, [&] { std::filesystem::resize_file(state, 9904); });
    const std::string outcome = Outcome([&] {
        (void)WritePlayerValues(state, PlayerValueEdits::All({4321, 9, 8765, 7}));
    });
    EXPECT_NE(outcome.find("of file " + state + ": the file is 9904 bytes long"), std::string::npos)
        << outcome;
    EXPECT_EQ(std::filesystem::file_size(state), 9904u);
}

// Whether the kernel is breaking a lease on the file `path` names: another program's
// open or truncate of it is waiting for the holder to let go.
bool LeaseBreaking(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(DataSafetyTest, AZsnesStateCutShortRightBeforeAByteIsWrittenIsNotLengthened) {
    // Another program cuts the state to 5000 bytes after the length was checked for the
    // first byte and before that byte is written. Its cut must either come after the
    // save, or the save must not write: never a state longer than 5000 bytes.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    pid_t cutter = -1;
    int cutterStatus = -1;
    bool waiting = false;
    seams::Set(seams::Point::BeforeByteWrite, [&] {
        if (cutter != -1) {
            return;
        }
        std::fflush(nullptr);
        cutter = ::fork();
        if (cutter == 0) {
            ::_exit(::truncate(state.c_str(), 5000) == 0 ? 0 : 1);
        }
        // Go on once the cut is made, or once it waits for the save to let it in.
        for (int polls = 0; polls < 100000; ++polls) {
            int raw = 0;
            if (::waitpid(cutter, &raw, WNOHANG) == cutter) {
                cutterStatus = raw;
                return;
            }
            if (LeaseBreaking(state)) {
                waiting = true;
                return;
            }
            ::usleep(100);
        }
        ADD_FAILURE() << "the cut neither happened nor waited";
    });
    const std::string outcome = Outcome([&] {
        (void)WritePlayerValues(state, PlayerValueEdits::All({4321, 9, 8765, 7}));
    });
    seams::Clear();
    ASSERT_NE(cutter, -1);
    if (cutterStatus == -1) {
        ::waitpid(cutter, &cutterStatus, 0);
    }
    EXPECT_TRUE(WIFEXITED(cutterStatus) && WEXITSTATUS(cutterStatus) == 0);
    EXPECT_EQ(std::filesystem::file_size(state), 5000u) << outcome;
    // The cut waited: the save went in whole before it.
    EXPECT_TRUE(waiting);
    EXPECT_EQ(outcome, "no failure");
}

TEST_F(DataSafetyTest, AZsnesStateAnotherProgramHoldsOpenIsRefusedUntouched) {
    // An emulator holding the state open without our lock could cut it short while we
    // write into it: the save is refused before anything is written.
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const Bytes before = test::ReadFile(state);
    int opened[2], done[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(opened[0]);
        ::close(done[1]);
        const int fd = ::open(state.c_str(), O_RDONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        (void)::write(opened[1], &byte, 1);
        (void)::read(done[0], &byte, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(opened[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(opened[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    const std::string refusal = "Cannot open file " + state + " | another program has it open";
    EXPECT_EQ(Outcome([&] {
                  (void)WritePlayerValues(state, PlayerValueEdits::All({4321, 9, 8765, 7}));
              }),
              refusal);
    EXPECT_EQ(Outcome([&] { (void)RechargeHealth(state, Player::One); }), refusal);
    ::close(done[1]);
    ::close(opened[0]);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(test::ReadFile(state), before);
    EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
    // Once it has let go, the save goes ahead.
    (void)WritePlayerValues(state, {.player1Lives = 9});
    EXPECT_EQ(ReadPlayerValues(state).player1Lives, 9);
}

TEST_F(DataSafetyTest, ATerminationWhileSavingWaitsUntilTheStateIsWhole) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = makeState(kind, kind.fileName);
        for (const int signal : {SIGTERM, SIGINT}) {
            // Rewritten forms: the signal comes while the new file is flushed, before
            // the rename. ZSNES states: it comes between the first and second field.
            const int ended = InChild([&] {
                seams::Set(seams::Point::BeforeReplace, [&] { ::raise(signal); });
                seams::Set(seams::Point::AfterCheck, [&] {
                    if (std::string(kind.label) == "ZSNES") {
                        ::raise(signal);
                    }
                });
                (void)WritePlayerValues(state, PlayerValueEdits::All({4321, 9, 8765, 7}));
                return 0;
            });
            if (std::string(kind.label) == "ZSNES") {
                // Before the first write a signal ends the program at once: nothing changed.
                EXPECT_EQ(ended, 128 + signal);
                EXPECT_EQ(ReadPlayerValues(state), kOriginal);
            } else {
                EXPECT_EQ(ended, 128 + signal);
                const PlayerValues after = ReadPlayerValues(state);
                EXPECT_EQ(after.player1Score, 4321);
                EXPECT_EQ(after.player2Score, 8765);
            }
            EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
            (void)WritePlayerValues(state, PlayerValueEdits::All(kOriginal));
        }
    }
}

// A ZSNES file that is sent a termination between two of its field writes.
class InterruptedZsnesAccess : public ZsnesFileAccess {
  protected:
    void storeField(ExclusiveFile& file, const LayoutItem& item, unsigned value) const override {
        ZsnesFileAccess::storeField(file, item, value);
        if (++stores_ == 2) {
            ::raise(SIGTERM);
        }
    }

  private:
    mutable int stores_ = 0;
};

TEST_F(DataSafetyTest, ATerminationBetweenTwoZsnesFieldsComesAfterTheLastField) {
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const RawField fields[] = {{&layout::kPlayer1Score, 0x4321},
                               {&layout::kPlayer1Lives, 0x09},
                               {&layout::kPlayer2Score, 0x8765},
                               {&layout::kPlayer2LivesWrite, 0x07}};
    const int ended = InChild([&] {
        ExclusiveFile file(state, ExclusiveFile::Mode::ReadWrite);
        (void)InterruptedZsnesAccess().writeFields(file, fields);
        return 0;
    });
    EXPECT_EQ(ended, 128 + SIGTERM);
    EXPECT_EQ(ReadPlayerValues(state), (PlayerValues{4321, 9, 8765, 2}));
    EXPECT_EQ(test::ReadFile(state)[4105], 0x07);
}

TEST_F(DataSafetyTest, LeftoversOfKilledSavesAreRemovedByTheNextSaveOfThatStateOnly) {
    const std::vector<Kind> kinds = Kinds();
    const Kind& kind = kinds.back();  // rewritten whole
    const std::string state = makeState(kind, kind.fileName);
    // A save killed outright (no signal can be held back) after writing its new file.
    const int ended = InChild([&] {
        seams::Set(seams::Point::BeforeReplace, [] { ::raise(SIGKILL); });
        (void)WritePlayerValues(state, {.player1Score = 1});
        return 0;
    });
    ASSERT_EQ(ended, 128 + SIGKILL);
    ASSERT_EQ(test::TemporaryFilesIn(dir_.path("")).size(), 1u);
    EXPECT_EQ(ReadPlayerValues(state), kOriginal);

    // One an earlier version left, named after the state; one of a save still running
    // (it holds its lock); one of another state.
    const std::string older = state + ".valdrake-a1B2c3";
    const std::string running = dir_.path(TemporaryPrefix(kind.fileName) + "live01");
    const std::string otherState = dir_.path(TemporaryPrefix("other.state") + "x1y2z3");
    for (const std::string& path : {older, running, otherState}) {
        test::WriteFile(path, {1, 2, 3});
    }
    {
        test::ForeignLock stillWriting(running);
        (void)WritePlayerValues(state, {.player1Lives = 4});
    }
    std::vector<std::string> left = test::TemporaryFilesIn(dir_.path(""));
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {std::filesystem::path(running).filename().string(),
                                         std::filesystem::path(otherState).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(ReadPlayerValues(state).player1Lives, 4);
}

TEST_F(DataSafetyTest, ASweepOfLeftoversNeverTakesTheNewFileOfASaveUnderWay) {
    // Two saves run at once under one name when another program put a new state at the
    // path while the first held the old one. The first one's sweep of leftovers can then
    // meet the second's new file made and not yet marked in use, and remove it. The second
    // makes another and lands whole; swept each time, it gives up clearly, writing nothing.
    const std::vector<Kind> kinds = Kinds();
    const Kind& kind = kinds.back();  // rewritten whole
    const struct {
        const char* label;
        int sweeps;
        const char* outcome;
    } cases[] = {
        {"swept once", 1, "no failure"},
        {"swept each time", 1000, "a new file cannot be made beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string state = makeState(kind, kind.fileName);
        const Bytes original = test::ReadFile(state);
        int swept = 0;
        seams::Set(seams::Point::TemporaryMade, [&] {
            if (swept++ < c.sweeps) {
                RemoveStaleTemporaries(dir_.path(""), kind.fileName);
            }
        });
        const std::string outcome =
            Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 4321}); });
        seams::Clear();
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
        if (c.sweeps == 1) {
            EXPECT_EQ(ReadPlayerValues(state).player1Score, 4321);
        } else {
            EXPECT_EQ(test::ReadFile(state), original);
        }
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
        std::filesystem::remove(state);
    }
}

TEST_F(DataSafetyTest, AStateWithTheLongestNameTheFolderAllowsIsSaved) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string name = std::string(255 - 6, 'v') + ".state";
        const std::string state = makeState(kind, name);
        EXPECT_EQ(Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 77}); }),
                  "no failure");
        EXPECT_EQ(ReadPlayerValues(state).player1Score, 77);
        std::filesystem::remove(state);
    }
}

class PermissionsTest : public DataSafetyTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to act as another user";
        }
        // A folder the user nobody may write in, so that only the file's own
        // permissions and owner stand between nobody and a replacement.
        folder_ = dir_.path("shared");
        std::filesystem::create_directory(folder_);
        ::chmod(dir_.path("").c_str(), 0755);
        ::chmod(folder_.c_str(), 0777);
    }

    std::string folder_;
};

TEST_F(PermissionsTest, AStateTheUserMayNotWriteIsLeftAsItIs) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const std::string state = folder_ + "/" + kind.fileName;
        test::WriteFile(state, kind.make());
        const Bytes before = test::ReadFile(state);
        ASSERT_EQ(::chown(state.c_str(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chmod(state.c_str(), 0444), 0);
        const std::string outcome = AsNobody([&] {
            return Outcome([&] { (void)WritePlayerValues(state, {.player1Score = 1}); }) + " / " +
                   Outcome([&] { (void)RechargeHealth(state, Player::Two); });
        });
        const std::string refusal = "Cannot open file " + state + " | permission denied";
        EXPECT_EQ(outcome, refusal + " / " + refusal);
        EXPECT_EQ(test::ReadFile(state), before);
    }
}

TEST_F(PermissionsTest, AReplacementKeepsOwnerGroupAndModeOrIsNotMade) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        // Root edits a state of nobody's: it stays nobody's, with its mode.
        const std::string state = folder_ + "/" + kind.fileName;
        test::WriteFile(state, kind.make());
        ASSERT_EQ(::chown(state.c_str(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chmod(state.c_str(), 0640), 0);
        (void)WritePlayerValues(state, {.player1Score = 42});
        struct stat info {};
        ASSERT_EQ(::stat(state.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNogroup);
        EXPECT_EQ(info.st_mode & 07777, 0640u);

        // nobody may write root's state, but cannot give a replacement to root, nor
        // keep other programs out of a ZSNES state that is not its own while writing in
        // place (it is then replaced too): refused before anything is written.
        ASSERT_EQ(::chown(state.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(state.c_str(), 0666), 0);
        const Bytes before = test::ReadFile(state);
        // (nobody has no folder for versions here; that refusal is a test of its own)
        const std::string outcome = AsNobody([&] {
            return Outcome([&] {
                (void)WritePlayerValues(state, {.player1Score = 43}, {.keepVersion = false});
            });
        });
        ASSERT_EQ(::stat(state.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, 0u);
        EXPECT_EQ(outcome, "Cannot write file " + state +
                               ": its owner and group cannot be kept | permission denied");
        EXPECT_EQ(test::ReadFile(state), before);
        EXPECT_TRUE(test::TemporaryFilesIn(folder_).empty());
    }
}

TEST_F(PermissionsTest, AZsnesStateThatCannotBeLeasedIsWrittenWholeThroughANewFile) {
    // Without a lease nothing keeps other programs from cutting the state short during
    // an in-place write: it is written whole through a new file instead, with its owner,
    // mode and length kept.
    const std::string state = folder_ + "/valdrake.zst";
    test::WriteFile(state, test::MakeExampleState());
    const Bytes original = test::ReadFile(state);
    ASSERT_EQ(::chown(state.c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(state.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(state.c_str(), &before), 0);
    const std::string outcome = AsRootWithoutLeases([&] {
        return Outcome([&] {
            (void)WritePlayerValues(state, PlayerValueEdits::All({4321, 9, 8765, 7}));
        });
    });
    EXPECT_EQ(outcome, "no failure");
    // The version kept before it no longer waits for an in-place save (as seen before any
    // other operation): the new file was flushed before it took the state's place.
    const std::vector<KeptVersion> versions = StateHistory(state);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_FALSE(versions.front().unfinished);
    EXPECT_EQ(VersionStore(VersionStore::DefaultFolder()).contentOf(versions.front()), original);
    struct stat after {};
    ASSERT_EQ(::stat(state.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNogroup);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadPlayerValues(state), (PlayerValues{4321, 9, 8765, 2}));
    EXPECT_EQ(test::ReadFile(state)[4105], 0x07);
    EXPECT_TRUE(test::TemporaryFilesIn(folder_).empty());
}

TEST_F(PermissionsTest, AZsnesInPlaceSaveLeavesALeftoverOfAWholeRewriteToTheNextWholeRewrite) {
    // A six-byte write does not list the state's folder: what a killed whole rewrite of the
    // state left beside it (another file, never read) stays until the next whole rewrite,
    // which is made where the last one was (no lease on a state of another user's).
    const std::string state = folder_ + "/valdrake.zst";
    test::WriteFile(state, test::MakeExampleState());
    const std::string leftover = folder_ + "/" + TemporaryPrefix("valdrake.zst") + "Ab12Cd";
    const Bytes leftoverBytes{1, 2, 3};
    test::WriteFile(leftover, leftoverBytes);
    struct stat before {};
    ASSERT_EQ(::stat(state.c_str(), &before), 0);

    (void)WritePlayerValues(state, {.player1Score = 4321});
    struct stat after {};
    ASSERT_EQ(::stat(state.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // written in place
    EXPECT_EQ(ReadPlayerValues(state), (PlayerValues{4321, 3, 500, 2}));
    EXPECT_EQ(test::ReadFile(leftover), leftoverBytes);
    EXPECT_EQ(test::TemporaryFilesIn(folder_).size(), 1u);
    ASSERT_EQ(StateHistory(state).size(), 1u);
    EXPECT_EQ(VersionStore(VersionStore::DefaultFolder()).contentOf(StateHistory(state).front()),
              test::MakeExampleState());

    ASSERT_EQ(::chown(state.c_str(), kNobody, kNogroup), 0);
    const std::string outcome = AsRootWithoutLeases(
        [&] { return Outcome([&] { (void)WritePlayerValues(state, {.player1Lives = 9}); }); });
    EXPECT_EQ(outcome, "no failure");
    ASSERT_EQ(::stat(state.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // written whole
    EXPECT_EQ(ReadPlayerValues(state), (PlayerValues{4321, 9, 500, 2}));
    EXPECT_TRUE(test::TemporaryFilesIn(folder_).empty());
}

TEST_F(DataSafetyTest, ReasonsTellWhyAFileCannotBeOpened) {
    const std::string state = makeState(Kinds().front(), "valdrake.zst");
    const std::string folder = dir_.path("folder.zst");
    std::filesystem::create_directory(folder);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_.path("missing.zst"), "no such file"},
        {folder, "it is a folder"},
        {dir_.path("missing/valdrake.zst"), "no such file"},
        {state + "/x", "a part of its path is not a folder"},
    };
    for (const auto& c : cases) {
        for (const auto& action : std::vector<std::function<void()>>{
                 [&] { ReadPlayerValues(c.path); },
                 [&] { (void)WritePlayerValues(c.path, {.player1Score = 1}); }}) {
            EXPECT_EQ(Outcome(action), "Cannot open file " + c.path + " | " + c.reason);
        }
    }
    test::ForeignLock lock(state);
    EXPECT_EQ(Outcome([&] { ReadPlayerValues(state); }),
              "Cannot open file " + state + " | another program has it open");
}

TEST_F(DataSafetyTest, RzipChunksNoWriterMakesAreRefusedBeforeTheyCostAnything) {
    const Bytes content = test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram()));
    const std::string state = dir_.path("valdrake.state");
    test::WriteFile(state, test::Rzip(content, 1, 1024));
    EXPECT_EQ(Outcome([&] { ReadPlayerValues(state); }),
              "The file " + state +
                  " is not a valid RetroArch (RZIP) save state: its RZIP chunks of 1024 bytes are "
                  "smaller than any RetroArch writes (at least 4096)");

    // A chunk that unpacks to more than the chunk size the header gives is stopped there.
    Bytes file = test::Rzip(content, 1, 131072);
    file[10] = 0x01;  // chunk size 65536
    test::WriteFile(state, file);
    EXPECT_EQ(Outcome([&] { ReadPlayerValues(state); }),
              "The file " + state +
                  " is not a valid RetroArch (RZIP) save state: the compressed data unpacks to "
                  "more than its container declares");

    // Likewise a gzip member that unpacks to more than its trailer gives.
    Bytes gzip = test::Gzip(test::MakeSnes9xStream(test::MakeWram()));
    gzip[gzip.size() - 2] -= 1;
    test::WriteFile(state, gzip);
    EXPECT_EQ(Outcome([&] { ReadPlayerValues(state); }),
              "The file " + state +
                  " is not a valid Snes9x (gzip) save state: the compressed data unpacks to more "
                  "than its container declares");
}

}  // namespace
}  // namespace valdrake
