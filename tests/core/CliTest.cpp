// Runs the real valdrake-hacker-cli on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "FaultSeams.h"
#include "SaveStateFormat.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateKinds.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using test::Bytes;

// What one run left behind: its exit code, or -1 if the shell did not end normally, and the full
// text of both output streams.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Gives each test a temporary folder with a fresh example state in it. Tests change the file at
// state_ through the real tool and compare it with original_, the bytes it started with.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = test::MakeExampleState();
        test::WriteFile(state_, original_);
    }

    // Runs the tool with `arguments` (already quoted for the shell where needed).
    CliRun cli(const std::string& arguments) const {
        // Both files are written anew by the next run, so their text is read into the result
        // before returning.
        const std::string out = dir_.path("stdout"), err = dir_.path("stderr");
        // The tool's path always comes first and the redirections last. A test that needs a
        // wrapper around the tool therefore passes "--version >/dev/null; wrapper ...": the first
        // command is a throwaway, and the redirections apply to the one after the semicolon. Input
        // comes from /dev/null, so a run cannot wait for the keyboard.
        const std::string command = std::string("'") + VALDRAKE_CLI_PATH + "' " + arguments +
                                    " >'" + out + "' 2>'" + err + "' </dev/null";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    }

    // A file that cannot be opened reads as empty text, which the polling of a trace not yet
    // written relies on.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Holds for paths without a single quote, since such a quote would end the quoting early.
    static std::string Quoted(const std::string& path) { return "'" + path + "'"; }

    test::TempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string state_ = dir_.path("valdrake.zst");
    Bytes original_;
};

TEST_F(CliTest, ShowPrintsOneLinePerFile) {
    const std::string other = dir_.path("other.zs1");
    Bytes otherBytes = original_;
    // Player 1's score is packed decimal with the low byte at 9903 and the high byte at 9904, so
    // 0x99 in both reads as 9999.
    otherBytes[9903] = 0x99;
    otherBytes[9904] = 0x99;
    test::WriteFile(other, otherBytes);
    const CliRun run = cli("show " + Quoted(state_) + " " + Quoted(other));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, state_ + ": p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2\n" + other +
                           ": p1-score=9999 p1-lives=3 p2-score=500 p2-lives=2\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, ShowJsonListsEveryReadableFileAndReportsTheOthers) {
    // The name has the look of a ZSNES extension, so it passes a "*.zs*" pattern; the refusal has
    // to come from the content.
    const std::string text = dir_.path(".zshrc");
    test::WriteFile(text, Bytes{'l', 's', '\n'});
    const CliRun run = cli("show --json " + Quoted(state_) + " " + Quoted(text));
    // One refused file makes the whole run exit with 1, although the readable one is still listed
    // on standard output.
    EXPECT_EQ(run.status, 1);
    const auto json = nlohmann::json::parse(run.out);
    // Both sides are parsed, so the order of keys and the spacing do not matter, only names and
    // values.
    EXPECT_EQ(json, nlohmann::json::parse(R"([{"file": ")" + state_ + R"(", "format": "zsnes",
        "p1_score": 1234, "p1_lives": 3, "p2_score": 500, "p2_lives": 2}])"));
    EXPECT_EQ(run.err, "valdrake-hacker-cli: The file " + text +
                           " is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state\n");
}

TEST_F(CliTest, ShowJsonNamesEachFilesFormat) {
    const test::Bytes stream = test::MakeSnes9xStream(test::MakeWram());
    const test::Bytes container = test::MakeRetroArchContainer(stream);
    // The order counts: the output follows the order of the arguments, and the expected formats
    // below are listed in the same order, after "zsnes" for the state of the fixture.
    const std::pair<const char*, test::Bytes> files[] = {
        {"valdrake.000", stream},
        {"valdrake.001", test::Gzip(stream)},
        {"valdrake.state", container},
        {"valdrake.state1", test::Rzip(container, 2, 131072)},
        {"valdrake.state2", test::MakeRetroArchContainer(
                                test::MakeBsnesMercuryState(test::MakeWram(), "Accuracy", 0))},
        {"valdrake.state3", test::Rzip(test::MakeRetroArchContainer(test::MakeBsnesMercuryState(
                                           test::MakeWram(), "Balanced", 2048)),
                                       1, 131072)},
        {"valdrake.mc0",
         test::MakeMednafenState(test::MakeWram(), test::MednafenModule::SnesFaust)},
        {"valdrake.mca",
         test::Gzip(test::MakeMednafenState(test::MakeWram(), test::MednafenModule::Snes))},
        {"valdrake_1.mss", test::MakeMesenState(test::MakeWram())},
    };
    std::string arguments = "show --json " + Quoted(state_);
    for (const auto& [name, bytes] : files) {
        test::WriteFile(dir_.path(name), bytes);
        arguments += " " + Quoted(dir_.path(name));
    }
    const CliRun run = cli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    std::vector<std::string> formats;
    for (const auto& entry : json) {
        formats.push_back(entry.at("format"));
        // The fixtures are all built from the same memory image, so each container and packing
        // must lead to the same score.
        EXPECT_EQ(entry.at("p1_score"), 1234);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{"zsnes", "snes9x", "snes9x-gzip", "retroarch",
                                                 "retroarch-rzip", "retroarch-bsnes-mercury",
                                                 "retroarch-bsnes-mercury-rzip", "mednafen",
                                                 "mednafen-gzip", "mesen"}));
}

