#pragma once

// The main window's commands, free of any window toolkit: Load, Save, the two health
// refills, About and Close, the file they act on and what they enable. A front end
// creates one for its window and calls the handler of each button.

#include <exception>
#include <string>
#include <vector>

#include "MainWindowView.h"

namespace valdrake::app {

class MainWindowCommands {
  public:
    explicit MainWindowCommands(MainWindowView& view) : view_(view) {}

    // Asks for a file; a file that loads becomes the current file, its values are shown
    // and editing is enabled. A file that fails to load changes nothing at all: the
    // values, what is enabled and the current file stay as they were.
    void cmdLoadClick();
    // Writes the fields into the current file, then shows what the file now holds.
    void cmdSaveClick();
    // Refill the player's health in the current file, then say so.
    void cmdRestorePlayer1Click();
    void cmdRestorePlayer2Click();
    void cmdAboutClick();
    void cmdCloseClick();

    // The file Save and Recharge act on: the last one that loaded, empty before that.
    const std::string& currentFile() const { return currentFile_; }
    // Whether a file has loaded, so that Save, Recharge and the fields are enabled.
    bool editingEnabled() const { return editingEnabled_; }

  private:
    // Runs one command; any failure stops it and is shown as an error. Nothing of a
    // failure reaches the toolkit's own code.
    template <typename Command>
    void Run(Command&& command);
    void RechargePlayer(Player player, const char* confirmation);
    void ShowValuesOf(const std::string& fileName);
    void ShowWarnings(const std::vector<std::string>& warnings);

    MainWindowView& view_;
    std::string currentFile_;
    bool editingEnabled_ = false;
};

}  // namespace valdrake::app
