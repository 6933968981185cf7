#pragma once

// What the main window's behaviour needs of a window toolkit. The Qt window and the
// native Windows window each implement this; MainWindowCommands holds everything the
// window does, so that it is written once.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "PlayerValues.h"

namespace valdrake::app {

// The controls that a loaded file enables (all others are enabled from the start).
enum class Control {
    cmdSave,
    lblPlayer1Score,
    txtPlayer1Score,
    lblPlayer1Lives,
    txtPlayer1Lives,
    lblPlayer2Score,
    txtPlayer2Score,
    lblPlayer2Lives,
    txtPlayer2Lives,
    cmdRestorePlayer1,
    cmdRestorePlayer2,
};

// The order in which a Load enables them.
inline constexpr std::array<Control, 11> kEditingControls = {
    Control::cmdSave,           Control::lblPlayer1Score,   Control::txtPlayer1Score,
    Control::lblPlayer1Lives,   Control::txtPlayer1Lives,   Control::lblPlayer2Score,
    Control::txtPlayer2Score,   Control::lblPlayer2Lives,   Control::txtPlayer2Lives,
    Control::cmdRestorePlayer1, Control::cmdRestorePlayer2,
};

class MainWindowView {
  public:
    virtual ~MainWindowView() = default;

    // Runs the open-file dialog. The chosen file's path in UTF-8, or nothing when the
    // user cancelled.
    virtual std::optional<std::string> AskForFileToOpen() = 0;

    // Puts the values into the four fields (each within its field's range).
    virtual void ShowValues(const PlayerValues& values) = 0;
    // The four fields' values as they read now.
    virtual PlayerValues ReadValues() = 0;

    virtual void EnableControl(Control control) = 0;

    // A plain message box (no icon, OK), centred on the screen; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // A message box with the warning icon, for what a command that succeeded wants said.
    virtual void ShowWarning(const std::string& text) = 0;
    // A message box with the error icon: a command failed.
    virtual void ShowError(const std::string& text) = 0;

    // Shows the About box modally; returns when it is closed.
    virtual void ShowAboutBox() = 0;

    // What the window is editing, for the desktop: `title` is the window's title as the
    // task bar and window switcher show it ("a.zst — Valdrake Hacker"; the painted
    // caption keeps "Valdrake Hacker"), `detail` the caption's tooltip (the full path).
    virtual void ShowTarget(const std::string& title, const std::string& detail) {
        (void)title;
        (void)detail;
    }
    // A question with Yes and No; true for Yes. A view that cannot ask says No, so that
    // nothing is overwritten without the user's word.
    virtual bool AskYesNo(const std::string& question) {
        (void)question;
        return false;
    }
    // A failure with the error icon, followed by a question with Yes and No (No the
    // default); true for Yes. `text` holds both, the failure first. A view that cannot
    // ask shows it as a failure and says No.
    virtual bool AskAfterFailure(const std::string& text) {
        ShowError(text);
        return false;
    }
    // Runs the dialog that lists the kept versions of the open state (`versions`, one
    // line each, newest first) and lets the user choose one to restore. The index of the
    // chosen line, or nothing when the user cancelled; a view that cannot ask chooses
    // nothing.
    virtual std::optional<std::size_t> ChooseVersion(const std::vector<std::string>& versions) {
        (void)versions;
        return std::nullopt;
    }
    // Closes the main window, which ends the program.
    virtual void CloseWindow() = 0;
};

}  // namespace valdrake::app
