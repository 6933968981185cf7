#pragma once

// The main window's commands, free of any window toolkit: Load, Save, the two health
// refills, About and Close, the file they act on and what they enable. A front end
// creates one for its window and calls the handler of each button.
//
// Beyond the buttons: a file given on the command line or dropped on the window opens as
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

#include "ExclusiveFile.h"
#include "MainWindowView.h"
#include "RetroArchLive.h"

namespace valdrake::app {

// What Save is asked before it writes over a state the emulator changed since it loaded.
inline constexpr const char* kChangedOnDiskQuestion =
    "The file changed on disk since it was loaded. Save your values over it?";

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

    // Opens `path` as a Load of it would (the command line, a file dropped on the window).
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
    static Snapshot SnapshotOf(const std::string& fileName);
    // Takes the file's size, time and identity, as its lock sees them, into `snapshot`,
    // keeping its values.
    static void StampInto(Snapshot& snapshot, const std::string& fileName) noexcept;

    // Runs one command; any failure stops it and is shown as an error. Nothing of a
    // failure reaches the toolkit's own code.
    template <typename Command>
    void Run(Command&& command);
    void Open(const std::string& fileName);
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

    MainWindowView& view_;
    std::string currentFile_;
    std::optional<Snapshot> shown_;
    PlayerValues shownValues_;
    std::unique_ptr<RetroArchClient> live_;
    bool editingEnabled_ = false;
};

}  // namespace valdrake::app
