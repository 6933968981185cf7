/*
 * Holds the main window's screen-reader texts in one compile-time table and lends it out as a
 * read-only view, so that nothing is built or copied at run time.
 */
#include "AccessibleText.h"

#include <array>

namespace valdrake::app {

namespace {

// The fields' names are their labels without the colon; a button's text is its name.
constexpr std::array kMainWindow = {
    AccessibleText{"txtPlayer1Score", "Player 1 Score", "Player 1's score, 0 to 9999"},
    AccessibleText{"txtPlayer1Lives", "Player 1 Lives", "Player 1's lives, 0 to 99"},
    AccessibleText{"txtPlayer2Score", "Player 2 Score", "Player 2's score, 0 to 9999"},
    AccessibleText{"txtPlayer2Lives", "Player 2 Lives", "Player 2's lives, 0 to 99"},
    AccessibleText{"cmdSave", "", "Writes the four values into the save state"},
    AccessibleText{"cmdLoad", "", "Opens a save state and shows its values"},
    AccessibleText{"cmdClose", "", "Closes the program"},
    AccessibleText{"cmdAbout", "", "Shows who made the program"},
    AccessibleText{"cmdRestorePlayer1", "", "Refills Player 1's health in the save state"},
    AccessibleText{"cmdRestorePlayer2", "", "Refills Player 2's health in the save state"},
};

}  // namespace

// The span stays valid for the whole run: the table has static storage and its views point at
// string literals, so callers may keep either without copying.
std::span<const AccessibleText> MainWindowAccessibleTexts() {
    return kMainWindow;
}

}  // namespace valdrake::app
