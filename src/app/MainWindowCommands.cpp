#include "MainWindowCommands.h"

#include "FailureText.h"

namespace valdrake::app {

template <typename Command>
void MainWindowCommands::Run(Command&& command) {
    try {
        command();
    } catch (const std::exception& error) {
        view_.ShowError(FailureText(error));
    } catch (...) {
        view_.ShowError(DisplayText(kUnexpectedFailure));
    }
}

void MainWindowCommands::cmdLoadClick() {
    Run([this] {
        const std::optional<std::string> fileName = view_.AskForFileToOpen();
        if (!fileName) {
            return;
        }
        // All four values are read before anything is shown, so a file that fails to
        // load leaves the window as it was, including the file Save writes to.
        const PlayerValues values = ReadPlayerValues(*fileName);
        view_.ShowValues(values);
        currentFile_ = *fileName;
        for (const Control control : kEditingControls) {
            view_.EnableControl(control);
        }
        editingEnabled_ = true;
    });
}

void MainWindowCommands::cmdSaveClick() {
    Run([this] {
        // Only a loaded file is ever written; the button is disabled before that.
        if (!editingEnabled_) {
            return;
        }
        const PlayerValues values = view_.ReadValues();
        const auto warnings = WritePlayerValues(currentFile_, PlayerValueEdits::All(values));
        ShowValuesOf(currentFile_);
        ShowWarnings(warnings);
    });
}

void MainWindowCommands::cmdRestorePlayer1Click() {
    RechargePlayer(Player::One, "Player ones health has been restored.");
}

void MainWindowCommands::cmdRestorePlayer2Click() {
    RechargePlayer(Player::Two, "Player twos health has been restored.");
}

void MainWindowCommands::RechargePlayer(Player player, const char* confirmation) {
    Run([&] {
        if (!editingEnabled_) {
            return;
        }
        // A refill does not change the values shown.
        const auto warnings = RechargeHealth(currentFile_, player);
        view_.ShowMessage(confirmation);
        ShowWarnings(warnings);
    });
}

void MainWindowCommands::cmdAboutClick() {
    Run([this] { view_.ShowAboutBox(); });
}

void MainWindowCommands::cmdCloseClick() {
    Run([this] { view_.CloseWindow(); });
}

void MainWindowCommands::ShowValuesOf(const std::string& fileName) {
    view_.ShowValues(ReadPlayerValues(fileName));
}

void MainWindowCommands::ShowWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        view_.ShowWarning(DisplayText(warning));
    }
}

}  // namespace valdrake::app