TEST_F(CliTest, EditingAStateWithAReplayWarnsButSucceeds) {
    const std::string recorded = dir_.path("recorded.state");
    // The last argument, true, is what puts a replay recording into the container.
    test::WriteFile(recorded,
                    test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram()), true));
    const CliRun run = cli("set " + Quoted(recorded) + " --p2-score 77");
    EXPECT_EQ(run.status, 0);
    // The warning goes to the error stream while the exit code stays 0, so a script does not take
    // the edit for a failure.
    EXPECT_EQ(run.err, "valdrake-hacker-cli: warning: The state " + recorded +
                           " holds a replay recording, which will no longer match the edited "
                           "state\n");
    EXPECT_NE(cli("show " + Quoted(recorded)).out.find("p2-score=77"), std::string::npos);
}

TEST_F(CliTest, SetWritesOnlyTheGivenValues) {
    const CliRun run = cli("set " + Quoted(state_) + " --p1-lives 9 --p2-lives 42");
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes expected = original_;
    // Lives take one packed decimal byte each: 9 is stored as 0x09 and 42 as 0x42, not as 0x2A.
    // Comparing the whole file shows that no other byte moved, the scores included.
    expected[9907] = 0x09;
    expected[4105] = 0x42;
    EXPECT_EQ(test::ReadFile(state_), expected);
}

TEST_F(CliTest, RechargeFillsTheChosenPlayersHealth) {
    EXPECT_EQ(cli("recharge " + Quoted(state_) + " 2").status, 0);
    Bytes expected = original_;
    // Player 2's health is the single byte at 4301, and full is 0xFF. The comparison of the whole
    // file also shows that player 1's health is left as it was.
    expected[4301] = 0xFF;
    EXPECT_EQ(test::ReadFile(state_), expected);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::string file = Quoted(state_);
    // In the case with lives 5 and 100 the first value is valid, so the check at the end proves
    // that no value is written before all of them have been accepted.
    for (const std::string& arguments : std::vector<std::string>{
             "", "frobnicate", "show", "set " + file, "set " + file + " --p1-score 10000",
             "set " + file + " --p1-lives 5 --p2-lives 100", "set " + file + " --p1-score -1",
             "set " + file + " --p1-score 12x", "recharge " + file + " 3", "recharge " + file}) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        // rfind with position 0 looks at the start alone, so this checks the prefix and leaves the
        // rest of the message open.
        EXPECT_EQ(run.err.rfind("valdrake-hacker-cli: ", 0), 0u) << run.err;
    }
    EXPECT_EQ(test::ReadFile(state_), original_);
}

TEST_F(CliTest, NumbersAreReadAsPlainDecimalOrRefusedNamingTheOption) {
    // Leading zeros do not make a number octal, and nothing makes it hexadecimal.
    const struct {
        // The bytes expected at 9903 and 9904. Read as decimal, "0100" is 100, stored as low 0x00
        // and high 0x01; read as octal it would be 64. The last row has 24 digits and is still
        // 9999, so the length of the text alone must not count as overflow.
        const char* text;
        std::uint8_t low, high;
    } accepted[] = {
        {"0100", 0x00, 0x01}, {"0050", 0x50, 0x00}, {"08", 0x08, 0x00},
        {"+7", 0x07, 0x00},   {"-0", 0x00, 0x00},   {"000000000000000000009999", 0x99, 0x99},
    };
    // The state is not reset between rows, as each run overwrites the same two bytes.
    for (const auto& c : accepted) {
        const CliRun run = cli("set " + Quoted(state_) + " --p1-score " + c.text);
        EXPECT_EQ(run.status, 0) << c.text << ": " << run.err;
        const Bytes bytes = test::ReadFile(state_);
        EXPECT_EQ(bytes[9903], c.low) << c.text;
        EXPECT_EQ(bytes[9904], c.high) << c.text;
    }
    // Puts the untouched state back, so that the comparison at the end of the test speaks for the
    // refused runs.
    test::WriteFile(state_, original_);
    const struct {
        const char* arguments;
        const char* message;
    } refused[] = {
        {"--p1-score 0x10", "--p1-score: '0x10' is not a decimal number"},
        {"--p1-lives 1e1", "--p1-lives: '1e1' is not a decimal number"},
        {"--p1-score ' 5'", "--p1-score: ' 5' is not a decimal number"},
        {"--p2-lives ''", "--p2-lives: '' is not a decimal number"},
        {"--p2-lives 5.0", "--p2-lives: '5.0' is not a decimal number"},
        {"--p1-score 99999999999", "--p1-score: '99999999999' is out of range (0 to 9999)"},
        {"--p1-lives 0100", "--p1-lives: '0100' is out of range (0 to 99)"},
    };
    for (const auto& c : refused) {
        // A valid option comes first in each run; its value must not reach the file when the next
        // one is refused.
        const CliRun run = cli("set " + Quoted(state_) + " --p2-score 5 " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        // The message has to be the complete first line, since the line break is part of the
        // comparison; further lines may follow.
        EXPECT_EQ(run.err.rfind(std::string("valdrake-hacker-cli: ") + c.message + "\n", 0), 0u)
            << run.err;
    }
    // The positional argument goes by the same number rule and is named PLAYER in the message, in
    // place of an option.
    const CliRun run = cli("recharge " + Quoted(state_) + " 0x1");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("valdrake-hacker-cli: PLAYER: '0x1' is not a decimal number\n", 0), 0u)
        << run.err;
    EXPECT_EQ(test::ReadFile(state_), original_);
}

TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    for (const char* arguments : {"show ", "show --json "}) {
        // Every write to /dev/full fails with "no space left". Output is usually buffered, so the
        // error may surface only when the tool flushes at the end, and it has to check for it
        // there. The command is built here because cli() sends standard output to a file.
        const std::string command = std::string("'") + VALDRAKE_CLI_PATH + "' " + arguments +
                                    Quoted(state_) + " >/dev/full 2>/dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << arguments;
    }
}

TEST_F(CliTest, FailuresSayWhyAfterTheWindowsMessage) {
    const std::string folder = dir_.path("folder.zst");
    std::filesystem::create_directory(folder);
    // Opening a folder gets a reason of its own after the colon, and no line about an unknown
    // format.
    EXPECT_EQ(cli("show " + Quoted(folder)).err,
              "valdrake-hacker-cli: Cannot open file " + folder + ": it is a folder\n");
    {
        // The lock lasts to the end of this block, so the checks after it see the file free again.
        test::ForeignLock emulator(state_);
        EXPECT_EQ(
            cli("set " + Quoted(state_) + " --p1-score 1").err,
            "valdrake-hacker-cli: Cannot open file " + state_ + ": another program has it open\n");
    }
    // Switching to another user needs root, so for other users this part is left out.
    if (::geteuid() == 0) {
        // The same file, for a user who may only read it.
        std::filesystem::permissions(dir_.path(""), std::filesystem::perms(0755));
        // setpriv starts the tool as user 65534 without any groups. The leading --version takes
        // the place that cli() gives to the tool itself.
        const CliRun run =
            cli("--version >/dev/null; setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                std::string(VALDRAKE_CLI_PATH) + "' recharge " + Quoted(state_) + " 1");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "valdrake-hacker-cli: Cannot open file " + state_ + ": permission denied\n");
    }
    EXPECT_EQ(test::ReadFile(state_), original_);
}

TEST_F(CliTest, FileFailuresExitWithOneAndTheWindowsMessages) {
    const std::string missing = dir_.path("missing.zst");
    CliRun run = cli("recharge " + Quoted(missing) + " 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "valdrake-hacker-cli: Cannot open file " + missing + ": no such file\n");

    Bytes bad = original_;
    // 0x1F has F as its low digit, which packed decimal does not allow, and the byte at 9907 holds
    // player 1's lives.
    bad[9907] = 0x1F;
    test::WriteFile(state_, bad);
    run = cli("show " + Quoted(state_));
    EXPECT_EQ(run.status, 1);
    // Nothing is printed for the file, although its other three values are readable.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: '1F' is not a valid integer value: Player 1 lives of " +
                  state_ + "\n");
}

TEST_F(CliTest, AValueThatIsNotPackedDecimalIsReportedWithItsFileAndName) {
    // The good file is shown; the odd one is named, with the value that holds the digits.
    const std::string odd = dir_.path("odd.zs1");
    Bytes oddBytes = original_;
    oddBytes[9967] = 0xAB;  // Player 2 score, low byte first: 12AB
    oddBytes[9968] = 0x12;
    test::WriteFile(odd, oddBytes);
    const CliRun run = cli("show " + Quoted(state_) + " " + Quoted(odd));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, state_ + ": p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2\n");
    // The digits are quoted high byte first, as 12AB, although the file stores 0xAB before 0x12.
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: '12AB' is not a valid integer value: Player 2 score "
              "of " +
                  odd + "\n");
    EXPECT_EQ(test::ReadFile(odd), oddBytes);
}

