#pragma once

// The main window's commands, free of any window toolkit: Load, Save, a Recharge of each
// player's health, About and Close on the buttons, and Undo Save and Restore an earlier
// version in the context menu; the file they act on and what they enable. A front end
// creates one for its window and calls the handler of each command.
//
// Beyond these: a file given on the command line or dropped on the window opens as
// a Load would; the window's title names what is open; the emulator saving over the open
// state while the window waits is noticed (the values are reloaded when nothing was
// edited, and Save asks before writing over newer values); and the window can edit the
// game running in RetroArch instead of a state.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandTexts.h"
#include "ExclusiveFile.h"
#include "MainWindowView.h"
#include "RetroArchLive.h"
#include "StateFile.h"

namespace valdrake::app {

// One line of the Restore dialog: when the version was kept and its four values.
std::string VersionChoiceText(const KeptVersion& version);

class MainWindowCommands {
  public:
    explicit MainWindowCommands(MainWindowView& view);
    ~MainWindowCommands();

    // Asks for a file; a file that loads becomes the current file, its values are shown
    // and editing is enabled. A file that fails to load changes nothing at all: the
    // values, what is enabled and the current file stay as they were.
    void cmdLoadClick();
    // Writes the four values into the current file (the edited fields' values; for the
    // others, what the file holds as it is written), then shows what the file now holds.
    void cmdSaveClick();
    // Refill the player's health in the current file, then say so. Whatever the values
    // on disk are, they neither stop the refill nor turn it into a failure.
    void cmdRestorePlayer1Click();
    void cmdRestorePlayer2Click();
    void cmdAboutClick();
    void cmdCloseClick();
    // Puts back what the open state held before this window's last write to it (a Save,
    // a refill or a restore), asking first when another program changed it since. The
    // undo is itself a write: it can be undone in turn.
    void cmdUndoSaveClick();
    // Lists the kept versions of the open state and restores the one the user chooses,
    // asking first as Undo does; the fields then show the restored values. A state that
    // can no longer be read is restored too, once the user has been told why and said
    // Yes: a damaged state is what the versions are for.
    void cmdRestoreVersionClick();

    // Whether Undo Save has something to put back: a write of this window to the state
    // that is open.
    bool canUndoSave() const { return editingEnabled_ && !live() && undoVersion_ != 0; }
    // Whether a state is open whose versions can be listed.
    bool canRestoreVersion() const { return editingEnabled_ && !live() && !currentFile_.empty(); }

    // Opens `path` as a Load of it would (the command line, a file dropped on the window).
    // A Load of a state that cannot be read, whose versions are kept, offers them: the
    // failure is shown with the question whether to choose one, and a restored state
    // then opens as a Load would.
    void OpenFile(const std::string& path);
    // The window became the active one again: if the state changed on disk and nothing
    // was edited since it loaded, the fields show its new values.
    void WindowActivated();
    // Edits the game running in RetroArch from now on, until the next Load.
    void AttachLive(const LiveEndpoint& endpoint = {});

    // The file Save and Recharge act on: the last one that loaded, empty before that
    // and while the running game is edited.
    const std::string& currentFile() const { return currentFile_; }
    // Whether Save and Recharge act on the game running in RetroArch.
    bool live() const { return live_ != nullptr; }
    // Whether a file has loaded, so that Save, Recharge and the fields are enabled.
    bool editingEnabled() const { return editingEnabled_; }

  private:
    // What a state looked like when its values were last shown.
    struct Snapshot {
        FileStamp stamp;  // as the lock saw the file
        PlayerValues values;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    // Reads the state; a save of it that was stopped part way is put right first, and the
    // user told so.
    Snapshot SnapshotOf(const std::string& fileName);
    // Takes the file's size, time and identity, as its lock sees them, into `snapshot`,
    // keeping its values.
    static void StampInto(Snapshot& snapshot, const std::string& fileName) noexcept;

    // Runs one command; any failure stops it and is shown as an error. Nothing of a
    // failure reaches the toolkit's own code.
    template <typename Command>
    void Run(Command&& command);
    // Opens `fileName` as a Load; false when it failed and its versions were offered
    // instead (see OfferVersionsAfterFailure).
    bool Open(const std::string& fileName);
    void RechargePlayer(Player player, const char* confirmation);
    // Shows `snapshot`'s values as those of the current file.
    void ShowSnapshot(const Snapshot& snapshot);
    // Whether the fields differ from what was shown last.
    bool Edited();
    // The fields whose values differ from what was shown last, with those values.
    PlayerValueEdits EditedFields();
    // The state as it is now, if it differs from what the window last showed.
    std::optional<Snapshot> ChangedOnDisk();
    void EnableEditing();
    void ShowWarnings(const std::vector<std::string>& warnings);
    // Runs `write` (which takes WriteOptions) on `fileName` keeping a version; where no
    // copy can be kept, asks whether to write without one. The version kept (0: none),
    // or nothing when the user said No and nothing was written.
    template <typename Write>
    std::optional<std::uint64_t> WriteWithVersion(const std::string& fileName, Write&& write);
    // A Save, a refill or a restore of the open state: runs `write` (which takes
    // WriteOptions and returns the write's warnings) through WriteWithVersion, remembers
    // the version kept for Undo Save, and shows the result: the values the state now
    // holds or, given a `confirmation`, that message without reading them again; then
    // the warnings. Nothing more when the user said No and nothing was written.
    template <typename Write>
    void WriteOpenState(Write&& write, const char* confirmation = nullptr);
    // Puts version `number` back over the open state (see cmdUndoSaveClick).
    void RestoreKeptVersion(std::uint64_t number);
    // Lets the user choose one of `versions` (of `fileName`, newest first); nothing when
    // they cancelled.
    std::optional<std::uint64_t> ChooseFrom(const std::vector<KeptVersion>& versions);
    // After `fileName` failed to open with `error`: offers its kept versions when the
    // failure is a damaged state, and restores and opens the one chosen. False when
    // nothing was offered (the failure is then for the caller to report).
    bool OfferVersionsAfterFailure(const std::string& fileName, const std::exception& error);

    MainWindowView& view_;
    std::string currentFile_;
    std::optional<Snapshot> shown_;
    PlayerValues shownValues_;
    std::unique_ptr<RetroArchClient> live_;
    bool editingEnabled_ = false;
    // The version holding the open state's content from before this window's last
    // write to it; 0 when there is none.
    std::uint64_t undoVersion_ = 0;
};

}  // namespace valdrake::app
