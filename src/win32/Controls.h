#pragma once

// The window's own kinds of control on top of the Win32 ones: the flat push button (an
// owner-drawn button), the integer spin field (an edit with an up-down control), the
// gradient title bar (the real title bar, painted over by the window) and the web link
// label (a static control that opens its address).

#include <string>

#include "Platform.h"
#include "SpinFieldText.h"

#include <commctrl.h>

namespace valdrake::win32 {

// Flat push buttons: a 1-pixel frame in the shadow colour, the focused colour as the
// face while focused or held down, greyed text while disabled. While the mouse is over
// one its frame is raised, while it is held down sunken.
struct FlatButtonColours {
    COLORREF focused = RGB(143, 183, 207);
    COLORREF frame = RGB(160, 150, 131);
};
// Makes an owner-drawn button follow the mouse for the raised frame.
void TrackFlatButtonHover(HWND button);
void DrawFlatButton(const DRAWITEMSTRUCT& item, const FlatButtonColours& colours);

// An edit box with an up-down control beside it, holding an integer of a range. Only
// digits, signs and the decimal separator can be typed or pasted; leaving the field
// brings a number out of range to the nearest bound. The arrows, Up and Down and each
// notch of the mouse wheel step by 1, with Ctrl held or not; PageUp and PageDown nothing.
class SpinField {
  public:
    SpinField(app::FieldRange range) : range_(range) {}
    SpinField(const SpinField&) = delete;
    SpinField& operator=(const SpinField&) = delete;

    // Creates the edit (with `id`) and then the up-down control, disabled or not.
    void Create(HWND parent, int id, bool enabled);
    // Places both in `rect` (client pixels of the parent): the arrows take its right end.
    void Place(RECT rect, UINT dpi);
    void SetFont(HFONT font);
    void Enable(bool enabled);

    int Value() const;
    void SetValue(int value);
    std::string Text() const;

    HWND edit() const { return edit_; }
    HWND arrows() const { return arrows_; }

    // Ctrl+Z: takes back what was typed since the field last took a value. False when
    // there is nothing to take back (the key is then the window's).
    bool UndoTyping();

    // The parent forwards the up-down control's UDN_DELTAPOS here.
    LRESULT OnDeltaPos(const NMUPDOWN& change);
    // The parent forwards the edit's EN_CHANGE here.
    void OnTextChanged();

  private:
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self);
    static LRESULT CALLBACK ArrowsProc(HWND arrows, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self);
    void SetText(const std::string& text);
    void ClampText();
    // Up (`up`) or down by 1, within the range.
    void Step(bool up);
    void Wheel(int delta);

    app::FieldRange range_;
    HWND edit_ = nullptr;
    HWND arrows_ = nullptr;
    int wheelDelta_ = 0;  // turned since the last notch
};

// Paints the gradient title bar over the one the system draws: the window icon, the
// caption in bold, and bands from the start colour to the active-caption colour (while
// the window is inactive, from the inactive-caption colour to its gradient end). The
// system keeps moving the window, the close box, the system menu and Alt+F4.
class GradientCaption {
  public:
    GradientCaption(COLORREF startColour, int steps = 128)
        : startColour_(startColour), steps_(steps) {}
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

// A label showing a web address's text: blue, navy while the mouse is over it, red while
// the left button is held on it; releasing the button over it opens the address with the
// shell's "open". If that cannot be started, nothing is shown.
class WebLabel {
  public:
    WebLabel() = default;
    WebLabel(const WebLabel&) = delete;
    WebLabel& operator=(const WebLabel&) = delete;

    void Create(HWND parent, int id, const std::wstring& text, const std::wstring& tooltip,
                std::string address);
    HWND handle() const { return label_; }
    // The colour of the text now; the parent sets it in WM_CTLCOLORSTATIC.
    COLORREF Colour() const;

  private:
    static LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self);
    void Open() const;

    HWND label_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    std::string address_;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace valdrake::win32
