// The main window's commands on real save states in a temporary folder, through a
// recording view in place of a window.

#include "MainWindowCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>

#include "StateFile.h"
#include "StateFixtures.h"
#ifndef _WIN32
#include "FakeRetroArch.h"
#endif
#include "TestFiles.h"

namespace valdrake::app {
namespace {

using test::Bytes;

enum class Box { Message, Warning, Error };

struct Shown {
    Box box;
    std::string text;
    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    static const char* const kinds[] = {"message", "warning", "error"};
    *out << kinds[static_cast<int>(shown.box)] << " \"" << shown.text << '"';
}

// Stands in for a window: answers the open dialog with the next queued answer, keeps
// the four fields' values, and records everything it is asked to show or enable.
class RecordingView : public MainWindowView {
  public:
    std::vector<std::optional<std::string>> dialogAnswers;
    PlayerValues fields;
    int valuesShown = 0;
    std::vector<Control> enabled;
    std::vector<Shown> shown;
    int aboutBoxes = 0;
    int closes = 0;
    // Thrown by the next dialog instead of answering, to stand for a toolkit failure.
    std::function<void()> dialogFailure;

    std::optional<std::string> AskForFileToOpen() override {
        if (dialogFailure) {
            std::exchange(dialogFailure, nullptr)();
        }
        if (dialogAnswers.empty()) {
            ADD_FAILURE() << "an open dialog nobody expected";
            return std::nullopt;
        }
        auto answer = dialogAnswers.front();
        dialogAnswers.erase(dialogAnswers.begin());
        return answer;
    }
    void ShowValues(const PlayerValues& values) override {
        fields = values;
        ++valuesShown;
    }
    PlayerValues ReadValues() override { return fields; }
    void EnableControl(Control control) override { enabled.push_back(control); }
    void ShowMessage(const std::string& text) override { shown.push_back({Box::Message, text}); }
    void ShowWarning(const std::string& text) override { shown.push_back({Box::Warning, text}); }
    void ShowError(const std::string& text) override { shown.push_back({Box::Error, text}); }
    void ShowAboutBox() override { ++aboutBoxes; }
    void CloseWindow() override { ++closes; }
    void ShowTarget(const std::string& title, const std::string& detail) override {
        this->title = title;
        this->detail = detail;
    }
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }

    bool AskAfterFailure(const std::string& text) override {
        failureQuestions.push_back(text);
        return yes;
    }

    std::optional<std::size_t> ChooseVersion(const std::vector<std::string>& versions) override {
        versionLists.push_back(versions);
        return versionChoice;
    }

    std::string title, detail;
    std::vector<std::string> questions;
    std::vector<std::string> failureQuestions;
    bool yes = false;
    std::vector<std::vector<std::string>> versionLists;
    std::optional<std::size_t> versionChoice;
};

const PlayerValues kExampleValues{1234, 3, 500, 2};

class MainWindowCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = test::MakeExampleState();
        test::WriteFile(state_, original_);
    }

    // Presses Load and picks `path` in the dialog.
    void Load(const std::string& path) {
        view_.dialogAnswers.push_back(path);
        commands_.cmdLoadClick();
    }

    Bytes OriginalWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) const {
        Bytes bytes = original_;
        test::Poke(bytes, changes);
        return bytes;
    }

    test::TempDir dir_;
    std::string state_ = dir_.path("valdrake.zst");
    Bytes original_;
    RecordingView view_;
    MainWindowCommands commands_{view_};
};

TEST_F(MainWindowCommandsTest, BeforeAnyLoadNothingCanWriteAFile) {
    EXPECT_FALSE(commands_.editingEnabled());
    EXPECT_EQ(commands_.currentFile(), "");
    view_.fields = {1, 1, 1, 1};
    commands_.cmdSaveClick();
    commands_.cmdRestorePlayer1Click();
    commands_.cmdRestorePlayer2Click();
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_EQ(view_.valuesShown, 0);
    EXPECT_EQ(test::ReadFile(state_), original_);
}

TEST_F(MainWindowCommandsTest, CancellingTheFirstLoadChangesNothing) {
    view_.dialogAnswers.push_back(std::nullopt);
    commands_.cmdLoadClick();
    EXPECT_TRUE(view_.dialogAnswers.empty());
    EXPECT_FALSE(commands_.editingEnabled());
    EXPECT_TRUE(view_.enabled.empty());
    EXPECT_EQ(view_.valuesShown, 0);
    EXPECT_TRUE(view_.shown.empty());
}

TEST_F(MainWindowCommandsTest, LoadShowsTheValuesAndEnablesEditingInOrder) {
    Load(state_);
    EXPECT_EQ(view_.fields, kExampleValues);
    EXPECT_EQ(view_.valuesShown, 1);
    EXPECT_EQ(view_.enabled,
              std::vector<Control>(kEditingControls.begin(), kEditingControls.end()));
    EXPECT_TRUE(commands_.editingEnabled());
    EXPECT_EQ(commands_.currentFile(), state_);
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_EQ(test::ReadFile(state_), original_);
}

