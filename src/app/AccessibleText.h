#pragma once

// What a screen reader says of each control of the main window: its name (read before
// the field's value, "Player 1 Score, 1234") and a description of what it holds or does.
// Shared by the window front ends so that both say the same.

#include <span>
#include <string_view>

namespace valdrake::app {

struct AccessibleText {
    std::string_view control;  // the control's name in the window ("txtPlayer1Score")
    std::string_view name;     // empty: the control's own text names it (buttons)
    std::string_view description;
};

// Every control of the main window that a screen reader reaches.
std::span<const AccessibleText> MainWindowAccessibleTexts();

// The list of the Restore dialog, where its label does not name it to a screen reader.
inline constexpr AccessibleText kVersionsListText{
    "lstVersions", "Versions",
    "The kept versions of the save state, newest first: when each was kept and its four "
    "values"};

}  // namespace valdrake::app
