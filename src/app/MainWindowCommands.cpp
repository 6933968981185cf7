#include "MainWindowCommands.h"

#include <chrono>

#include "ExclusiveFile.h"
#include "FailureText.h"
#include "StateFile.h"
#include "Version.h"

namespace valdrake::app {

MainWindowCommands::MainWindowCommands(MainWindowView& view) : view_(view) {}

MainWindowCommands::~MainWindowCommands() = default;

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

MainWindowCommands::Snapshot MainWindowCommands::SnapshotOf(const std::string& fileName) {
    // The values and the stamp come from one open, under its lock. All four values are
    // read first: a file that fails to read yields no snapshot.
    const StateReading reading = ReadState(fileName);
    return {reading.stamp, reading.values};
}

void MainWindowCommands::StampInto(Snapshot& snapshot, const std::string& fileName) noexcept {
    // What cannot be learnt (another program holds the file now) is left as zero: the
    // next look then sees a change and compares the values, which is all a change on
    // disk leads to.
    try {
        snapshot.stamp = StampOf(fileName);
    } catch (...) {
        snapshot.stamp = {};
    }
}

void MainWindowCommands::cmdLoadClick() {
    Run([this] {
        const std::optional<std::string> fileName = view_.AskForFileToOpen();
        if (fileName) {
            Open(*fileName);
        }
    });
}

void MainWindowCommands::OpenFile(const std::string& path) {
    Run([&] { Open(path); });
}

void MainWindowCommands::Open(const std::string& fileName) {
    // All four values are read before anything is shown, so a file that fails to load
    // leaves the window as it was, including the file Save writes to.
    const Snapshot snapshot = SnapshotOf(fileName);
    live_.reset();
    currentFile_ = fileName;
    ShowSnapshot(snapshot);
    view_.ShowTarget(BaseName(fileName) + " \u2014 " + kProgramTitle, fileName);
    EnableEditing();
}

void MainWindowCommands::AttachLive(const LiveEndpoint& endpoint) {
    Run([&] {
        auto client = std::make_unique<RetroArchClient>(endpoint);
        const LiveReading reading = ReadLivePlayerValues(*client);
        live_ = std::move(client);
        currentFile_.clear();
        shown_.reset();
        view_.ShowValues(reading.values);
        shownValues_ = reading.values;
        view_.ShowTarget("Live: " + reading.status.content + " \u2014 " + kProgramTitle,
                         "RetroArch on " + endpoint.describe());
        EnableEditing();
    });
}

void MainWindowCommands::EnableEditing() {
    for (const Control control : kEditingControls) {
        view_.EnableControl(control);
    }
    editingEnabled_ = true;
}

void MainWindowCommands::ShowSnapshot(const Snapshot& snapshot) {
    view_.ShowValues(snapshot.values);
    shown_ = snapshot;
    shownValues_ = snapshot.values;
}

bool MainWindowCommands::Edited() {
    return view_.ReadValues() != shownValues_;
}

PlayerValueEdits MainWindowCommands::EditedFields() {
    const PlayerValues fields = view_.ReadValues();
    const auto edited = [](int field, int shown) {
        return field != shown ? std::optional<int>(field) : std::nullopt;
    };
    return {edited(fields.player1Score, shownValues_.player1Score),
            edited(fields.player1Lives, shownValues_.player1Lives),
            edited(fields.player2Score, shownValues_.player2Score),
            edited(fields.player2Lives, shownValues_.player2Lives)};
}

std::optional<MainWindowCommands::Snapshot> MainWindowCommands::ChangedOnDisk() {
    if (currentFile_.empty() || !shown_) {
        return std::nullopt;
    }
    Snapshot now = SnapshotOf(currentFile_);
    if (now == *shown_) {
        return std::nullopt;
    }
    return now;
}

void MainWindowCommands::WindowActivated() {
    if (!editingEnabled_ || live() || Edited()) {
        return;
    }
    // Quietly: a state the emulator holds right now, or one it is half-way through
    // writing, is looked at again the next time.
    try {
        if (const auto now = ChangedOnDisk()) {
            ShowSnapshot(*now);
        }
    } catch (const std::exception&) {
    }
}

void MainWindowCommands::cmdSaveClick() {
    Run([this] {
        // Only a loaded file is ever written; the button is disabled before that.
        if (!editingEnabled_) {
            return;
        }
        if (live()) {
            WriteLivePlayerValues(*live_, PlayerValueEdits::All(view_.ReadValues()));
            const PlayerValues now = ReadLivePlayerValues(*live_).values;
            view_.ShowValues(now);
            shownValues_ = now;
            return;
        }
        // The emulator may have saved over the state since it loaded: values nobody
        // edited are simply the newer ones; edited values overwrite them only if the
        // user says so.
        if (const auto now = ChangedOnDisk()) {
            if (!Edited()) {
                ShowSnapshot(*now);
            } else if (!view_.AskYesNo(kChangedOnDiskQuestion)) {
                return;
            }
        }
        // All four values are written: the edited fields' values, and for the others
        // what the file holds at the moment of writing, so that a newer value the
        // emulator wrote into a field nobody touched is kept rather than reverted.
        const auto warnings = WritePlayerValuesKeepingUnedited(currentFile_, EditedFields());
        ShowSnapshot(SnapshotOf(currentFile_));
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
        if (live()) {
            RechargeLiveHealth(*live_, player);
            view_.ShowMessage(confirmation);
            return;
        }
        // A refill writes no field: it goes ahead whatever changed on disk. Values
        // nobody edited are brought up to date first where they can be read; a state
        // whose values cannot be read (another game's, or one held by the emulator
        // right now) is refilled all the same, and the refill itself says why it fails.
        if (!Edited()) {
            try {
                if (const auto now = ChangedOnDisk()) {
                    ShowSnapshot(*now);
                }
            } catch (const std::exception&) {
            }
        }
        const auto warnings = RechargeHealth(currentFile_, player);
        // The refill is done and is reported as such. Its own change to the file (its
        // time, and for a rewritten state its identity) is taken into what was shown,
        // without reading the values again: a value another program changed meanwhile
        // still differs from the shown one and is noticed as before.
        if (shown_) {
            StampInto(*shown_, currentFile_);
        }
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

void MainWindowCommands::ShowWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        view_.ShowWarning(DisplayText(warning));
    }
}

}  // namespace valdrake::app
