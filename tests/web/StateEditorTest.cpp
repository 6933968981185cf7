// What the page is told of a state and given back: the same bytes a save writes into a
// real file, the same warnings and failures as the windows word them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Compression.h"
#include "FailureText.h"
#include "StateEditor.h"
#include "StateError.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateSizeLimit.h"
#include "SystemError.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using test::Bytes;

// The windows' text for what `action` throws.
std::string WindowText(const std::function<void()>& action) {
    // The caught exception goes through the same FailureText whatever its type, so a test compares
    // finished texts and not exception classes. Something thrown that is not a std::exception
    // passes through and fails the test.
    try {
        action();
    } catch (const std::exception& error) {
        return app::FailureText(error);
    }
    // Matches neither "" nor a worded failure, so a comparison cannot pass by accident when the
    // file's side succeeds.
    return "nothing was thrown";
}

// The file functions return warnings as the library words them, while web::Change holds them ready
// for display. Converting one by one keeps order and count, so the two lists can be compared
// whole.
std::vector<std::string> Displayed(const std::vector<std::string>& warnings) {
    std::vector<std::string> texts;
    for (const std::string& warning : warnings) {
        texts.push_back(app::DisplayText(warning));
    }
    return texts;
}

// GoogleTest builds a new fixture object for each test, so no test finds files another left in
// dir_.
class StateEditorTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

// No expected bytes are stored: each case runs once on a real file and once on bytes in memory,
// and the file's result is the expectation. Only what Recognise returns is checked against
// literals.
TEST_F(StateEditorTest, AStateIsRecognisedSetAndRechargedToTheBytesASaveWrites) {
    const Bytes stream = test::MakeSnes9xStream(test::MakeWram());
    const struct {
        const char* label;
        Bytes state;
        const char* format;
        const char* emulator;
    } cases[] = {
        {"ZSNES", test::MakeExampleState(), "zsnes", "ZSNES"},
        {"Snes9x gzip", test::Gzip(stream), "snes9x-gzip", "Snes9x (gzip)"},
        {"RetroArch with a replay, RZIP zlib",
         test::Rzip(test::MakeRetroArchContainer(stream, true), 1, 131072), "retroarch-rzip",
         "RetroArch (RZIP)"},
        {"Mesen", test::MakeMesenState(test::MakeWram()), "mesen", "Mesen"},
    };
    // Each value differs from the fixture's 1234, 3, 500 and 2, so a field that one side failed to
    // write shows up as a difference.
    const PlayerValues edited{4321, 7, 99, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir_.path("valdrake.state");

        // Every case uses the name valdrake.state, even the ZSNES one, so the format expected here
        // cannot come from the extension. In the first case the test has not yet written a file at
        // this path.
        const web::Recognition recognition = web::Recognise(c.state, path);
        EXPECT_EQ(recognition.failure, "");
        EXPECT_EQ(recognition.format, c.format);
        EXPECT_EQ(recognition.emulator, c.emulator);
        EXPECT_EQ(recognition.values, (PlayerValues{1234, 3, 500, 2}));

        // WritePlayerValues changes the file in place, while the web functions take c.state, so
        // the original has to be written again before each comparison.
        test::WriteFile(path, c.state);
        const std::vector<std::string> savedWarnings =
            WritePlayerValues(path, PlayerValueEdits::All(edited));
        const web::Change set = web::Set(c.state, path, PlayerValueEdits::All(edited));
        EXPECT_EQ(set.failure, "");
        EXPECT_TRUE(set.bytes == test::ReadFile(path)) << "the set bytes differ";
        EXPECT_EQ(set.warnings, Displayed(savedWarnings));

        // One field edited: the others stay as the state holds them, as the window's Save
        // leaves the fields the user did not touch.
        test::WriteFile(path, c.state);
        PlayerValueEdits one;
        one.player2Score = 777;
        (void)WritePlayerValues(path, one);
        EXPECT_TRUE(web::Set(c.state, path, one).bytes == test::ReadFile(path))
            << "the bytes of one edited field differ";

        // Without this the file would still hold the 777 from the step before, and the recharged
        // bytes could not match.
        test::WriteFile(path, c.state);
        const std::vector<std::string> rechargeWarnings = RechargeHealth(path, Player::Two);
        const web::Change recharged = web::Recharge(c.state, path, 2);
        EXPECT_EQ(recharged.failure, "");
        EXPECT_TRUE(recharged.bytes == test::ReadFile(path)) << "the recharged bytes differ";
        EXPECT_EQ(recharged.warnings, Displayed(rechargeWarnings));
        // The label decides the expected count: the case with "replay" in it gives one warning,
        // the other three none. Renaming a label can therefore break this check.
        EXPECT_EQ(recharged.warnings.size(),
                  std::string(c.label).find("replay") != std::string::npos ? 1u : 0u);
    }
}

