#include "MainWindowCommands.h"

#include <chrono>
#include <filesystem>

#include "FailureText.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace valdrake::app {

namespace {

constexpr const char* kTitle = "Valdrake Hacker";

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
    Snapshot snapshot;
    // All four values are read first: a file that fails to read yields no snapshot.
    snapshot.values = ReadPlayerValues(fileName);
    std::error_code error;
    const std::filesystem::path path = std::filesystem::u8path(fileName);
    snapshot.size = std::filesystem::file_size(path, error);
    snapshot.modified = std::filesystem::last_write_time(path, error).time_since_epoch().count();
#ifndef _WIN32
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0) {
        snapshot.identity = static_cast<std::uint64_t>(info.st_ino) ^
                            (static_cast<std::uint64_t>(info.st_dev) << 32);
    }
#endif
    return snapshot;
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
    view_.ShowTarget(BaseName(fileName) + " \u2014 " + kTitle, fileName);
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
        view_.ShowTarget("Live: " + reading.status.content + " \u2014 " + kTitle,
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
        const PlayerValues values = view_.ReadValues();
        const auto warnings = WritePlayerValues(currentFile_, PlayerValueEdits::All(values));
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
        // A refill writes no field: it goes ahead whatever changed on disk, and values
        // nobody edited are brought up to date first.
        if (!Edited()) {
            if (const auto now = ChangedOnDisk()) {
                ShowSnapshot(*now);
            }
        }
        const auto warnings = RechargeHealth(currentFile_, player);
        if (shown_) {
            shown_ = SnapshotOf(currentFile_);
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
