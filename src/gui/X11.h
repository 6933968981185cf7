#pragma once

// What the windows ask of an X11 window system directly, where Qt offers no way: where a
// window really is, and a move by the keyboard. Elsewhere (Wayland, off screen, a build
// without libxcb) each answers that it cannot, and the caller falls back on Qt.

#include <QPoint>
#include <optional>

class QWidget;

namespace valdrake::gui {

// Where the window's inside is on the desktop, asked of the X server itself: Qt's own
// idea can lag behind a window manager that reparents windows (it may still say 0,0).
// Nothing when the window is not shown on X11.
std::optional<QPoint> X11InsidePosition(const QWidget* window);

// Asks an X window manager for a move by the keyboard (_NET_WM_MOVERESIZE_MOVE_KEYBOARD):
// the arrow keys move the window, the pointer drags it, Return or a click leave it there
// and Escape puts it back, as the system menu's Move does on Windows. Qt's own
// startSystemMove asks for a move by the pointer only. False where the window manager
// offers no such move.
bool X11StartKeyboardMove(QWidget* window);

}  // namespace valdrake::gui