// Each failing file, loaded after a good one, is reported and leaves the fields, the
// enabled controls and the current file as they were; Save then still writes the good
// file.
TEST_F(MainWindowCommandsTest, AFailedLoadIsReportedAndChangesNothing) {
    const std::string bad = dir_.path("bad.zst");
    const std::string missing = dir_.path("missing.zst");
    const struct {
        const char* what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"a lives byte that is not packed decimal",
         [&] {
             test::WriteFile(bad, OriginalWith({{9907, 0x1F}}));
         },
         "'1F' is not a valid integer value.\nPlayer 1 lives of " + bad + "."},
        {"a file that is no save state", [&] { test::WriteFile(bad, Bytes(20000, 0x11)); },
         "The file " + bad + " is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state."},
        {"a file that is not there", [] {}, "Cannot open file " + missing + ".\nNo such file."},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.what);
        RecordingView view;
        MainWindowCommands commands(view);
        view.dialogAnswers = {state_};
        commands.cmdLoadClick();
        failing.make();
        const std::string path = std::filesystem::exists(bad) ? bad : missing;
        const Bytes badBefore = std::filesystem::exists(bad) ? test::ReadFile(bad) : Bytes();
        view.fields = {4321, 9, 8, 7};  // edited, not yet saved
        view.dialogAnswers = {path};
        commands.cmdLoadClick();

        EXPECT_EQ(view.shown, (std::vector<Shown>{{Box::Error, failing.message}}));
        EXPECT_EQ(view.valuesShown, 1);
        EXPECT_EQ(view.fields, (PlayerValues{4321, 9, 8, 7}));
        EXPECT_EQ(view.enabled.size(), kEditingControls.size());
        EXPECT_EQ(commands.currentFile(), state_);

        commands.cmdSaveClick();
        EXPECT_EQ(test::ReadFile(state_), OriginalWith({{9903, 0x21},
                                                        {9904, 0x43},
                                                        {9907, 0x09},
                                                        {9967, 0x08},
                                                        {9968, 0x00},
                                                        {4105, 0x07}}));
        if (std::filesystem::exists(bad)) {
            EXPECT_EQ(test::ReadFile(bad), badBefore);
            std::filesystem::remove(bad);
        }
        test::WriteFile(state_, original_);
    }
}

TEST_F(MainWindowCommandsTest, AFailedFirstLoadLeavesEditingDisabled) {
    Load(dir_.path("missing.zst"));
    EXPECT_FALSE(commands_.editingEnabled());
    EXPECT_TRUE(view_.enabled.empty());
    EXPECT_EQ(commands_.currentFile(), "");
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0].box, Box::Error);
}

TEST_F(MainWindowCommandsTest, SaveAfterACancelledLoadWritesTheLoadedFile) {
    Load(state_);
    view_.dialogAnswers.push_back(std::nullopt);
    commands_.cmdLoadClick();
    view_.fields.player1Score = 5;
    commands_.cmdSaveClick();
    // Player 2 lives, 2, go to their save position too.
    EXPECT_EQ(test::ReadFile(state_), OriginalWith({{9903, 0x05}, {9904, 0x00}, {4105, 0x02}}));
    EXPECT_EQ(commands_.currentFile(), state_);
}

TEST_F(MainWindowCommandsTest, SaveWritesTheFieldsThenShowsWhatTheFileHolds) {
    Load(state_);
    view_.fields = {9999, 42, 7, 7};
    commands_.cmdSaveClick();
    EXPECT_EQ(
        test::ReadFile(state_),
        OriginalWith(
            {{9903, 0x99}, {9904, 0x99}, {9907, 0x42}, {9967, 0x07}, {9968, 0x00}, {4105, 0x07}}));
    // Player 2's lives are written to their save position and shown from their read
    // position, which still holds 2.
    EXPECT_EQ(view_.fields, (PlayerValues{9999, 42, 7, 2}));
    EXPECT_EQ(view_.valuesShown, 2);
    EXPECT_TRUE(view_.shown.empty());
}

TEST_F(MainWindowCommandsTest, SaveAndRechargeFailuresAreReportedWithTheirReason) {
    Load(state_);
    {
        test::ForeignLock emulator(state_);
        commands_.cmdSaveClick();
        commands_.cmdRestorePlayer1Click();
    }
    std::filesystem::remove(state_);
    commands_.cmdRestorePlayer2Click();
    const std::string held = "Cannot open file " + state_ + ".\nAnother program has it open.";
    EXPECT_EQ(view_.shown, (std::vector<Shown>{
                               {Box::Error, held},
                               {Box::Error, held},
                               {Box::Error, "Cannot open file " + state_ + ".\nNo such file."}}));
    EXPECT_EQ(view_.valuesShown, 1);
}