TEST_F(CliTest, HelpAndVersion) {
    CliRun run = cli("--version");
    EXPECT_EQ(run.status, 0);
    // Compared in full, so a change of the version number has to be made here as well.
    EXPECT_EQ(run.out, "1.0.0.0\n");
    run = cli("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"show", "set", "recharge", "live"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    // Every emulator whose states are read is named (the manual page is made from this).
    for (const Emulator& emulator : KnownEmulators()) {
        EXPECT_NE(run.out.find(emulator.name), std::string::npos) << std::string(emulator.name);
    }
}

TEST_F(CliTest, HistoryListsTheVersionsNewestFirst) {
    // Before the first write the history is an ordinary answer in words, not an error.
    EXPECT_EQ(cli("history " + Quoted(state_)).out, state_ + ": no versions kept\n");
    // A write keeps the content it replaces. This one stores the original, score 1234, as version
    // 1; the recharge after it stores the state with score 77 as version 2. The present content is
    // not in the list.
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 77").status, 0);
    ASSERT_EQ(cli("recharge " + Quoted(state_) + " 1").status, 0);

    const CliRun text = cli("history " + Quoted(state_));
    EXPECT_EQ(text.status, 0) << text.err;
    const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
    // regex_match must cover the whole output, so an extra line or the opposite order fails.
    EXPECT_TRUE(std::regex_match(
        text.out,
        std::regex("2  " + time + "  p1-score=77 p1-lives=3 p2-score=500 p2-lives=2  zsnes\n" +
                   "1  " + time + "  p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2  zsnes\n")))
        << text.out;

    const CliRun json = cli("history --json " + Quoted(state_));
    EXPECT_EQ(json.status, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The newest comes first: entry 0 is version 2 and entry 1 is version 1.
        EXPECT_EQ(list[i].at("version"), 2 - i);
        EXPECT_EQ(list[i].at("format"), "zsnes");
        EXPECT_EQ(list[i].at("size"), original_.size());
        // JSON gives the time in UTC with milliseconds, unlike the plain date and time of the text
        // listing.
        EXPECT_TRUE(std::regex_match(std::string(list[i].at("kept")),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    }
    EXPECT_EQ(list[0].at("p1_score"), 77);
    EXPECT_EQ(list[1].at("p1_score"), 1234);
    EXPECT_EQ(list[1].at("p2_lives"), 2);
}

TEST_F(CliTest, RestorePutsBackTheNewestOrTheChosenVersion) {
    // The numbers below follow from the rule that a write keeps what it replaces. This set keeps
    // 1234 as version 1, and the next one keeps 11 as version 2.
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 11").status, 0);
    const Bytes eleven = test::ReadFile(state_);
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 22").status, 0);

    CliRun run = cli("restore " + Quoted(state_) + " --version 1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, state_ + " (version 1): p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2\n");
    EXPECT_EQ(test::ReadFile(state_), original_);

    // The restore kept the content it replaced (score 22) as version 3; the newest
    // version undoes it.
    run = cli("restore " + Quoted(state_));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, state_ + " (version 3): p1-score=22 p1-lives=3 p2-score=500 p2-lives=2\n");

    // Without a backup nothing more is kept.
    run = cli("restore " + Quoted(state_) + " --version 2 --no-backup");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(state_), eleven);
    // Restoring version 3 kept the content it replaced as version 4, and the last restore, without
    // a backup, added nothing, so four remain.
    EXPECT_EQ(nlohmann::json::parse(cli("history --json " + Quoted(state_)).out).size(), 4u);

    run = cli("restore " + Quoted(state_) + " --version 9");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "valdrake-hacker-cli: There is no version 9 of valdrake.zst\n");
    // A failed restore leaves the state with the content of the last one that succeeded.
    EXPECT_EQ(test::ReadFile(state_), eleven);
}

TEST_F(CliTest, AFullDiskForTheVersionsWritesNothingUnlessToldTo) {
    // A versions folder on a file system too small for one copy of the state, mounted
    // in a mount namespace of the test's own.
    const std::string versions = dir_.path("versions");
    std::filesystem::create_directory(versions);
    // The script runs inside double quotes, so \$? and \$status are escaped to reach the inner
    // shell and not be expanded by the outer one. XDG_STATE_HOME points the tool at the 64 KiB
    // mount. Exit code 77 reports that the mount failed. After the tool has run, find prints each
    // file on that mount to the error stream, so a leftover piece of a version would show up in
    // run.err.
    const auto onSmallDisk = [&](const std::string& arguments) {
        return cli("--version >/dev/null; unshare -m sh -c \"mount -t tmpfs -o size=64k tmpfs " +
                   Quoted(versions) + " 2>/dev/null || exit 77; XDG_STATE_HOME=" +
                   Quoted(versions) + " '" + VALDRAKE_CLI_PATH + "' " + arguments +
                   "; status=\\$?; find " + Quoted(versions) + " -type f >&2; exit \\$status\"");
    };
    CliRun run = onSmallDisk("set " + Quoted(state_) + " --p1-score 42");
    if (run.status == 77) {
        GTEST_SKIP() << "a file system cannot be mounted here";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: No copy of valdrake.zst could be kept: no space left on the "
              "disk\nNothing was written. --no-backup writes without keeping a copy.\n");
    // The state lies outside the small mount, so it could have been written; the tool must refuse
    // because no version was kept.
    EXPECT_EQ(test::ReadFile(state_), original_);

    run = onSmallDisk("set " + Quoted(state_) + " --p1-score 42 --no-backup");
    EXPECT_EQ(run.status, 0) << run.err;
    // Empty also means that find saw no file: without a backup nothing was stored on the small
    // disk.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(cli("show " + Quoted(state_)).out.find("p1-score=42"), std::string::npos);
}

TEST_F(CliTest, AFullDiskForTheStateItselfIsToldInTheSameWords) {
    // A Snes9x state is packed with gzip, so a save writes a whole new file beside it: on a
    // file system with room for the state and not for a second one, that new file fails.
    const Bytes packed = test::Gzip(test::MakeSnes9xStream(test::MakeWram()));
    const std::string original = dir_.path("snes9x.000");
    test::WriteFile(original, packed);
    const std::string small = dir_.path("small");
    std::filesystem::create_directory(small);
    const std::string state = small + "/snes9x.000";
    // The size of the state in 4 KiB pages, rounded up, plus one page. For 10000 packed bytes that
    // is 3 + 1 pages, or 16 KiB: the state fits, and a second file of about its size does not.
    // This needs a packed state of more than one page, since with a single page the spare one
    // would hold the new file.
    const std::size_t kibibytes = ((packed.size() + 4095) / 4096 + 1) * 4;
    // Exit code 77 means the mount failed and 78 that the state itself did not fit. After the
    // tool, cmp adds "changed" to the error stream if the state differs from the original, and ls
    // -A lists what is left beside it, hidden files included.
    const CliRun run = cli("--version >/dev/null; unshare -m sh -c \"mount -t tmpfs -o size=" +
                           std::to_string(kibibytes) + "k tmpfs " + Quoted(small) +
                           " 2>/dev/null || exit 77; cp " + Quoted(original) + " " + Quoted(state) +
                           " || exit 78; '" + VALDRAKE_CLI_PATH + "' set " + Quoted(state) +
                           " --p1-score 42 --no-backup; status=\\$?; cmp -s " + Quoted(state) +
                           " " + Quoted(original) + " || echo changed >&2; ls -A " + Quoted(small) +
                           " >&2; exit \\$status\"");
    if (run.status == 77) {
        GTEST_SKIP() << "a file system cannot be mounted here";
    }
    EXPECT_EQ(run.status, 1);
    // The same words as when no version can be kept, and the state whole, alone.
    EXPECT_EQ(run.err, "valdrake-hacker-cli: Cannot write file " + state +
                           ": the new content cannot be written: no space left on the disk\n"
                           "snes9x.000\n");
}

TEST_F(CliTest, AnInterruptedSaveIsUndoneByTheNextCommandWhichSaysSo) {
    // A save killed outright after the first of its bytes.
    ASSERT_EQ(test::SaveKilledAt(state_, {.player1Score = 4321}, seams::Point::BeforeByteWrite, 2),
              128 + SIGKILL);
    // Makes sure the file really was left torn; otherwise the undo below would have nothing to
    // prove.
    ASSERT_NE(test::ReadFile(state_), original_);

    CliRun run = cli("show " + Quoted(state_));
    // The undo is news and not a failure: the exit code stays 0 and the values shown are those
    // from before the save.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, state_ + ": p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2\n");
    EXPECT_EQ(run.err, "valdrake-hacker-cli: An interrupted save of valdrake.zst was undone.\n");
    EXPECT_EQ(test::ReadFile(state_), original_);
    run = cli("show " + Quoted(state_));
    // The undo takes place once, so the second run has nothing to tell.
    EXPECT_EQ(run.err, "");
}

// Every file and folder among the versions, with its length.
std::vector<std::string> VersionsOnDisk() {
    std::vector<std::string> found;
    // The iterator throws if the folder does not exist, so a version must have been kept before
    // this is called.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(test::VersionsFolder())) {
        found.push_back(entry.path().string() + " " +
                        std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    // The order of directory entries is unspecified; sorting makes two listings comparable.
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(CliTest, AWriteWithoutABackupChangesNothingAmongTheVersionsButUndoesAnInterruptedSave) {
    // Versions of the state, and the folder a save waiting to finish uses, empty.
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 11").status, 0);
    // Created up front if it is not there, so that both listings contain it and its removal by the
    // save would show as a difference.
    std::filesystem::create_directories(test::VersionsFolder() + "/unfinished");
    const std::vector<std::string> before = VersionsOnDisk();
    CliRun run = cli("set " + Quoted(state_) + " --p1-score 12 --no-backup");
    EXPECT_EQ(run.status, 0) << run.err;
    // Equal paths and lengths mean that no version was added, removed or cut short.
    EXPECT_EQ(VersionsOnDisk(), before);

    // A save killed outright after the first of its bytes: the next write, without a
    // backup too, undoes it first.
    test::WriteFile(state_, original_);
    ASSERT_EQ(test::SaveKilledAt(state_, {.player1Score = 4321}, seams::Point::BeforeByteWrite, 2),
              128 + SIGKILL);
    run = cli("set " + Quoted(state_) + " --p1-lives 7 --no-backup");
    EXPECT_EQ(run.status, 0);
    // A writing command reports the undo as a warning, while show gives the same sentence without
    // that word.
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: warning: An interrupted save of valdrake.zst was undone.\n");
    // The score is back to 1234 and the new lives are in, so the undo ran before the write. In the
    // other order it would have taken the 7 away again.
    EXPECT_EQ(cli("show " + Quoted(state_)).out,
              state_ + ": p1-score=1234 p1-lives=7 p2-score=500 p2-lives=2\n");
}

TEST_F(CliTest, AZsnesSaveFlushesItsBytesBeforeItsVersionStopsWaiting) {
    // Were the version let go while the save's bytes were only in memory, a power cut could
    // leave the state torn with nothing to undo it. What the real tool asks of the system,
    // in order: the state's last open, its flush, then the version's move out of waiting.
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const std::string trace = dir_.path("trace");
    // (The leak checker of a sanitizer build cannot work under a tracer.)
    const CliRun run =
        cli("--version >/dev/null; ASAN_OPTIONS=detect_leaks=0 strace -f -o " + Quoted(trace) +
            " -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 '" + VALDRAKE_CLI_PATH +
            "' set " + Quoted(state_) + " --p1-score 7");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(Slurp(trace));
    std::string line, stateFd;
    bool flushed = false, finished = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        // The state's descriptor is read from the result of its open for writing. Each new open
        // clears flushed, so a flush counts only if it follows the last open. regex_search finds
        // the call anywhere in the line, whatever strace puts before it.
        if (std::regex_search(
                line, match,
                std::regex("openat\\(AT_FDCWD, \"" + state_ + "\", O_RDWR.*= (\\d+)$"))) {
            stateFd = match[1];
            flushed = false;
        } else if (!stateFd.empty() &&
                   std::regex_search(line, std::regex("f(data)?sync\\(" + stateFd + "\\)"))) {
            flushed = true;
        } else if (std::regex_search(
                       line, std::regex("rename[^\"]*\"[^\"]*/unfinished/[^\"]*\\.version\", "
                                        "(AT_FDCWD, )?\"((?!/unfinished/)[^\"])*\""))) {
            finished = true;
            // Checked at the moment of the rename, because a flush that comes later would leave
            // the gap this test is about.
            EXPECT_TRUE(flushed) << line;
        }
    }
    // Without these two checks a trace in which no pattern matched would pass.
    EXPECT_TRUE(finished);
    EXPECT_NE(stateFd, "");
}

// The tool run as a child of its own, without a shell: how it ended, what it said on its
// error stream, and the most memory it held (its peak resident set, in KiB).
struct MeasuredRun {
    // Stays -1 if waiting for the child fails; a child ended by a signal gives 128 plus the signal
    // number.
    int status = -1;
    std::string err;
    long peakKiB = 0;
};

MeasuredRun RunMeasured(const std::vector<std::string>& arguments, const std::string& errFile) {
    // execv takes pointers to non-const char but does not change the strings, so the casts are
    // harmless. The pointers borrow from arguments, which must stay alive and unchanged until the
    // exec.
    std::vector<char*> argv{const_cast<char*>(VALDRAKE_CLI_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // Empties the stdio buffers before the fork, so the child does not inherit a copy of text
    // still to be written.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        // O_TRUNC removes the messages of the run before, as callers use the same file again and
        // again.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(VALDRAKE_CLI_PATH, argv.data());
        ::_exit(127);
    }
    MeasuredRun run;
    int raw = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all children so far, and one big run would spoil each later measurement.
    if (::wait4(child, &raw, 0, &usage) == child) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        run.peakKiB = usage.ru_maxrss;
    }
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

// A file that starts with `head` and is `length` bytes long, the rest a hole.
void MakeSparse(const std::string& path, const Bytes& head, std::uint64_t length) {
    // A head longer than the wanted length is cut, so the file never starts out larger than asked
    // for.
    test::WriteFile(path, Bytes(head.begin(),
                                head.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::uint64_t>(head.size(), length))));
    // Growing the file this way leaves a hole that reads as zeros and takes hardly any disk space,
    // so files of 1 GiB are cheap here.
    std::filesystem::resize_file(path, length);
}

TEST_F(CliTest, EverySizeLimitIsCheckedBeforeAnyByteIsRead) {
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    constexpr std::uint64_t kMiB = 1024ull * 1024;
    // What the tool holds to show a small state: the measure for the rest.
    const MeasuredRun small = RunMeasured({"show", state_}, dir_.path("err"));
    ASSERT_EQ(small.status, 0) << small.err;
    // The allowance is 16 MiB above a normal run: enough for variation between runs, and far less
    // than reading a file of 65 MiB or 1 GiB into memory would take.
    const long allowedKiB = small.peakKiB + 16 * 1024;

    const Bytes rzip = test::Rzip(
        test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram())), 1, 131072);
    const Bytes mednafen =
        test::MakeMednafenState(test::MakeWram(), test::MednafenModule::SnesFaust);
    const struct {
        const char* label;
        Bytes head;
        std::uint64_t length;
        std::string refusal;  // after "The file PATH "
    } cases[] = {
        {"1 GiB with an RZIP head", rzip, kGiB, "is too large to be a save state"},
        {"1 GiB with a ZSNES head", original_, kGiB, "is too large to be a save state"},
        {"a Mednafen state of 65 MiB", mednafen, 65 * kMiB, "is too large to be a save state"},
        // Longer than any state ZSNES writes, though under the limit for every state.
        {"a ZSNES state of 8 MiB", original_, 8 * kMiB, "is too long to be a ZSNES save state"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.label);
        const std::string path = dir_.path("large.state");
        MakeSparse(path, file.head, file.length);
        const std::string refusal =
            "valdrake-hacker-cli: The file " + path + " " + file.refusal + "\n";
        // A read, a write with a backup and a write without one must all stop with the same
        // message, so the limit cannot depend on the path taken.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show", path},
              std::vector<std::string>{"set", path, "--p1-score", "1"},
              std::vector<std::string>{"set", path, "--p1-score", "1", "--no-backup"}}) {
            // The third command has five parts and the second has four, which is how the label
            // tells them apart.
            SCOPED_TRACE(command[0] + (command.size() > 4 ? " --no-backup" : ""));
            const MeasuredRun run = RunMeasured(command, dir_.path("err"));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, refusal);
            EXPECT_LT(run.peakKiB, allowedKiB);
        }
        // The refused writes neither cut nor replaced the file, and as the next line shows, they
        // kept no version of it either.
        EXPECT_EQ(std::filesystem::file_size(path), file.length);
        EXPECT_EQ(cli("history " + Quoted(path)).out, path + ": no versions kept\n");
        std::filesystem::remove(path);
    }

    // A version planted beside the state's own, its header and length saying 1 GiB.
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 11").status, 0);
    const Bytes eleven = test::ReadFile(state_);
    const auto listed = nlohmann::json::parse(cli("history --json " + Quoted(state_)).out);
    ASSERT_EQ(listed.size(), 1u);
    // Asks the version store itself for the folder, so the planted file lands where the tool will
    // look for this state's versions.
    const std::filesystem::path folder =
        VersionStore(VersionStore::DefaultFolder()).folderOf(VersionStore::FullPathOf(state_));
    ASSERT_TRUE(std::filesystem::exists(folder / "00000001.version"));
    // Written by hand in the layout of a kept version: lines of text closed by an empty line, then
    // the content.
    const std::string header =
        "Valdrake Hacker version of a save state\npath: " + VersionStore::FullPathOf(state_) +
        "\nkept: 1765000000000\nformat: zsnes\nvalues: 1 1 1 1\nsize: " + std::to_string(kGiB) +
        "\n\n";
    const std::string planted = (folder / "00000002.version").string();
    // The file really is as long as its header says, so the refusal must come from the size limit
    // and not from a mismatch between the two.
    MakeSparse(planted, Bytes(header.begin(), header.end()), header.size() + kGiB);
    MeasuredRun run = RunMeasured({"restore", state_, "--version", "2"}, dir_.path("err"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: Cannot restore version 2 of valdrake.zst: it is larger than "
              "any save state\n");
    EXPECT_LT(run.peakKiB, allowedKiB);
    // The length is asserted before the content is read, so a state wrongly replaced by 1 GiB is
    // not loaded into the test. The comparison on the next line uses EXPECT_TRUE, which does not
    // print both byte arrays on failure.
    ASSERT_EQ(std::filesystem::file_size(state_), eleven.size());
    EXPECT_TRUE(test::ReadFile(state_) == eleven);
    // Takes the planted version away, so that version 1 is the newest again and a plain restore
    // picks it.
    std::filesystem::remove(planted);

    // A state grown to 1 GiB (its head still ZSNES's) is what a restore is for: no copy
    // of it can be kept, and without one the version goes back, nothing of it read.
    MakeSparse(state_, eleven, kGiB);
    run = RunMeasured({"restore", state_}, dir_.path("err"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "valdrake-hacker-cli: No copy of valdrake.zst could be kept: it is larger than any "
              "save state\nNothing was written. --no-backup writes without keeping a copy.\n");
    EXPECT_LT(run.peakKiB, allowedKiB);
    // The refused restore left the oversized state as it was.
    EXPECT_EQ(std::filesystem::file_size(state_), kGiB);
    run = RunMeasured({"restore", state_, "--no-backup"}, dir_.path("err"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.peakKiB, allowedKiB);
    // Version 1 holds the content from before the first set, so the state shrinks from 1 GiB back
    // to its original length.
    ASSERT_EQ(std::filesystem::file_size(state_), original_.size());
    EXPECT_TRUE(test::ReadFile(state_) == original_);
    // Still the one version from the start: a restore without a backup adds none.
    EXPECT_EQ(nlohmann::json::parse(cli("history --json " + Quoted(state_)).out).size(), 1u);
}

TEST_F(CliTest, AReadNeverMakesAConcurrentSaveFail) {
    // A ZSNES save makes the folder of unfinished versions while another save makes it too
    // (its mkdir, delayed by strace, finds it made), and a read of a third state runs
    // before the first save goes on: the save must land, whatever the read did.
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const std::string other = dir_.path("other.zst"), third = dir_.path("third.zst");
    test::WriteFile(other, original_);
    test::WriteFile(third, original_);
    // Gives both states a first version, so what their versions need on disk is already there and
    // the folder of unfinished ones is what the next saves have to make.
    ASSERT_EQ(cli("set " + Quoted(state_) + " --p1-score 1").status, 0);
    ASSERT_EQ(cli("set " + Quoted(other) + " --p1-score 1").status, 0);
    // As on a first save: no folder of unfinished versions yet (it is empty between saves).
    const std::string unfinished = test::VersionsFolder() + "/unfinished";
    std::error_code error;
    // remove gives false for a folder that is not there and fails on one that is not empty; the
    // first is fine, the second ends the test with its message.
    ASSERT_TRUE(std::filesystem::remove(unfinished, error) || !std::filesystem::exists(unfinished))
        << error.message();
    ASSERT_FALSE(std::filesystem::exists(unfinished));

    const std::string trace = dir_.path("trace"), err = dir_.path("delayed-stderr");
    std::fflush(nullptr);
    // The slow save runs in a child process, so the test can act while that save is held up.
    const pid_t saver = ::fork();
    if (saver == 0) {
        // The delays are in microseconds: two seconds before each mkdir, in which the other save
        // can make the folder first, and two after it, in which the reader can run before this
        // save goes on.
        const std::string command =
            "ASAN_OPTIONS=detect_leaks=0 strace -o " + Quoted(trace) +
            " -e trace=mkdir -e inject=mkdir:delay_enter=2000000:delay_exit=2000000 '" +
            VALDRAKE_CLI_PATH + "' set " + Quoted(state_) + " --p1-score 7 >/dev/null 2>" +
            Quoted(err) + " </dev/null";
        const int raw = std::system(command.c_str());
        ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 99);
    }
    // Waits until the trace shows `text`; false after 60 s.
    const auto traced = [&](const std::string& text) {
        // 6000 rounds of 10 ms make the 60 s. Until strace has created its file, Slurp gives empty
        // text and the loop simply goes on.
        for (int i = 0; i < 6000; ++i) {
            if (Slurp(trace).find(text) != std::string::npos) {
                return true;
            }
            ::usleep(10000);
        }
        return false;
    };
    // Returns once the trace shows the call for this folder, so the second save starts while the
    // first one is being held there.
    const bool delayed = traced("mkdir(\"" + unfinished + "\"");
    // Another writer makes the folder meanwhile.
    const CliRun second = cli("set " + Quoted(other) + " --p1-score 2");
    // Skips the second wait if the first one failed. EEXIST is the proof that the first save found
    // the folder already made, without which the race was not played out.
    const bool foundMade = delayed && traced("EEXIST");
    // A reader of a third state, while the first save has yet to go on.
    const CliRun read = cli("show " + Quoted(third));
    int raw = 0;
    // The results above are checked only after the child has been collected. An ASSERT before this
    // point would leave the test with the save still running in its folder.
    ASSERT_EQ(::waitpid(saver, &raw, 0), saver);
    ASSERT_TRUE(delayed) << Slurp(trace);
    EXPECT_TRUE(foundMade) << Slurp(trace);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
    EXPECT_EQ(Slurp(err), "");
    // Reads the file directly: the delayed save went through with its own value, 7, over the 1
    // written earlier.
    EXPECT_EQ(ReadPlayerValues(state_).player1Score, 7);
}

}  // namespace
}  // namespace valdrake
