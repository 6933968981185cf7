#pragma once

// The gradient title bar: the real title bar, painted over by the window.

#include <string>

#include "FormLook.h"

#include <commctrl.h>

namespace valdrake::win32 {

// Paints the gradient title bar over the one the system draws: the window icon, the
// caption in bold, and bands from the start colour to the active-caption colour (while
// the window is inactive, from the inactive-caption colour to its gradient end). The
// system keeps moving the window, the close box, the system menu and Alt+F4.
class GradientCaption {
  public:
    GradientCaption(COLORREF startColour, int steps) : startColour_(startColour), steps_(steps) {}
    ~GradientCaption();
    GradientCaption(const GradientCaption&) = delete;
    GradientCaption& operator=(const GradientCaption&) = delete;

    // Takes over the title bar of `window` (the system's own painting of it is turned off
    // where the desktop composes frames itself).
    void Attach(HWND window, std::wstring caption);
    void SetDpi(UINT dpi);
    void SetIcon(HICON icon) { icon_ = icon; }
    // The tip shown while the mouse rests on the title bar (the open state's full path);
    // empty for none.
    void SetTooltip(std::wstring text);

    // Handles the messages after which the title bar is painted; returns true when it
    // handled `message` (with `result`), false when the window should handle it.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  private:
    void Paint();
    // The title bar's tip follows the mouse over the non-client area: shown once the
    // mouse rests on the bar, hidden when it leaves the bar or presses on it.
    void TrackMouse(WPARAM hitTest);
    void ShowTooltip();
    void HideTooltip();
    TTTOOLINFOW CaptionTool();

    COLORREF startColour_;
    int steps_;
    HWND window_ = nullptr;
    std::wstring caption_;
    HICON icon_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = kDesignDpi;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    bool tracking_ = false;
    bool tooltipShown_ = false;
    bool active_ = false;
};

}  // namespace valdrake::win32
