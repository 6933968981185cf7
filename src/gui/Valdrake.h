#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowCommands.h"
#include "MainWindowView.h"

class QDialog;

namespace Ui {
class TfrmVDRK4;
}

namespace valdrake::gui {

class StateOpenDialog;

// The main window: the four player values of one save state in editable fields, and the
// commands Load, Save, Close, About and a Recharge of each player's health; in its context
// menu Undo Save, Restore an earlier version and the running game. What the commands
// do is the window behaviour's (app::MainWindowCommands); this class is its Qt view: the
// controls, the dialogs and the message boxes.
class TfrmVDRK4 : public QWidget, private valdrake::app::MainWindowView {
    Q_OBJECT

  public:
    explicit TfrmVDRK4(QWidget* parent = nullptr);
    ~TfrmVDRK4() override;

    // The file that Save and the Recharge commands act on: the last one that loaded
    // successfully, empty before that.
    QString currentFile() const { return QString::fromStdString(commands_.currentFile()); }

    // The About box the About command shows (created at start-up, kept for good).
    void setAboutBox(QDialog* about) { aboutBox_ = about; }

    // Opens a state as a Load of it would: a file named on the command line.
    void OpenFile(const QString& fileName);
    // Edits the game running in RetroArch (the context menu's "Attach to running
    // RetroArch", Ctrl+L) until the next Load.
    void AttachToRetroArch();
    bool live() const { return commands_.live(); }
    // Puts back what the open state held before this window's last write to it (the
    // context menu's "Undo Save", Ctrl+Z); nothing when there is nothing to put back.
    void UndoSave();
    // Lists the open state's kept versions and restores the one chosen (the context
    // menu's "Restore an earlier version…").
    void RestoreVersion();

    // The open-file dialog, built on the first Load (its icons, settings and file-system
    // model cost start-up time); kept from then on, remembering the file chosen last.
    StateOpenDialog* cdcLoadZST = nullptr;

  protected:
    // Centres the window on the desktop the first time it is shown.
    void showEvent(QShowEvent* event) override;
    // Becoming the active window again: the state may have been saved over meanwhile.
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A field takes Ctrl+Z for its own typing; with nothing typed in it to take back, the
    // key is left to the window's Undo Save.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    void cmdLoadClick();
    void cmdSaveClick();
    void cmdRestorePlayer1Click();
    void cmdRestorePlayer2Click();
    void cmdCloseClick();
    void cmdAboutClick();

  private:
    // What the window behaviour asks of its view.
    std::optional<std::string> AskForFileToOpen() override;
    void ShowValues(const valdrake::PlayerValues& values) override;
    valdrake::PlayerValues ReadValues() override;
    void EnableControl(valdrake::app::Control control) override;
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void ShowAboutBox() override;
    void CloseWindow() override;
    void ShowTarget(const std::string& title, const std::string& detail) override;
    bool AskYesNo(const std::string& question) override;
    bool AskAfterFailure(const std::string& text) override;
    std::optional<std::size_t> ChooseVersion(const std::vector<std::string>& versions) override;

    // The context menu's commands on the open state, enabled as the window behaviour has
    // them now. Called after every command, since any of them may change that.
    void UpdateVersionActions();

    // Presses a button from the keyboard as a click would: it takes the focus first, so
    // that a field being edited is brought into its range.
    static void Press(QWidget* button);
    QAction* attachAction_ = nullptr;
    QAction* undoSaveAction_ = nullptr;
    QAction* restoreVersionAction_ = nullptr;

    // After a dialog of this window has closed, however: the window is the active one
    // again and `focus` shows that it has the keyboard.
    void TakeBackKeyboard(QWidget* focus);

    std::unique_ptr<Ui::TfrmVDRK4> ui;
    valdrake::app::MainWindowCommands commands_{*this};
    QDialog* aboutBox_ = nullptr;
    bool centred_ = false;
};

}  // namespace valdrake::gui
