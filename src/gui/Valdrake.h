#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "PlayerValues.h"

class StateOpenDialog;

namespace Ui {
class TfrmVDRK4;
}

// The main window: the four player values of one save state in editable fields, and the
// commands Load, Save, Close, About and a health refill for each player.
class TfrmVDRK4 : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmVDRK4(QWidget* parent = nullptr);
    ~TfrmVDRK4() override;

    // The file that Save and the Recharge commands act on: the last one that loaded
    // successfully, empty before that.
    QString currentFile() const { return currentFile_; }

    // The open-file dialog, built on the first Load (its icons, settings and file-system
    // model cost start-up time); kept from then on, remembering the file chosen last.
    StateOpenDialog* cdcLoadZST = nullptr;

  protected:
    // Centres the window on the desktop the first time it is shown.
    void showEvent(QShowEvent* event) override;

  private slots:
    void cmdLoadClick();
    void cmdSaveClick();
    void cmdRestorePlayer1Click();
    void cmdRestorePlayer2Click();
    void cmdCloseClick();
    void cmdAboutClick();

  private:
    // Reads all four values of the file into the fields, or throws leaving them as
    // they were.
    void LoadPlayerValues(const QString& fileName);
    // Writes the four fields into the file, then shows what the file now holds.
    void SavePlayerValues(const QString& fileName);
    // Refills the player's health in the current file, then confirms it.
    void RechargePlayer(valdrake::Player player, const QString& confirmation);
    void EnableEditing();
    void ShowPlainMessage(const QString& message);
    // After a dialog of this window has closed, however: the window is the active one
    // again and `focus` shows that it has the keyboard.
    void TakeBackKeyboard(QWidget* focus);

    std::unique_ptr<Ui::TfrmVDRK4> ui;
    QString currentFile_;
    bool centred_ = false;
};