TEST_F(StateEditorTest, FailuresAreWordedAsTheWindowsWordThem) {
    const Bytes stream = test::MakeSnes9xStream(test::MakeWram());
    Bytes cut = test::Gzip(stream);
    // Takes off the gzip trailer (checksum and length) and the data before it. The compressed
    // stream must be longer than 200 bytes, or the subtraction wraps round.
    cut.resize(cut.size() - 200);
    const std::string path = dir_.path("bad.000");
    const struct {
        const char* label;
        Bytes state;
        PlayerValues values;
    } cases[] = {
        {"not a state", {'t', 'e', 'x', 't'}, {1, 1, 1, 1}},
        {"a gzip state cut short", cut, {1, 1, 1, 1}},
        {"a score out of range", stream, {10000, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::WriteFile(path, c.state);
        const PlayerValueEdits edits = PlayerValueEdits::All(c.values);
        const std::string saved = WindowText([&] { (void)WritePlayerValues(path, edits); });
        const web::Change set = web::Set(c.state, path, edits);
        EXPECT_EQ(set.failure, saved);
        EXPECT_TRUE(set.bytes.empty());
        // With the score 10000 only the edit is at fault, the state itself is sound. Recognise and
        // Recharge take no values, so they have nothing to refuse there.
        if (std::string(c.label) != "a score out of range") {
            EXPECT_EQ(web::Recognise(c.state, path).failure,
                      WindowText([&] { (void)ReadState(path); }));
            EXPECT_EQ(web::Recharge(c.state, path, 1).failure,
                      WindowText([&] { (void)RechargeHealth(path, Player::One); }));
        }
    }
    // The page passes the player as a plain number. 3 has no Player value to run on a file, so
    // only the presence of a failure and the absence of bytes are checked.
    EXPECT_NE(web::Recharge(stream, path, 3).failure, "");
    EXPECT_TRUE(web::Recharge(stream, path, 3).bytes.empty());
}

TEST_F(StateEditorTest, AFileLargerThanAnyStateIsRefusedByItsLengthAlone) {
    const std::string path = dir_.path("large.state");
    test::WriteFile(path, test::MakeExampleState());
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    std::filesystem::resize_file(path, kGiB);  // sparse: nothing is written
    EXPECT_EQ(web::SizeFailure(kGiB, path), WindowText([&] { (void)ReadState(path); }));
    // The wording is pinned too, since the comparison above would also pass if both sides changed
    // together.
    EXPECT_EQ(web::SizeFailure(kGiB, path),
              "The file " + path + " is too large to be a save state.");
    // The limit is inclusive: a file of exactly kMaxStateSize bytes gets no failure.
    EXPECT_EQ(web::SizeFailure(kMaxStateSize, path), "");
}

TEST(StateEditorWriteFailureTest, ABrowsersRefusalIsWordedAsTheWindowsWordTheSystems) {
    // The windows' text when the system refuses a state's new content for `condition`.
    const auto refusedBySystem = [](std::errc condition) {
        // The message has no full stop and the reason is separate. FailureText joins them, each as
        // a sentence on its own line, as the literal text below shows.
        return app::FailureText(
            StateError(StateErrorKind::WriteFailed,
                       "Cannot write file valdrake.zst: the new content cannot be written",
                       ReasonOf(std::make_error_code(condition), ReasonSubject::NamedFile)));
    };
    // The error's name selects the reason: the browser's own sentence does not appear in the
    // result.
    EXPECT_EQ(web::WriteFailure("valdrake.zst", "NotAllowedError", "The request is not allowed."),
              refusedBySystem(std::errc::permission_denied));
    EXPECT_EQ(web::WriteFailure("valdrake.zst", "NotAllowedError", "The request is not allowed."),
              "Cannot write file valdrake.zst: the new content cannot be written.\n"
              "Permission denied.");
    EXPECT_EQ(web::WriteFailure("valdrake.zst", "QuotaExceededError", "Quota exceeded."),
              refusedBySystem(std::errc::no_space_on_device));
    EXPECT_EQ(web::WriteFailure("valdrake.zst", "NoModificationAllowedError", "Locked."),
              refusedBySystem(std::errc::resource_unavailable_try_again));
    // A refusal the windows have no words for: the browser's own stand as the reason.
    EXPECT_EQ(web::WriteFailure("valdrake.zst", "InvalidStateError", "the file changed"),
              "Cannot write file valdrake.zst: the new content cannot be written.\n"
              "The file changed.");
}

}  // namespace
}  // namespace valdrake