TEST_F(MainWindowCommandsTest, RechargeFillsHealthSaysSoAndLeavesTheFields) {
    const struct {
        void (MainWindowCommands::*press)();
        std::size_t health;
        const char* message;
    } players[] = {
        {&MainWindowCommands::cmdRestorePlayer1Click, 4189,
         "Player ones health has been restored."},
        {&MainWindowCommands::cmdRestorePlayer2Click, 4301,
         "Player twos health has been restored."},
    };
    for (const auto& player : players) {
        SCOPED_TRACE(player.message);
        test::WriteFile(state_, original_);
        RecordingView view;
        MainWindowCommands commands(view);
        view.dialogAnswers = {state_};
        commands.cmdLoadClick();
        view.fields = {1, 2, 3, 4};
        (commands.*player.press)();
        EXPECT_EQ(test::ReadFile(state_), OriginalWith({{player.health, 0xFF}}));
        EXPECT_EQ(view.shown, (std::vector<Shown>{{Box::Message, player.message}}));
        EXPECT_EQ(view.fields, (PlayerValues{1, 2, 3, 4}));
        EXPECT_EQ(view.valuesShown, 1);
    }
}

TEST_F(MainWindowCommandsTest, ASaveThatBreaksAReplayIsWarnedAboutAfterItSucceeds) {
    const std::string retroArch = dir_.path("valdrake.state");
    test::WriteFile(retroArch, test::MakeRetroArchContainer(
                                   test::MakeSnes9xStream(test::MakeWram()), /*replay=*/true));
    Load(retroArch);
    ASSERT_TRUE(view_.shown.empty());
    view_.fields.player1Lives = 9;
    commands_.cmdSaveClick();
    commands_.cmdRestorePlayer2Click();
    ASSERT_EQ(view_.shown.size(), 3u);
    EXPECT_EQ(view_.shown[0].box, Box::Warning);
    EXPECT_EQ(view_.shown[1], (Shown{Box::Message, "Player twos health has been restored."}));
    EXPECT_EQ(view_.shown[2].box, Box::Warning);
    EXPECT_NE(view_.shown[0].text.find("replay"), std::string::npos) << view_.shown[0].text;
    EXPECT_EQ(view_.shown[0].text.back(), '.');
    EXPECT_EQ(view_.fields, (PlayerValues{1234, 9, 500, 2}));
}

TEST_F(MainWindowCommandsTest, AboutAndCloseGoToTheWindow) {
    commands_.cmdAboutClick();
    commands_.cmdAboutClick();
    EXPECT_EQ(view_.aboutBoxes, 2);
    EXPECT_EQ(view_.closes, 0);
    commands_.cmdCloseClick();
    EXPECT_EQ(view_.closes, 1);
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_EQ(test::ReadFile(state_), original_);
}

// Nothing a command throws gets past it: a failure in the toolkit's part is reported
// like one of the file's.
TEST_F(MainWindowCommandsTest, AnyFailureInACommandIsReported) {
    view_.dialogFailure = [] { throw std::runtime_error("The dialog could not be shown"); };
    commands_.cmdLoadClick();
    view_.dialogFailure = [] { throw 42; };
    commands_.cmdLoadClick();
    EXPECT_EQ(view_.shown, (std::vector<Shown>{{Box::Error, "The dialog could not be shown."},
                                               {Box::Error, "Unexpected failure."}}));
    EXPECT_FALSE(commands_.editingEnabled());
}

TEST_F(MainWindowCommandsTest, AFileNamedAtStartOrDroppedOpensAsALoadWouldAndNamesTheWindow) {
    commands_.OpenFile(state_);
    EXPECT_EQ(view_.fields, kExampleValues);
    EXPECT_TRUE(commands_.editingEnabled());
    EXPECT_EQ(commands_.currentFile(), state_);
    EXPECT_EQ(view_.title, "valdrake.zst \u2014 Valdrake Hacker");
    EXPECT_EQ(view_.detail, state_);

    // A file that fails to open changes nothing, the title included.
    const std::string missing = dir_.path("missing.zst");
    commands_.OpenFile(missing);
    EXPECT_EQ(
        view_.shown,
        (std::vector<Shown>{{Box::Error, "Cannot open file " + missing + ".\nNo such file."}}));
    EXPECT_EQ(commands_.currentFile(), state_);
    EXPECT_EQ(view_.title, "valdrake.zst \u2014 Valdrake Hacker");
}

// Another program (the emulator) saving the state while the window waits.
void SaveOver(const std::string& path, const PlayerValues& values) {
    (void)WritePlayerValues(path, PlayerValueEdits::All(values));
}

