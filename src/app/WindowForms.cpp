/*
 * Holds the layout of three windows and the main window's shortcuts as compile-time tables, and
 * hands them out by reference, span or copy. Each form refers to its own control array, so both
 * live for the whole program and references or pointers to controls stay valid. ControlNamed
 * searches whichever form it is given, while ShortcutOf and MainWindowShortcuts read the one
 * shortcut table.
 */
#include "WindowForms.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "PlayerValues.h"
#include "Version.h"

namespace valdrake::app {

namespace {

using enum ControlKind;

constexpr FontSpec kFormFont{"Tahoma", 8};

// The array order is the form's order, not the Tab order. By the tab numbers, Tab starts at
// cmdSave (0), reaches both recharge buttons at 4 and 5, and only then txtPlayer1Score (6). Only
// Load, Close and About start enabled.
constexpr std::array kMainWindowControls = {
    FormControl{"lblPlayer1Score", Label, {8, 8, 73, 13}, "Player 1 Score:", false, -1, 0},
    FormControl{"lblPlayer1Lives", Label, {8, 32, 70, 13}, "Player 1 Lives:", false, -1, 0},
    FormControl{"lblPlayer2Score", Label, {8, 56, 73, 13}, "Player 2 Score:", false, -1, 0},
    FormControl{"lblPlayer2Lives", Label, {8, 80, 70, 13}, "Player 2 Lives:", false, -1, 0},
    FormControl{"txtPlayer1Score", SpinField, {88, 8, 100, 20}, "", false, 6, kMaxScore},
    FormControl{"txtPlayer1Lives", SpinField, {88, 32, 100, 20}, "", false, 7, kMaxLives},
    FormControl{"txtPlayer2Score", SpinField, {88, 56, 100, 20}, "", false, 8, kMaxScore},
    FormControl{"txtPlayer2Lives", SpinField, {88, 80, 100, 20}, "", false, 9, kMaxLives},
    FormControl{"cmdSave", FlatButton, {312, 8, 105, 25}, "Save", false, 0, 0},
    FormControl{"cmdLoad", FlatButton, {312, 40, 105, 25}, "Load", true, 1, 0},
    FormControl{"cmdClose", FlatButton, {312, 72, 105, 25}, "Close", true, 2, 0},
    FormControl{"cmdAbout", FlatButton, {312, 104, 105, 25}, "About", true, 3, 0},
    FormControl{"cmdRestorePlayer1",
                FlatButton,
                {8, 104, 129, 25},
                "Recharge Player 1 Health",
                false,
                4,
                0},
    FormControl{"cmdRestorePlayer2",
                FlatButton,
                {152, 104, 129, 25},
                "Recharge Player 2 Health",
                false,
                5,
                0},
};

// Button1 is the one tab stop here; the link label has -1, so Tab passes it by.
constexpr std::array kAboutBoxControls = {
    FormControl{"Image1", Picture, {88, 8, 32, 32}, "", true, -1, 0},
    // Replaced at creation by the program's title; the label grows with it.
    FormControl{"lblName", Label, {8, 56, 37, 13}, "lblName", true, -1, 0},
    // The credits as designed; the line naming the emulators follows (AboutText).
    FormControl{"Label1",
                Label,
                {8, 80, 190, 65},
                "Created by: Orvel.\n\nThis is a save state editor for Windows.",
                true,
                -1,
                0},
    FormControl{"WebLabel1", LinkLabel, {8, 160, 184, 26}, "", true, -1, 0},
    FormControl{"Button1", Button, {32, 192, 153, 33}, "OK", true, 0, 0},
};

// The edges line up on an 8 pixel margin in the 480 by 200 client area: the list ends at 8 + 464 =
// 472, as does cmdCancel at 397 + 75. Moving or widening one control means adjusting the others.
constexpr std::array kRestoreVersionControls = {
    FormControl{"lblVersions",
                Label,
                {8, 8, 464, 13},
                "Versions kept of this state, newest first:",
                true,
                -1,
                0},
    FormControl{"lstVersions", List, {8, 26, 464, 134}, "", true, 0, 0},
    FormControl{"cmdRestore", Button, {314, 167, 75, 25}, "Restore", true, 1, 0},
    FormControl{"cmdCancel", Button, {397, 167, 75, 25}, "Cancel", true, 2, 0},
};

// The last member is a span over the array, not a copy, so the array must be declared first and
// have static storage.
constexpr Form kMainWindow{kProgramTitle,      420, 138, kFormFont, {0, 255, 0}, 128,
                           kMainWindowControls};
constexpr Form kAboutBox{"About", 208, 235, kFormFont, {255, 0, 0}, 128, kAboutBoxControls};
constexpr Form kRestoreVersion{"Restore an earlier version", 480, 200, kFormFont, {255, 0, 0}, 128,
                               kRestoreVersionControls};

// Each entry sets either a letter or a function key and leaves the other 0, which ShortcutText
// relies on.
constexpr std::array kShortcuts = {
    Shortcut{KeyCommand::Load, true, 'O', 0},       Shortcut{KeyCommand::Save, true, 'S', 0},
    Shortcut{KeyCommand::About, false, 0, 1},       Shortcut{KeyCommand::UndoSave, true, 'Z', 0},
    Shortcut{KeyCommand::AttachLive, true, 'L', 0},
};

}  // namespace

const Form& MainWindowForm() {
    return kMainWindow;
}

const Form& AboutBoxForm() {
    return kAboutBox;
}

const Form& RestoreVersionForm() {
    return kRestoreVersion;
}

// The match is exact and case-sensitive, and the first hit wins. The result refers into the form's
// own array.
const FormControl& ControlNamed(const Form& form, std::string_view name) {
    // std::find_if, not std::ranges::find: the browser build's C++ library lacks the latter.
    const auto found = std::find_if(form.controls.begin(), form.controls.end(),
                                    [name](const FormControl& c) { return c.name == name; });
    if (found == form.controls.end()) {
        throw std::out_of_range("The form has no control " + std::string(name));
    }
    return *found;
}

std::span<const Shortcut> MainWindowShortcuts() {
    return kShortcuts;
}

std::optional<Shortcut> ShortcutOf(KeyCommand command) {
    const auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(),
                                    [command](const Shortcut& s) { return s.command == command; });
    // A KeyCommand with no entry in the table ends up here rather than failing to compile.
    if (found == kShortcuts.end()) {
        return std::nullopt;
    }
    return *found;
}

std::string ShortcutText(const Shortcut& shortcut) {
    std::string text = shortcut.control ? "Ctrl+" : "";
    // The letter is tested first, so a function key shows only when it is 0: Load gives "Ctrl+O",
    // About "F1".
    if (shortcut.letter != 0) {
        text += shortcut.letter;
    } else {
        // Without to_string, "F" + 1 would advance the literal's pointer instead of appending a
        // digit.
        text += "F" + std::to_string(shortcut.functionKey);
    }
    return text;
}

}  // namespace valdrake::app
