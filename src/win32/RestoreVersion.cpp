#include "RestoreVersion.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "Accessibility.h"

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TfrmRestoreVersion";
constexpr const wchar_t* kTitle = L"Restore an earlier version";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Client pixels at 96 DPI: the list holds a line of the longest values whole in Tahoma 8 pt.
constexpr SIZE kClientSize{480, 200};
constexpr RECT kList{8, 8, 472, 160};
constexpr RECT kRestoreButton{314, 167, 389, 192};
constexpr RECT kCancelButton{397, 167, 472, 192};
// Restore and Cancel carry the ids the dialog keys send: Return restores, Escape cancels.
constexpr int kRestoreId = IDOK;
constexpr int kCancelId = IDCANCEL;
constexpr int kListId = 300;

}  // namespace

std::optional<std::size_t> TfrmRestoreVersion::Choose(HWND owner,
                                                      const std::vector<std::string>& versions) {
    TfrmRestoreVersion dialog;
    dialog.Create(owner, versions);
    CentreOver(dialog.window_, owner);
    dialog.shown_ = true;
    RunModal(dialog.window_, owner, dialog.lstVersions_, dialog.shown_);
    return dialog.chosen_;
}

TfrmRestoreVersion::~TfrmRestoreVersion() {
    if (window_ != nullptr && IsWindow(window_)) {
        DestroyWindow(window_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

void TfrmRestoreVersion::Create(HWND owner, const std::vector<std::string>& versions) {
    owner_ = owner;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterFormClass<TfrmRestoreVersion>(kClassName);  // registered by an earlier choice

    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, kTitle, kStyle, 0, 0, 0, 0, owner,
                              nullptr, instance, this);
    if (window_ == nullptr) {
        throw std::runtime_error("The list of versions cannot be shown");
    }
    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, int id,
                           DWORD exStyle = 0) {
        return CreateChild(window_, className, text, style, id, exStyle);
    };
    // Creation order is the tab order: the list, Restore, Cancel.
    lstVersions_ = child(WC_LISTBOXW, nullptr,
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                         kListId, WS_EX_CLIENTEDGE);
    cmdRestore_ = child(WC_BUTTONW, L"Restore", WS_TABSTOP | BS_DEFPUSHBUTTON, kRestoreId);
    cmdCancel_ = child(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
    SetAccessibleText(lstVersions_, L"Versions",
                      L"The kept versions of the save state, newest first: when each was kept "
                      L"and its four values");
    for (const std::string& line : versions) {
        SendMessageW(lstVersions_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
    }
    SendMessageW(lstVersions_, LB_SETCURSEL, 0, 0);
    Layout(DpiOf(owner));
}

void TfrmRestoreVersion::Layout(UINT dpi) {
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = MakeFont(L"Tahoma", 8, dpi);
    const auto place = [&](HWND control, const RECT& rect) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        MoveWindow(control, Scale(rect.left, dpi), Scale(rect.top, dpi),
                   Scale(rect.right - rect.left, dpi), Scale(rect.bottom - rect.top, dpi), TRUE);
    };
    place(lstVersions_, kList);
    place(cmdRestore_, kRestoreButton);
    place(cmdCancel_, kCancelButton);

    // A line wider than the list (a larger font than Tahoma's) can be scrolled into view.
    int widest = 0;
    const auto count = static_cast<int>(SendMessageW(lstVersions_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring line(
            static_cast<std::size_t>(SendMessageW(lstVersions_, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(lstVersions_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        widest = std::max(widest, TextWidth(lstVersions_, font_, line.c_str()));
    }
    SendMessageW(lstVersions_, LB_SETHORIZONTALEXTENT, widest + Scale(4, dpi), 0);

    const RECT frame = WindowRectFor({Scale(kClientSize.cx, dpi), Scale(kClientSize.cy, dpi)},
                                     kStyle, WS_EX_DLGMODALFRAME, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmRestoreVersion::cmdRestoreClick() {
    const LRESULT selected = SendMessageW(lstVersions_, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) {
        return;
    }
    chosen_ = static_cast<std::size_t>(selected);
    shown_ = false;
}

void TfrmRestoreVersion::cmdCancelClick() {
    chosen_.reset();
    shown_ = false;
}

LRESULT TfrmRestoreVersion::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kRestoreId ||
                (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
                cmdRestoreClick();
            } else if (LOWORD(wParam) == kCancelId) {
                cmdCancelClick();
            }
            return 0;
        case DM_GETDEFID:
            return MAKELRESULT(kRestoreId, DC_HASDEFID);
        case WM_CLOSE:
            // The close box and Alt+F4 cancel; the window goes with the choice.
            cmdCancelClick();
            return 0;
        case WM_DPICHANGED:
            Layout(HIWORD(wParam));
            return MoveAsSuggested(window_, lParam);
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace valdrake::win32