TEST_F(MainWindowCommandsTest, NewValuesOnDiskAreShownWhenNothingWasEdited) {
    commands_.OpenFile(state_);
    SaveOver(state_, {7777, 7, 500, 2});
    commands_.WindowActivated();
    EXPECT_EQ(view_.fields, (PlayerValues{7777, 7, 500, 2}));
    EXPECT_TRUE(view_.questions.empty());

    // Then Save writes what is shown, without asking.
    SaveOver(state_, {8888, 8, 500, 2});
    commands_.cmdSaveClick();
    EXPECT_TRUE(view_.questions.empty());
    EXPECT_EQ(view_.fields, (PlayerValues{8888, 8, 500, 2}));
    EXPECT_EQ(ReadPlayerValues(state_), (PlayerValues{8888, 8, 500, 2}));
}

TEST_F(MainWindowCommandsTest, EditedValuesOverNewerOnesOnDiskAreSavedOnlyIfTheUserSaysSo) {
    commands_.OpenFile(state_);
    view_.fields = {1, 1, 1, 1};  // edited
    SaveOver(state_, {7777, 7, 500, 2});
    commands_.WindowActivated();
    EXPECT_EQ(view_.fields, (PlayerValues{1, 1, 1, 1}));  // the edits stay

    view_.yes = false;
    commands_.cmdSaveClick();
    EXPECT_EQ(view_.questions, std::vector<std::string>{kChangedOnDiskQuestion});
    EXPECT_EQ(ReadPlayerValues(state_), (PlayerValues{7777, 7, 500, 2}));

    view_.yes = true;
    commands_.cmdSaveClick();
    EXPECT_EQ(view_.questions.size(), 2u);
    EXPECT_EQ(ReadPlayerValues(state_).player1Score, 1);
    // Saved: the next Save has nothing newer to ask about.
    commands_.cmdSaveClick();
    EXPECT_EQ(view_.questions.size(), 2u);
}

TEST_F(MainWindowCommandsTest, RechargeGoesAheadWhateverChangedOnDisk) {
    commands_.OpenFile(state_);
    view_.fields = {1, 1, 1, 1};
    SaveOver(state_, {7777, 7, 500, 2});
    commands_.cmdRestorePlayer1Click();
    EXPECT_TRUE(view_.questions.empty());
    EXPECT_EQ(test::ReadFile(state_)[4189], 0xFF);
    EXPECT_EQ(ReadPlayerValues(state_).player1Score, 7777);
    EXPECT_EQ(view_.fields, (PlayerValues{1, 1, 1, 1}));
}

// The emulator saved the state while a field was edited, and Save's question is
// answered Yes: all four values are written, the edited fields' values and, for the
// fields nobody edited, what the file holds now (Player 2's lives copied from where
// they are read to where they are saved); the window then shows the file.
TEST_F(MainWindowCommandsTest, YesWritesTheEditedFieldsAndKeepsTheNewerValuesOfTheOthers) {
    using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;
    const struct {
        const char* what;
        PlayerValues typed;  // the fields as the user leaves them
        Changes emulator;    // the bytes the emulator's save changed
        Changes expected;    // the bytes that then differ from the loaded state
        PlayerValues shown;  // the fields afterwards
    } cases[] = {
        {"Player 1 lives edited, Player 2 score saved by the emulator",
         {1234, 9, 500, 2},
         {{9967, 0x77}, {9968, 0x07}},
         {{9907, 0x09}, {9967, 0x77}, {9968, 0x07}, {4105, 0x02}},
         {1234, 9, 777, 2}},
        {"Player 2 lives saved by the emulator are copied to their save position",
         {1234, 9, 500, 2},
         {{9971, 0x05}},
         {{9907, 0x09}, {9971, 0x05}, {4105, 0x05}},
         {1234, 9, 500, 5}},
        {"a field both edited and saved by the emulator takes the edit",
         {4321, 3, 500, 2},
         {{9903, 0x77}, {9904, 0x77}, {9967, 0x77}, {9968, 0x07}},
         {{9903, 0x21}, {9904, 0x43}, {9967, 0x77}, {9968, 0x07}, {4105, 0x02}},
         {4321, 3, 777, 2}},
        {"Player 2 lives edited while the emulator saved others",
         {1234, 3, 500, 7},
         {{9907, 0x08}, {9971, 0x05}},
         {{9907, 0x08}, {9971, 0x05}, {4105, 0x07}},
         {1234, 8, 500, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(state_, original_);
        RecordingView view;
        MainWindowCommands commands(view);
        commands.OpenFile(state_);
        view.fields = c.typed;
        // The emulator writes its whole state again, in place.
        Bytes saved = test::ReadFile(state_);
        for (const auto& [offset, byte] : c.emulator) {
            saved[offset] = byte;
        }
        test::WriteFile(state_, saved);

        view.yes = true;
        commands.cmdSaveClick();
        EXPECT_EQ(view.questions, std::vector<std::string>{kChangedOnDiskQuestion});
        Bytes expected = original_;
        for (const auto& [offset, byte] : c.expected) {
            expected[offset] = byte;
        }
        EXPECT_EQ(test::ReadFile(state_), expected);
        EXPECT_EQ(view.fields, c.shown);
        EXPECT_TRUE(view.shown.empty());

        // What is shown is what the file holds: the next Save asks nothing and keeps the
        // values (it copies Player 2's shown lives to their save position, as any Save
        // without edits does).
        commands.cmdSaveClick();
        EXPECT_EQ(view.questions.size(), 1u);
        EXPECT_EQ(ReadPlayerValues(state_), c.shown);
    }
}

// The same in a state that is rewritten whole rather than written in place.
TEST_F(MainWindowCommandsTest, YesKeepsTheNewerValuesInARewrittenState) {
    const std::string retroArch = dir_.path("valdrake.state");
    test::WriteFile(retroArch,
                    test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram())));
    commands_.OpenFile(retroArch);
    view_.fields.player1Lives = 9;
    SaveOver(retroArch, {1234, 3, 777, 6});  // Player 2's lives go to their save position
    view_.yes = true;
    commands_.cmdSaveClick();
    ASSERT_EQ(view_.questions.size(), 1u);
    Bytes wram = test::MakeWram();
    wram[0x1AA0] = 0x09;
    wram[0x1ADC] = 0x77;
    wram[0x1ADD] = 0x07;
    wram[0x03F6] = 0x02;  // copied from where Player 2's lives are read
    EXPECT_EQ(test::ReadFile(retroArch),
              test::MakeRetroArchContainer(test::MakeSnes9xStream(wram)));
    EXPECT_EQ(view_.fields, (PlayerValues{1234, 9, 777, 2}));
    EXPECT_TRUE(view_.shown.empty());
}

