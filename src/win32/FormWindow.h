#pragma once

// What every window of the program (the main window, the About box, the dialog of kept
// versions) has alike: a window of its own class built from its form (app/WindowForms.h),
// the object its messages are for, a failure that must not unwind into the system, the
// painted title bar, the form's font, the button face and the program's small icon at the
// window's resolution, and a move to another monitor's resolution. Each window adds its
// controls, their layout and its own answers to messages.

#include <string>
#include <string_view>

#include "FailureText.h"
#include "FormLook.h"
#include "Platform.h"
#include "WindowForms.h"
#include "controls/GradientCaption.h"

namespace valdrake::win32 {

// The program's one way of telling a failure: its message box with the error icon, over
// `owner`.
void ShowFailure(HWND owner, const std::string& text);

// The window procedure of every FormWindow. The object, given as CreateWindowExW's last
// argument, is kept in the window's user data and learns its window at WM_NCCREATE; from
// then on it answers every message. No exception may unwind through the system's code that
// called us: a failure is shown over the window and the message counts as handled.
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class FormWindow {
  public:
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    HWND handle() const { return window_; }

  protected:
    // A window of the class `className` (the window description's name of the form), with
    // the frame `style` and `exStyle`, built from `form`.
    FormWindow(const app::Form& form, const wchar_t* className, DWORD style, DWORD exStyle = 0);
    // Frees the font, the brush and the icon. A window that destroys its window does so in
    // its own destructor, while its messages still reach the whole object.
    virtual ~FormWindow();

    // Registers the window's class: FormWindowProc, the arrow pointer, the button face
    // behind the controls and, where given, the program's icons. False when it cannot be
    // registered, as when an earlier window of the class registered it.
    bool RegisterWindowClass(HICON bigIcon = nullptr, HICON smallIcon = nullptr) const;
    // Creates the window, hidden and of no size until laid out, at `x`, `y`, owned by
    // `owner`, with the form's caption on its painted title bar; makes the button face's
    // brush. Null when the window cannot be created.
    HWND CreateFormWindow(HWND owner, int x = 0, int y = 0);

    // Lays the window out at `dpi`: the form's font and the title bar at that resolution,
    // then the window's controls (PlaceControls), then the window's size, which holds the
    // form's client area.
    void Layout(UINT dpi);

    // The window's own answer to `message`: DefWindowProcW's for what it leaves. The title
    // bar's messages and WM_DPICHANGED are answered before it.
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Places and sizes the window's controls at `dpi`, in `font_` (already made at `dpi`).
    virtual void PlaceControls(UINT dpi) = 0;

    // Makes the program's icon at the small icon's size at `dpi` the window's and its title
    // bar's, in place of the one before.
    void UseSmallIcon(UINT dpi);
    // Moves `control` to the place of the form's control `name`, at `dpi`.
    void Place(HWND control, std::string_view name, UINT dpi) const;

    const app::Form& form_;
    HWND window_ = nullptr;
    GradientCaption RxGradientCaption1_;
    UINT dpi_ = kDesignDpi;
    HFONT font_ = nullptr;
    // The button face, behind the controls that ask for their colours.
    HBRUSH face_ = nullptr;
    HICON smallIcon_ = nullptr;

  private:
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    const wchar_t* className_;
    DWORD style_;
    DWORD exStyle_;
};

// `rect` (client pixels at 96 DPI) at `dpi`.
inline RECT ScaledRect(const app::Rect& rect, UINT dpi) {
    return {Scale(rect.left, dpi), Scale(rect.top, dpi), Scale(rect.left + rect.width, dpi),
            Scale(rect.top + rect.height, dpi)};
}

// The program's icon, `side` pixels square; null when the program holds none.
HICON LoadProgramIcon(int side);

// A control of the form `parent`, shown; its layout places and sizes it.
HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                 DWORD exStyle = 0);

}  // namespace valdrake::win32
