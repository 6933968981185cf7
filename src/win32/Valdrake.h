#pragma once

// The main window: the four player values of one save state in editable fields, and the
// commands Load, Save, Close, About and a Recharge of each player's health; in its context
// menu Undo Save, Restore an earlier version and the running game. What the commands do
// lives in MainWindowCommands; this is the native Windows view of it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormWindow.h"
#include "MainWindowCommands.h"
#include "controls/FlatButton.h"
#include "controls/SpinField.h"

namespace valdrake::win32 {

class TfrmAbout;

class TfrmVDRK4 final : public FormWindow, public app::MainWindowView {
  public:
    explicit TfrmVDRK4(TfrmAbout& about);
    ~TfrmVDRK4() override;
    TfrmVDRK4(const TfrmVDRK4&) = delete;
    TfrmVDRK4& operator=(const TfrmVDRK4&) = delete;

    // Creates the window, centred on the desktop, and shows it.
    void Create(int show);

    // Opens a state as a Load of it would: a file named on the command line.
    void OpenFile(const std::string& path) { commands_.OpenFile(path); }
    // The keyboard's commands, as the form's shortcuts have them (app::MainWindowShortcuts:
    // Ctrl+O Load, Ctrl+S Save, F1 About, Ctrl+Z Undo Save, in a field the typing there
    // first, Ctrl+L the running game in RetroArch), with exactly those modifiers. True when
    // `message` was one of them and has been handled.
    bool HandleShortcut(const MSG& message);

    // The view's side of the commands.
    std::optional<std::string> AskForFileToOpen() override;
    void ShowValues(const PlayerValues& values) override;
    PlayerValues ReadValues() override;
    void EnableControl(app::Control control) override;
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void ShowAboutBox() override;
    void CloseWindow() override;
    void ShowTarget(const std::string& title, const std::string& detail) override;
    bool AskYesNo(const std::string& question) override;
    bool AskAfterFailure(const std::string& text) override;
    std::optional<std::size_t> ChooseVersion(const std::vector<std::string>& versions) override;

  private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PlaceControls(UINT dpi) override;
    void OnCommand(int id, int code, HWND control);
    void ShowBox(const std::string& text, UINT kind);
    SpinField* FieldWithId(int id);
    // The range of the main window's spin field `name`.
    static app::FieldRange RangeOf(std::string_view name);
    // Runs the command of a shortcut.
    void RunShortcut(app::KeyCommand command);
    // Presses a button as a click would: it takes the focus first, so that a field being
    // edited is brought into its range, then acts if it is enabled.
    void Press(int id);

    TfrmAbout& about_;
    app::MainWindowCommands commands_{*this};
    SpinField txtPlayer1Score_{RangeOf("txtPlayer1Score")};
    SpinField txtPlayer1Lives_{RangeOf("txtPlayer1Lives")};
    SpinField txtPlayer2Score_{RangeOf("txtPlayer2Score")};
    SpinField txtPlayer2Lives_{RangeOf("txtPlayer2Lives")};
    FlatButtonColours buttonColours_;
    // The open dialog's file name: the last file chosen, offered again next time.
    std::wstring cdcLoadZST_;
    HWND focusBeforeDeactivation_ = nullptr;
    // The task bar's icon, the window class's; the small one is the title bar's.
    HICON bigIcon_ = nullptr;
};

}  // namespace valdrake::win32