// A refill writes the health byte and says so, whatever the values on disk are: the
// emulator may have saved another game's state into the slot (a value that is not
// packed decimal), or newer values. Nothing read before or after it stops it or turns
// it into a failure.
TEST_F(MainWindowCommandsTest, RechargeRefillsAndSaysSoWhateverTheValuesOnDisk) {
    const struct {
        const char* what;
        Player player;
        bool edited;
        std::pair<std::size_t, std::uint8_t> emulator;
        PlayerValues shown;  // the fields after the refill
    } cases[] = {
        {"another game's state, nothing edited", Player::One, false, {9907, 0x1F}, kExampleValues},
        {"another game's state, a field edited", Player::Two, true, {9967, 0xAB}, {1, 2, 3, 4}},
        {"newer values, nothing edited", Player::Two, false, {9907, 0x08}, {1234, 8, 500, 2}},
        {"newer values, a field edited", Player::One, true, {9907, 0x08}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(state_, original_);
        RecordingView view;
        MainWindowCommands commands(view);
        commands.OpenFile(state_);
        if (c.edited) {
            view.fields = {1, 2, 3, 4};
        }
        Bytes saved = original_;
        saved[c.emulator.first] = c.emulator.second;
        test::WriteFile(state_, saved);

        const bool one = c.player == Player::One;
        (commands.*(one ? &MainWindowCommands::cmdRestorePlayer1Click
                        : &MainWindowCommands::cmdRestorePlayer2Click))();
        Bytes expected = saved;
        expected[one ? 4189 : 4301] = 0xFF;
        EXPECT_EQ(test::ReadFile(state_), expected);
        EXPECT_EQ(
            view.shown,
            (std::vector<Shown>{{Box::Message, one ? "Player ones health has been restored."
                                                   : "Player twos health has been restored."}}));
        EXPECT_EQ(view.fields, c.shown);
        EXPECT_TRUE(view.questions.empty());
    }
}

// The refill's own change to the file is not taken for the emulator's: with a field
// edited, values the emulator saved before the refill are still noticed, and Save
// asks before writing over them.
TEST_F(MainWindowCommandsTest, ARefillHidesNoNewerValuesFromSave) {
    commands_.OpenFile(state_);
    view_.fields.player1Lives = 9;
    SaveOver(state_, {7777, 3, 500, 2});
    commands_.cmdRestorePlayer1Click();
    ASSERT_EQ(view_.shown,
              (std::vector<Shown>{{Box::Message, "Player ones health has been restored."}}));

    view_.yes = false;
    commands_.cmdSaveClick();
    EXPECT_EQ(view_.questions, std::vector<std::string>{kChangedOnDiskQuestion});
    EXPECT_EQ(ReadPlayerValues(state_), (PlayerValues{7777, 3, 500, 2}));

    // Without the emulator, a refill and then a Save ask nothing.
    test::WriteFile(state_, original_);
    RecordingView view;
    MainWindowCommands commands(view);
    commands.OpenFile(state_);
    view.fields.player1Lives = 9;
    commands.cmdRestorePlayer2Click();
    commands.cmdSaveClick();
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(test::ReadFile(state_), OriginalWith({{4301, 0xFF}, {9907, 0x09}, {4105, 0x02}}));
}

#ifndef _WIN32
TEST_F(MainWindowCommandsTest, TheRunningGameIsEditedUntilTheNextLoad) {
    test::FakeRetroArch retroarch;
    retroarch.setWram(0x1A9C, {0x34, 0x12});
    retroarch.setWram(0x1AA0, {0x03});
    retroarch.setWram(0x1ADC, {0x00, 0x05});
    retroarch.setWram(0x1AE0, {0x02});
    commands_.AttachLive({"127.0.0.1", retroarch.port()});
    ASSERT_TRUE(commands_.live());
    EXPECT_EQ(view_.fields, kExampleValues);
    EXPECT_EQ(view_.title, "Live: Valdrake (USA) \u2014 Valdrake Hacker");
    EXPECT_TRUE(commands_.editingEnabled());

    view_.fields = {4321, 9, 500, 6};
    commands_.cmdSaveClick();
    EXPECT_EQ(retroarch.wram(0x1A9C), 0x21);
    EXPECT_EQ(retroarch.wram(0x1A9D), 0x43);
    EXPECT_EQ(retroarch.wram(0x03F6), 0x06);
    commands_.cmdRestorePlayer1Click();
    EXPECT_EQ(retroarch.wram(0x044A), 0xFF);
    EXPECT_EQ(view_.shown.back(), (Shown{Box::Message, "Player ones health has been restored."}));
    EXPECT_EQ(test::ReadFile(state_), original_);

    Load(state_);
    EXPECT_FALSE(commands_.live());
    EXPECT_EQ(view_.title, "valdrake.zst \u2014 Valdrake Hacker");
    EXPECT_TRUE(retroarch.violations().empty());

    // Nothing listening: the reason is shown and the window keeps its file.
    retroarch.setBehaviour(test::FakeRetroArch::Behaviour::Contentless);
    commands_.AttachLive({"127.0.0.1", retroarch.port()});
    EXPECT_EQ(view_.shown.back(), (Shown{Box::Error, "RetroArch is running no game."}));
    EXPECT_FALSE(commands_.live());
    EXPECT_EQ(commands_.currentFile(), state_);
}
#endif

// Undo and Restore: every write of the window keeps what the state held before, and the
// window can put it back.
class UndoAndRestoreTest : public MainWindowCommandsTest {
  protected:
    // Save with Player 1's score edited to `score`.
    void SaveScore(int score) {
        view_.fields.player1Score = score;
        commands_.cmdSaveClick();
    }
};

TEST_F(UndoAndRestoreTest, UndoPutsBackWhatTheLastWriteChangedAndCanItselfBeUndone) {
    struct Case {
        const char* label;
        std::function<void(MainWindowCommands&, RecordingView&)> write;
    };
    const Case cases[] = {
        {"Save",
         [](MainWindowCommands& commands, RecordingView& view) {
             view.fields.player2Lives = 9;
             commands.cmdSaveClick();
         }},
        {"Recharge",
         [](MainWindowCommands& commands, RecordingView&) { commands.cmdRestorePlayer2Click(); }},
    };
    Load(state_);
    EXPECT_FALSE(commands_.canUndoSave());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::WriteFile(state_, original_);
        Load(state_);
        c.write(commands_, view_);
        const Bytes written = test::ReadFile(state_);
        ASSERT_NE(written, original_);
        ASSERT_TRUE(commands_.canUndoSave());

        commands_.cmdUndoSaveClick();
        EXPECT_EQ(test::ReadFile(state_), original_);
        EXPECT_EQ(view_.fields, kExampleValues);
        EXPECT_TRUE(view_.questions.empty());

        // The undo was a write like any other: undoing it brings the write back.
        commands_.cmdUndoSaveClick();
        EXPECT_EQ(test::ReadFile(state_), written);
        view_.shown.erase(std::remove_if(view_.shown.begin(), view_.shown.end(),
                                         [](const Shown& s) { return s.box == Box::Message; }),
                          view_.shown.end());
        EXPECT_TRUE(view_.shown.empty()) << ::testing::PrintToString(view_.shown);
        view_.shown.clear();
    }
}

