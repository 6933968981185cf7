#pragma once

// What the main window's commands say, shared by every face of the editor (the two
// windows through MainWindowCommands, and the page in a browser): the questions they ask,
// the messages after a command, and the line of each kept version in the Restore dialog.

#include <optional>
#include <string>

#include "PlayerValues.h"

namespace valdrake::app {

// What Save is asked before it writes over a state the emulator changed since it loaded.
inline constexpr const char* kChangedOnDiskQuestion =
    "The file changed on disk since it was loaded. Save your values over it?";
// What Undo and Restore ask before they put an earlier version over such a state.
inline constexpr const char* kRestoreOverChangesQuestion =
    "The file changed on disk since it was loaded. Put the earlier version back over it?";
// What Undo and Restore ask before they put an earlier version over a state that can no
// longer be read (another game's bytes, a header no emulator writes): "NAME cannot be read
// as it is now: REASON" and this.
inline constexpr const char* kRestoreOverUnreadableQuestion =
    "Put the earlier version back over it?";
// What a Load of a damaged state whose versions are kept asks after saying why it failed.
inline constexpr const char* kChooseVersionAfterFailureQuestion =
    "Earlier versions of it are kept. Choose one to put back?";

// The messages after each player's Recharge.
inline constexpr const char* kPlayer1Recharged = "Player ones health has been restored.";
inline constexpr const char* kPlayer2Recharged = "Player twos health has been restored.";

// "No copy of NAME could be kept (REASON). Save anyway?"; `fileName` may be a path.
std::string NoCopyQuestion(const std::string& fileName, const std::string& reason);

// "No earlier version of NAME is kept."; `fileName` may be a path.
std::string NoVersionKeptText(const std::string& fileName);

// A kept version's four values as its line in the Restore dialog shows them, after the
// time it was kept: "Player 1: score 1234, lives 3   Player 2: score 500, lives 2", or
// "values unreadable".
std::string VersionValuesText(const std::optional<PlayerValues>& values);

}  // namespace valdrake::app
