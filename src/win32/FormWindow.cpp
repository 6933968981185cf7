/*
 * Turns a form description into a real window and routes the window's messages to the object
 * behind it. CreateWindowExW hands the object to FormWindowProc, which stores it with the window
 * and from then on passes messages to Dispatch. Dispatch offers each one to the title bar first,
 * answers a change of resolution itself and leaves the rest to the derived class's Handle. A
 * derived window creates its controls after CreateFormWindow and before Layout, because Layout
 * calls its PlaceControls. The font, brush and icon belong to the object, so the window has to be
 * gone before they are freed.
 */
#include "FormWindow.h"

#include <exception>

#include "Resources.h"
#include "Version.h"

namespace valdrake::win32 {

void ShowFailure(HWND owner, const std::string& text) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<FormWindow*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->window_ = window;
    }
    auto* form = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // stored yet.
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return form->Dispatch(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowFailure(window, app::FailureText(error));
    } catch (...) {
        ShowFailure(window, app::DisplayText(app::kUnexpectedFailure));
    }
    // Reached only after a failure. For most messages 0 means handled, but as the answer to
    // WM_NCCREATE it makes the creation fail.
    return 0;
}

FormWindow::FormWindow(const app::Form& form, const wchar_t* className, DWORD style, DWORD exStyle)
    : form_(form),
      RxGradientCaption1_(ColourRef(form.gradientStart), form.gradientSteps),
      className_(className),
      style_(style),
      exStyle_(exStyle) {}

FormWindow::~FormWindow() {
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(face_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    // Icons have a release call of their own; DeleteObject does not take them.
    if (smallIcon_ != nullptr) {
        DestroyIcon(smallIcon_);
    }
}

bool FormWindow::RegisterWindowClass(HICON bigIcon, HICON smallIcon) const {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = bigIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush may be a system colour's index plus one; the one keeps colour 0 apart from a
    // null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className_;
    return RegisterClassExW(&windowClass) != 0;
}

HWND FormWindow::CreateFormWindow(HWND owner, int x, int y) {
    const std::wstring caption = Widen(form_.caption);
    // The window learns its handle (window_) from FormWindowProc at WM_NCCREATE.
    if (CreateWindowExW(exStyle_, className_, caption.c_str(), style_, x, y, 0, 0, owner, nullptr,
                        GetModuleHandleW(nullptr), this) == nullptr) {
        return nullptr;
    }
    // Made only once the window exists, so messages sent during CreateWindowExW still find face_
    // null.
    face_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    RxGradientCaption1_.Attach(window_, caption);
    return window_;
}

void FormWindow::Layout(UINT dpi) {
    dpi_ = dpi;
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = MakeFont(form_.font, dpi);
    RxGradientCaption1_.SetDpi(dpi);
    PlaceControls(dpi);
    // The size is worked out from the client area outwards: a form 200 pixels wide needs 300
    // client pixels at 144 DPI, and the frame comes on top. The rectangle starts from a client
    // corner at 0, 0, so its left and top turn negative and only the differences give the size.
    const RECT frame = WindowRectFor(
        {Scale(form_.clientWidth, dpi), Scale(form_.clientHeight, dpi)}, style_, exStyle_, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::UseSmallIcon(UINT dpi) {
    if (smallIcon_ != nullptr) {
        DestroyIcon(smallIcon_);
    }
    smallIcon_ = LoadProgramIcon(MetricAt(SM_CXSMICON, dpi));
    // The title bar first: WM_SETICON paints it.
    RxGradientCaption1_.SetIcon(smallIcon_);
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

void FormWindow::Place(HWND control, std::string_view name, UINT dpi) const {
    // ScaledRect scales the edges, not the width, so controls that touch at 96 DPI still touch. At
    // 120 DPI, left 5 and width 5 become the edges 6 and 13, a width of 7, where the width scaled
    // alone would be 6.
    const RECT rect = ScaledRect(app::ControlNamed(form_, name).rect, dpi);
    MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

LRESULT FormWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // True means that the title bar has answered and put its answer in `result`; the derived
    // window does not see that message.
    if (RxGradientCaption1_.Handle(message, wParam, lParam, result)) {
        return result;
    }
    if (message == WM_DPICHANGED) {
        // Laid out at the new resolution, the window goes where the system suggests,
        // keeping the size its layout gave it.
        Layout(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    return Handle(message, wParam, lParam);
}

HICON LoadProgramIcon(int side) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), kIconResource, IMAGE_ICON, side,
                                         side, LR_DEFAULTCOLOR));
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                 DWORD exStyle) {
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace valdrake::win32