TEST_F(UndoAndRestoreTest, RestoreListsTheVersionsNewestFirstAndPutsTheChosenOneBack) {
    Load(state_);
    SaveScore(1111);
    const Bytes afterFirst = test::ReadFile(state_);
    SaveScore(2222);

    view_.versionChoice = 1;  // the older of the two: the state as it was loaded
    commands_.cmdRestoreVersionClick();
    ASSERT_EQ(view_.versionLists.size(), 1u);
    const std::vector<std::string>& lines = view_.versionLists.front();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Player 1: score 1111, lives 3   Player 2: score 500, lives 2"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("Player 1: score 1234, lives 3"), std::string::npos) << lines[1];
    EXPECT_EQ(test::ReadFile(state_), original_);
    EXPECT_EQ(view_.fields, kExampleValues);

    // Cancelling the dialog writes nothing; the list has grown by the restore's own copy.
    view_.versionChoice.reset();
    commands_.cmdRestoreVersionClick();
    EXPECT_EQ(view_.versionLists.back().size(), 3u);
    EXPECT_EQ(test::ReadFile(state_), original_);
    EXPECT_TRUE(view_.shown.empty()) << ::testing::PrintToString(view_.shown);

    // Undo after a restore puts back what the restore replaced.
    commands_.cmdUndoSaveClick();
    EXPECT_NE(test::ReadFile(state_), afterFirst);
    EXPECT_EQ(ReadPlayerValues(state_).player1Score, 2222);
}

