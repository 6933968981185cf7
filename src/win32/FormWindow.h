#pragma once

// What every window of the program (the main window, the About box, the dialog of kept
// versions) does alike with its messages: which object a message is for, a failure that
// must not unwind into the system, and a move to another monitor's resolution; and how the
// controls of a form (app/WindowForms.h) are ordered and placed.

#include <exception>
#include <string>

#include "FailureText.h"
#include "Platform.h"
#include "WindowForms.h"

namespace valdrake::win32 {

// The program's one way of telling a failure: its message box with the error icon, over
// `owner`.
void ShowFailure(HWND owner, const std::string& text);

// The window procedure of the windows that belong to an object of `Form`. The object,
// given as CreateWindowExW's last argument, is kept in the window's user data and learns
// its window (`window_`) at WM_NCCREATE; from then on its `Handle` answers every message.
// No exception may unwind through the system's code that called us: a failure is shown
// over the window and the message counts as handled.
template <typename Form>
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created =
            static_cast<Form*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->window_ = window;
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return form->Handle(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowFailure(window, app::FailureText(error));
    } catch (...) {
        ShowFailure(window, app::DisplayText(app::kUnexpectedFailure));
    }
    return 0;
}

// Registers the window class `name` for the windows of `Form`: its window procedure, the
// arrow pointer, the button face behind the controls and, where given, the program's
// icons. False when it cannot be registered, as when an earlier window registered it.
template <typename Form>
bool RegisterFormClass(const wchar_t* name, HICON bigIcon = nullptr, HICON smallIcon = nullptr) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormWindowProc<Form>;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = bigIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0;
}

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

// WM_DPICHANGED, once the window is laid out at the new resolution: it goes where the
// system suggests, keeping the size its layout gave it.
inline LRESULT MoveAsSuggested(HWND window, LPARAM suggested) {
    const auto* place = reinterpret_cast<const RECT*>(suggested);
    SetWindowPos(window, nullptr, place->left, place->top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

}  // namespace valdrake::win32
