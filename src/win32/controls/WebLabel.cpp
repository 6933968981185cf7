/*
 * Turns a plain static control into a clickable link by subclassing it. LabelProc keeps hovered_
 * and pressed_ in step with the mouse and asks for a repaint when they change; Colour then derives
 * the text colour from those two flags. A press followed by a release inside the label ends in
 * Open, which passes the address to the shell.
 */
#include "WebLabel.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include "AboutText.h"

namespace valdrake::win32 {

void WebLabel::Create(HWND parent, int id, const std::wstring& text, const std::wstring& tooltip,
                      std::string address) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    address_ = std::move(address);
    tooltipText_ = tooltip;
    // Without SS_NOTIFY a static control lets mouse hits through to its parent, and LabelProc
    // would see no moves or clicks.
    label_ = CreateWindowExW(WS_EX_TRANSPARENT, WC_STATICW, text.c_str(),
                             WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // The subclass keeps a bare pointer to this object, which must therefore outlive the label's
    // window.
    SetWindowSubclass(label_, LabelProc, 0, reinterpret_cast<DWORD_PTR>(this));

    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, instance, nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is a window handle here, so the tip covers the whole label whatever its size, and the
    // tooltip watches the label's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(label_);
    tool.lpszText = tooltipText_.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width lets the tip break at its line break.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

COLORREF WebLabel::Colour() const {
    // Tested first because the mouse is normally over the label during a press, when both flags
    // are set.
    if (pressed_) {
        return ColourRef(app::kLinkPressed);
    }
    return ColourRef(hovered_ ? app::kLinkHover : app::kLinkNormal);
}

void WebLabel::Open() const {
    // Only a web address is handed to the shell. Whether a browser starts is not
    // reported: the label has no one to tell.
    if (app::IsWebAddress(address_)) {
        ShellExecuteW(GetAncestor(label_, GA_ROOT), L"open", Widen(address_).c_str(), nullptr,
                      nullptr, SW_SHOWNORMAL);
    }
}

LRESULT CALLBACK WebLabel::LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self) {
    auto* link = reinterpret_cast<WebLabel*>(self);
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_MOUSEMOVE:
            // A leave request is used up by one WM_MOUSELEAVE, so the first move after each entry
            // makes a new one.
            if (!link->hovered_) {
                link->hovered_ = true;
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, label, 0};
                TrackMouseEvent(&track);
                InvalidateRect(label, nullptr, TRUE);
            }
            break;
        case WM_MOUSELEAVE:
            link->hovered_ = false;
            InvalidateRect(label, nullptr, TRUE);
            break;
        case WM_LBUTTONDOWN:
            link->pressed_ = true;
            // Capture brings the button's release here even when it happens outside the label.
            SetCapture(label);
            InvalidateRect(label, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP:
            if (link->pressed_) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case
                // then finds no press to drop.
                link->pressed_ = false;
                ReleaseCapture();
                InvalidateRect(label, nullptr, TRUE);
                RECT area;
                // The right and bottom edges are outside: in a label 100 pixels wide, x = 99 can
                // click and x = 100 cannot.
                GetClientRect(label, &area);
                // A press dragged off the label and released elsewhere is no click.
                if (PtInRect(&area, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
                    link->Open();
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away in mid-press cancels it, so a later release opens nothing.
            if (link->pressed_) {
                link->pressed_ = false;
                InvalidateRect(label, nullptr, TRUE);
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(label, LabelProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

}  // namespace valdrake::win32