TEST_F(UndoAndRestoreTest, AStateTheEmulatorChangedSinceIsRestoredOnlyIfTheUserSaysSo) {
    Load(state_);
    SaveScore(1111);
    // The emulator saves over the state while the window waits.
    (void)WritePlayerValues(state_, {.player2Score = 4444}, {.keepVersion = false});
    const Bytes emulators = test::ReadFile(state_);

    view_.yes = false;
    commands_.cmdUndoSaveClick();
    EXPECT_EQ(view_.questions, std::vector<std::string>{kRestoreOverChangesQuestion});
    EXPECT_EQ(test::ReadFile(state_), emulators);

    view_.yes = true;
    commands_.cmdUndoSaveClick();
    EXPECT_EQ(test::ReadFile(state_), original_);
    EXPECT_EQ(view_.fields, kExampleValues);
    // What the emulator had saved was kept as a version too.
    bool emulatorsKept = false;
    for (const KeptVersion& version : StateHistory(state_)) {
        emulatorsKept |= version.facts.values && version.facts.values->player2Score == 4444;
    }
    EXPECT_TRUE(emulatorsKept);
}

// The damage a state can suffer in its slot while the window waits: another game's
// bytes where a value lies, a header no emulator writes.
struct Damage {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::string reason;  // as the window says why the state cannot be read
    // Whether the damaged bytes still make a state of the same emulator, which a restore
    // can put back (they are kept either way).
    bool restorable;

    Bytes On(Bytes state) const {
        for (const auto& [at, byte] : bytes) {
            state.at(at) = byte;
        }
        return state;
    }
};

std::vector<Damage> Damages(const std::string& state) {
    return {
        {"a lives byte that is not packed decimal",
         {{9907, 0x1F}},
         "'1F' is not a valid integer value.\nPlayer 1 lives of " + state + ".",
         true},
        {"a header no emulator writes",
         {{0, 'X'}, {1, 'X'}, {2, 'X'}, {3, 'X'}},
         "The file " + state + " is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state.",
         false},
    };
}

// The damaged bytes a restore replaced were kept: its Undo brings them back where they
// still make a state of that emulator, and otherwise refuses and leaves the restored
// state as it is.
void ExpectUndoOfARestoreOver(const Damage& damage, const Bytes& damaged,
                              MainWindowCommands& window, RecordingView& view) {
    const std::string state = window.currentFile();
    const Bytes restored = test::ReadFile(state);
    ASSERT_TRUE(window.canUndoSave());
    window.cmdUndoSaveClick();
    if (damage.restorable) {
        // Put back, and the window says why it cannot show the values.
        EXPECT_EQ(test::ReadFile(state), damaged);
        EXPECT_EQ(view.shown, (std::vector<Shown>{{Box::Error, damage.reason}}));
        EXPECT_TRUE(window.canUndoSave());
    } else {
        EXPECT_EQ(test::ReadFile(state), restored);
        ASSERT_EQ(view.shown.size(), 1u);
        EXPECT_EQ(view.shown[0].box, Box::Error);
        EXPECT_NE(view.shown[0].text.find("it is no longer a ZSNES save state"), std::string::npos)
            << view.shown[0].text;
    }
}

TEST_F(UndoAndRestoreTest, UndoAndRestorePutBackAVersionOverAStateThatCannotBeRead) {
    const struct {
        const char* label;
        std::function<void(MainWindowCommands&, RecordingView&)> restore;
    } commands[] = {
        {"Undo Save", [](MainWindowCommands& c, RecordingView&) { c.cmdUndoSaveClick(); }},
        {"Restore an earlier version",
         [](MainWindowCommands& c, RecordingView& view) {
             view.versionChoice = 0;  // the newest: the state as it was loaded
             c.cmdRestoreVersionClick();
         }},
    };
    for (const auto& command : commands) {
        for (const Damage& damage : Damages(state_)) {
            SCOPED_TRACE(std::string(command.label) + ", " + damage.what);
            RecordingView view;
            MainWindowCommands window(view);
            test::WriteFile(state_, original_);
            view.dialogAnswers = {state_};
            window.cmdLoadClick();
            view.fields.player1Score = 1111;
            window.cmdSaveClick();
            const Bytes damaged = damage.On(test::ReadFile(state_));
            test::WriteFile(state_, damaged);

            // No: the damaged state stays as it is, and the user was told why it cannot
            // be read.
            view.yes = false;
            command.restore(window, view);
            const std::string question =
                "valdrake.zst cannot be read as it is now: " + damage.reason + "\n\n" +
                kRestoreOverUnreadableQuestion;
            EXPECT_EQ(view.questions, std::vector<std::string>{question});
            EXPECT_EQ(test::ReadFile(state_), damaged);
            EXPECT_TRUE(view.shown.empty()) << ::testing::PrintToString(view.shown);

            view.yes = true;
            command.restore(window, view);
            EXPECT_EQ(test::ReadFile(state_), original_);
            EXPECT_EQ(view.fields, kExampleValues);
            EXPECT_TRUE(view.shown.empty()) << ::testing::PrintToString(view.shown);
            ExpectUndoOfARestoreOver(damage, damaged, window, view);
        }
    }
}

