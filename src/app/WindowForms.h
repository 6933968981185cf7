#pragma once

// The form of the windows, the main window, the About box and the dialog of kept versions:
// each control's kind, name, place at 96 DPI, text, start state and tab stop, the main
// window's keyboard shortcuts and the colours and fonts of their look. The Windows window is built
// from it; the Qt window's Designer files are checked against it by a test, so that neither can
// drift.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace valdrake::app {

struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct FontSpec {
    std::string_view family;
    int points;
    bool bold = false;
};

// Client pixels at 96 DPI.
struct Rect {
    int left;
    int top;
    int width;
    int height;
};

enum class ControlKind {
    Label,       // plain static text, greyed while disabled
    SpinField,   // TFlatSpinEditInteger: an integer field from 0 to its maximum
    FlatButton,  // TFlatButton
    Button,      // a plain push button
    Picture,     // the program's icon
    LinkLabel,   // TWebLabel: its text and address are the About box's (AboutText)
    List,        // a list of lines, one of them chosen
};

struct FormControl {
    std::string_view name;  // as the window description names it ("cmdSave")
    ControlKind kind;
    Rect rect;
    std::string_view text;  // as designed; empty for none
    bool enabledAtStart;
    int tabOrder;  // -1: no tab stop
    int maximum;   // spin fields: the range is 0 to this
};

struct Form {
    std::string_view caption;  // the title bar's text
    int clientWidth;
    int clientHeight;
    FontSpec font;
    Colour gradientStart;  // the title bar's bands run from it to the caption colour
    int gradientSteps;
    std::span<const FormControl> controls;  // in the window description's order
};

const Form& MainWindowForm();
const Form& AboutBoxForm();
// The dialog of "Restore an earlier version…". Its list shows ten lines whole in Tahoma
// 8 pt; where a larger face needs more room, each window gives it its own way.
const Form& RestoreVersionForm();

// The control `name` of `form`; throws std::out_of_range when it has none.
const FormControl& ControlNamed(const Form& form, std::string_view name);

// The title bars' text.
inline constexpr FontSpec kCaptionFont{"Tahoma", 8, true};
// Flat buttons: the face while focused or held down, and the frame (highlight and shadow
// alike).
inline constexpr Colour kFlatButtonFocused{143, 183, 207};
inline constexpr Colour kFlatButtonFrame{160, 150, 131};
// The About box's link: blue, navy under the mouse, red while held down.
inline constexpr FontSpec kLinkFont{"MS Sans Serif", 8};
inline constexpr Colour kLinkNormal{0, 0, 255};
inline constexpr Colour kLinkHover{0, 0, 128};
inline constexpr Colour kLinkPressed{255, 0, 0};

// The main window's commands that a key reaches.
enum class KeyCommand { Load, Save, About, UndoSave, AttachLive };

// A key with Ctrl and no other modifier (`control`), or alone. Ctrl with Alt is AltGr,
// which types letters on many layouts, and Ctrl with Shift is another key: neither is a
// shortcut.
struct Shortcut {
    KeyCommand command;
    bool control;
    char letter;      // 'A' to 'Z'; 0 for a function key
    int functionKey;  // 1 to 12 when `letter` is 0
};

std::span<const Shortcut> MainWindowShortcuts();
// The shortcut of `command`, if it has one.
std::optional<Shortcut> ShortcutOf(KeyCommand command);
// "Ctrl+O", "F1": as a menu shows it, and as Qt reads a key sequence (its portable text).
std::string ShortcutText(const Shortcut& shortcut);

// The context menu's commands, in both windows.
inline constexpr const char* kUndoSaveCaption = "Undo Save";
inline constexpr const char* kRestoreVersionCaption = "Restore an earlier version\u2026";
inline constexpr const char* kAttachLiveCaption = "Attach to running RetroArch";

}  // namespace valdrake::app
