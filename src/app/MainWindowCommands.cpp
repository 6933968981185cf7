#include "MainWindowCommands.h"

#include <chrono>

#include "ExclusiveFile.h"
#include "FailureText.h"
#include "StateError.h"
#include "StateFile.h"
#include "Version.h"

namespace valdrake::app {

std::string VersionChoiceText(const KeptVersion& version) {
    if (!version.unreadable.empty()) {
        // Listed for what it is, so that the one above it is not taken for the newest.
        return "Version " + std::to_string(version.number) +
               " cannot be read: " + version.unreadable;
    }
    return LocalTimeText(version.keptAt) + "   " + VersionValuesText(version.facts.values);
}

namespace {

// Whether a failure to read a state says that its content is damaged (as opposed to a file
// that cannot be opened right now): the kind of failure a kept version puts right.
bool IsDamagedState(const std::exception& error) {
    const auto* stateError = dynamic_cast<const StateError*>(&error);
    if (stateError == nullptr) {
        return false;
    }
    switch (stateError->kind()) {
        case StateErrorKind::ReadFailed:
        case StateErrorKind::InvalidInteger:
        case StateErrorKind::NotASaveState:
            return true;
        default:
            return false;
    }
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
    // The values and the stamp come from one open, under its lock. All four values are
    // read first: a file that fails to read yields no snapshot.
    const StateReading reading = ReadState(fileName);
    ShowWarnings(reading.notices);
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

bool MainWindowCommands::Open(const std::string& fileName) {
    // All four values are read before anything is shown, so a file that fails to load
    // leaves the window as it was, including the file Save writes to.
    std::optional<Snapshot> read;
    try {
        read = SnapshotOf(fileName);
    } catch (const std::exception& error) {
        if (!OfferVersionsAfterFailure(fileName, error)) {
            throw;
        }
        return false;
    }
    const Snapshot& snapshot = *read;
    live_.reset();
    if (fileName != currentFile_) {
        undoVersion_ = 0;
    }
    currentFile_ = fileName;
    ShowSnapshot(snapshot);
    view_.ShowTarget(BaseName(fileName) + " \u2014 " + kProgramTitle, fileName);
    EnableEditing();
    return true;
}

void MainWindowCommands::AttachLive(const LiveEndpoint& endpoint) {
    Run([&] {
        auto client = std::make_unique<RetroArchClient>(endpoint);
        const LiveReading reading = ReadLivePlayerValues(*client);
        live_ = std::move(client);
        currentFile_.clear();
        undoVersion_ = 0;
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
        const PlayerValueEdits edits = EditedFields();
        WriteOpenState([&](const WriteOptions& options) {
            return WritePlayerValuesKeepingUnedited(currentFile_, edits, options);
        });
    });
}

void MainWindowCommands::cmdRestorePlayer1Click() {
    RechargePlayer(Player::One, kPlayer1Recharged);
}

void MainWindowCommands::cmdRestorePlayer2Click() {
    RechargePlayer(Player::Two, kPlayer2Recharged);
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
        WriteOpenState(
            [&](const WriteOptions& options) {
                return RechargeHealth(currentFile_, player, options);
            },
            confirmation);
    });
}

template <typename Write>
std::optional<std::uint64_t> MainWindowCommands::WriteWithVersion(const std::string& fileName,
                                                                  Write&& write) {
    std::uint64_t kept = 0;
    WriteOptions options;
    options.keptVersion = &kept;
    try {
        write(options);
    } catch (const StateError& error) {
        if (error.kind() != StateErrorKind::VersionNotKept) {
            throw;
        }
        // Nothing was written. The user may still want the write without the copy.
        if (!view_.AskYesNo(NoCopyQuestion(fileName, error.reason()))) {
            return std::nullopt;
        }
        options.keepVersion = false;
        kept = 0;
        write(options);
    }
    return kept;
}

template <typename Write>
void MainWindowCommands::WriteOpenState(Write&& write, const char* confirmation) {
    std::vector<std::string> warnings;
    const std::optional<std::uint64_t> kept = WriteWithVersion(
        currentFile_, [&](const WriteOptions& options) { warnings = write(options); });
    if (!kept) {
        return;
    }
    undoVersion_ = *kept;
    if (confirmation == nullptr) {
        ShowSnapshot(SnapshotOf(currentFile_));
    } else {
        // The write is done and is reported as such. Its own change to the file (its
        // time, and for a rewritten state its identity) is taken into what was shown,
        // without reading the values again: a value another program changed meanwhile
        // still differs from the shown one and is noticed as before.
        if (shown_) {
            StampInto(*shown_, currentFile_);
        }
        view_.ShowMessage(confirmation);
    }
    ShowWarnings(warnings);
}

void MainWindowCommands::RestoreKeptVersion(std::uint64_t number) {
    // Another program (the emulator) may have saved over the state since it was shown:
    // putting the earlier version back drops that, so the user decides. Either way its
    // content is kept as a version first. A state that cannot be read any more (the
    // emulator wrote another game's bytes into the slot) is what the versions are for:
    // the user is told why it cannot be read and decides the same way.
    bool changed = false;
    try {
        changed = ChangedOnDisk().has_value();
    } catch (const std::exception& error) {
        if (!IsDamagedState(error)) {
            throw;
        }
        if (!view_.AskYesNo(BaseName(currentFile_) + " cannot be read as it is now: " +
                            FailureText(error) + "\n\n" + kRestoreOverUnreadableQuestion)) {
            return;
        }
    }
    if (changed && !view_.AskYesNo(kRestoreOverChangesQuestion)) {
        return;
    }
    WriteOpenState([&](const WriteOptions& options) {
        return RestoreVersion(currentFile_, number, options).warnings;
    });
}

void MainWindowCommands::cmdUndoSaveClick() {
    Run([this] {
        if (canUndoSave()) {
            RestoreKeptVersion(undoVersion_);
        }
    });
}

void MainWindowCommands::cmdRestoreVersionClick() {
    Run([this] {
        if (!canRestoreVersion()) {
            return;
        }
        const std::vector<KeptVersion> versions = StateHistory(currentFile_);
        if (versions.empty()) {
            view_.ShowMessage(NoVersionKeptText(currentFile_));
            return;
        }
        if (const std::optional<std::uint64_t> number = ChooseFrom(versions)) {
            RestoreKeptVersion(*number);
        }
    });
}

std::optional<std::uint64_t> MainWindowCommands::ChooseFrom(
    const std::vector<KeptVersion>& versions) {
    std::vector<std::string> lines;
    for (const KeptVersion& version : versions) {
        lines.push_back(VersionChoiceText(version));
    }
    const std::optional<std::size_t> chosen = view_.ChooseVersion(lines);
    if (!chosen || *chosen >= versions.size()) {
        return std::nullopt;
    }
    return versions[*chosen].number;
}

bool MainWindowCommands::OfferVersionsAfterFailure(const std::string& fileName,
                                                   const std::exception& error) {
    if (!IsDamagedState(error)) {
        return false;
    }
    // Where the versions cannot be listed, the Load's own failure is what the user sees.
    std::vector<KeptVersion> versions;
    try {
        versions = StateHistory(fileName);
    } catch (const std::exception&) {
        return false;
    }
    if (versions.empty()) {
        return false;
    }
    // The user has read why the state cannot be read and asked for a version: choosing
    // one is their word to put it back over the damaged state.
    if (!view_.AskAfterFailure(FailureText(error) + "\n\n" + kChooseVersionAfterFailureQuestion)) {
        return true;
    }
    const std::optional<std::uint64_t> number = ChooseFrom(versions);
    if (!number) {
        return true;
    }
    RestoreResult result;
    const std::optional<std::uint64_t> kept = WriteWithVersion(
        fileName,
        [&](const WriteOptions& options) { result = RestoreVersion(fileName, *number, options); });
    if (!kept) {
        return true;
    }
    // The restored state opens as a Load of it would, and its Undo puts back the bytes
    // the restore replaced. Should it fail to open, the Undo of the file that stays open
    // is left as it was.
    if (Open(fileName)) {
        undoVersion_ = *kept;
    }
    ShowWarnings(result.warnings);
    return true;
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