TEST_F(UndoAndRestoreTest, ALoadOfADamagedStateOffersItsVersions) {
    for (const Damage& damage : Damages(state_)) {
        SCOPED_TRACE(damage.what);
        // Each damage on a state of its own versions.
        std::filesystem::rename(state_, dir_.path("earlier.zst"));
        test::WriteFile(state_, original_);
        {
            RecordingView view;
            MainWindowCommands window(view);
            view.dialogAnswers = {state_};
            window.cmdLoadClick();
            view.fields.player1Score = 1111;
            window.cmdSaveClick();
        }
        const Bytes damaged = damage.On(test::ReadFile(state_));
        test::WriteFile(state_, damaged);
        const std::string failure = damage.reason + "\n\n" + kChooseVersionAfterFailureQuestion;

        // A window that opens the state at start, or by a Load, hears why it failed and
        // is asked. No, or a cancelled choice, writes nothing and opens nothing.
        RecordingView view;
        MainWindowCommands window(view);
        view.yes = false;
        window.OpenFile(state_);
        EXPECT_EQ(view.failureQuestions, std::vector<std::string>{failure});
        view.yes = true;
        view.dialogAnswers = {state_};
        window.cmdLoadClick();
        ASSERT_EQ(view.versionLists.size(), 1u);
        EXPECT_EQ(test::ReadFile(state_), damaged);
        EXPECT_FALSE(window.editingEnabled());
        EXPECT_TRUE(view.shown.empty()) << ::testing::PrintToString(view.shown);

        // Yes, and a version chosen: it is put back and the state opens with its values.
        view.versionChoice = 0;  // the state as it was loaded, before the Save
        window.OpenFile(state_);
        EXPECT_EQ(test::ReadFile(state_), original_);
        EXPECT_TRUE(window.editingEnabled());
        EXPECT_EQ(window.currentFile(), state_);
        EXPECT_EQ(view.fields, kExampleValues);
        EXPECT_EQ(view.title, "valdrake.zst \u2014 Valdrake Hacker");
        EXPECT_TRUE(view.shown.empty()) << ::testing::PrintToString(view.shown);
        EXPECT_TRUE(view.questions.empty());
        ExpectUndoOfARestoreOver(damage, damaged, window, view);
    }
}

TEST_F(UndoAndRestoreTest, AStateThatCannotBeOpenedIsNotOfferedARestore) {
    // Kept versions put right a state's content, not a file that is not there: that
    // failure is reported as it stands.
    Load(state_);
    SaveScore(1111);
    std::filesystem::remove(state_);
    RecordingView view;
    MainWindowCommands window(view);
    view.yes = true;
    window.OpenFile(state_);
    EXPECT_TRUE(view.failureQuestions.empty());
    EXPECT_EQ(
        view.shown,
        (std::vector<Shown>{{Box::Error, "Cannot open file " + state_ + ".\nNo such file."}}));
}

#ifndef _WIN32
TEST_F(UndoAndRestoreTest, WhenNoCopyCanBeKeptTheWindowAsksAndNoWritesNothing) {
    // The versions' folder would have to be made under a plain file.
    const std::string blocker = dir_.path("blocker");
    test::WriteFile(blocker, {1});
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_STATE_HOME", blocker.c_str(), 1);

    Load(state_);
    view_.fields.player1Score = 77;
    view_.yes = false;
    commands_.cmdSaveClick();
    const std::string question =
        "No copy of valdrake.zst could be kept (a part of the path is not a folder). Save anyway?";
    EXPECT_EQ(view_.questions, std::vector<std::string>{question});
    EXPECT_EQ(test::ReadFile(state_), original_);

    view_.yes = true;
    commands_.cmdRestorePlayer1Click();
    EXPECT_EQ(view_.questions.size(), 2u);
    EXPECT_NE(test::ReadFile(state_), original_);
    EXPECT_FALSE(commands_.canUndoSave());
    ::setenv("XDG_STATE_HOME", previous.c_str(), 1);
}
#endif

}  // namespace
}  // namespace valdrake::app
