/*
 * Keeps track of whether the mouse is over a button and paints the button to match. The window
 * procedure hooked in by TrackFlatButtonHover records the hover as a property on the button's own
 * window and asks for a repaint when it changes. DrawFlatButton reads that property back and takes
 * the rest of the state from the DRAWITEMSTRUCT. A button never hooked in still draws, but without
 * the raised frame.
 */
#include "FlatButton.h"

#include <commctrl.h>

#include <iterator>

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kHoveredProperty = L"ValdrakeFlatButtonHovered";

LRESULT CALLBACK FlatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
            // Only the first move after entering gets in here. TrackMouseEvent delivers one
            // WM_MOUSELEAVE per request, so it is asked for again on each entry. The repaint skips
            // erasing because DrawFlatButton fills the whole rectangle.
            if (GetPropW(button, kHoveredProperty) == nullptr) {
                SetPropW(button, kHoveredProperty, reinterpret_cast<HANDLE>(1));
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
                TrackMouseEvent(&track);
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            RemovePropW(button, kHoveredProperty);
            InvalidateRect(button, nullptr, FALSE);
            break;
        case WM_NCDESTROY:
            // A window property has to be removed before its window is gone, and this is the last
            // message the button gets.
            RemovePropW(button, kHoveredProperty);
            RemoveWindowSubclass(button, FlatButtonProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

void Line(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2) {
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Scales each channel by 10/13, rounding down: 130 becomes 100, 160 becomes 123.
COLORREF Darker(COLORREF colour) {
    return RGB(GetRValue(colour) * 10 / 13, GetGValue(colour) * 10 / 13,
               GetBValue(colour) * 10 / 13);
}

}  // namespace

void TrackFlatButtonHover(HWND button) {
    SetWindowSubclass(button, FlatButtonProc, 0, 0);
}

void DrawFlatButton(const DRAWITEMSTRUCT& item, const FlatButtonColours& colours) {
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool hovered = GetPropW(item.hwndItem, kHoveredProperty) != nullptr;

    const COLORREF face =
        !disabled && (focused || down) ? colours.focused : GetSysColor(COLOR_BTNFACE);
    const HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(dc, &rect, faceBrush);
    DeleteObject(faceBrush);
    // A plain frame, raised under the mouse, sunken while held down.
    COLORREF topLeft = colours.frame;
    COLORREF bottomRight = colours.frame;
    if (!disabled && (hovered || down)) {
        topLeft = down ? Darker(colours.frame) : GetSysColor(COLOR_3DHILIGHT);
        bottomRight = down ? GetSysColor(COLOR_3DHILIGHT) : Darker(colours.frame);
    }
    // The rectangle's right and bottom edges lie just outside it, and LineTo leaves out its end
    // point. With left 0 and right 80, the last column is 79 and the bottom line runs to 80 to
    // cover it. The corners shared by two lines take the bottomRight colour.
    const int right = rect.right - 1;
    const int bottom = rect.bottom - 1;
    Line(dc, topLeft, rect.left, rect.top, right, rect.top);
    Line(dc, topLeft, rect.left, rect.top, rect.left, bottom);
    Line(dc, bottomRight, rect.left, bottom, right + 1, bottom);
    Line(dc, bottomRight, right, rect.top, right, bottom);

    wchar_t text[128] = {};
    GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
    // Moved only after the face and frame are drawn, so the text alone shifts.
    if (down) {
        OffsetRect(&rect, 1, 1);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // Centred, but never started left of the frame: a text measured wider than the inside
    // of the button (Wine measures some texts wider than it draws them) starts at its left.
    const int margin = 1 + Scale(2, DpiOf(item.hwndItem));
    RECT inside{rect.left + margin, rect.top, rect.right - margin, rect.bottom};
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only fills in the measured size.
    DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    const UINT across =
        measured.right - measured.left > inside.right - inside.left ? DT_LEFT : DT_CENTER;
    DrawTextW(dc, text, -1, &inside, across | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace valdrake::win32
