#include "Controls.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "AboutText.h"

namespace valdrake::win32 {

// ---- Flat button -------------------------------------------------------------------

namespace {

constexpr const wchar_t* kHoveredProperty = L"ValdrakeFlatButtonHovered";

LRESULT CALLBACK FlatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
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
    const int right = rect.right - 1;
    const int bottom = rect.bottom - 1;
    Line(dc, topLeft, rect.left, rect.top, right, rect.top);
    Line(dc, topLeft, rect.left, rect.top, rect.left, bottom);
    Line(dc, bottomRight, rect.left, bottom, right + 1, bottom);
    Line(dc, bottomRight, right, rect.top, right, bottom);

    wchar_t text[128] = {};
    GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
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
    DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    const UINT across =
        measured.right - measured.left > inside.right - inside.left ? DT_LEFT : DT_CENTER;
    DrawTextW(dc, text, -1, &inside, across | DT_VCENTER | DT_SINGLELINE);
}

// ---- Spin field --------------------------------------------------------------------

namespace {

wchar_t DecimalSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                       static_cast<int>(std::size(separator))) > 0 &&
        separator[0] != L'\0') {
        return separator[0];
    }
    return L'.';
}

bool MayBeTyped(wchar_t c) {
    return app::MayBeTypedIntoField(static_cast<char32_t>(c),
                                    static_cast<char32_t>(DecimalSeparator()));
}

// The clipboard's text, empty when it holds none.
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) {
        return text;
    }
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

void SpinField::Create(HWND parent, int id, bool enabled) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD disabled = enabled ? 0 : WS_DISABLED;
    edit_ = CreateWindowExW(
        0, WC_EDITW, L"0",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | disabled, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    arrows_ = CreateWindowExW(
        0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | UDS_HOTTRACK | disabled, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id + 1)), instance, nullptr);
    SendMessageW(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
    SendMessageW(arrows_, UDM_SETRANGE32, range_.minimum, range_.maximum);
    // The arrows step by 1 however long they are held (Windows' default speeds up to 5
    // and 20).
    UDACCEL byOne{0, 1};
    SendMessageW(arrows_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&byOne));
    SetWindowSubclass(edit_, EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(arrows_, ArrowsProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void SpinField::Place(RECT rect, UINT dpi) {
    const int arrowsWidth = std::min<int>(Scale(16, dpi), rect.right - rect.left);
    MoveWindow(edit_, rect.left, rect.top, rect.right - rect.left - arrowsWidth,
               rect.bottom - rect.top, TRUE);
    MoveWindow(arrows_, rect.right - arrowsWidth, rect.top, arrowsWidth, rect.bottom - rect.top,
               TRUE);
}

void SpinField::SetFont(HFONT font) {
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void SpinField::Enable(bool enabled) {
    EnableWindow(edit_, enabled);
    EnableWindow(arrows_, enabled);
}

std::string SpinField::Text() const {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
    return Narrow(text);
}

int SpinField::Value() const {
    return app::FieldValue(Text(), range_);
}

void SpinField::SetValue(int value) {
    SetText(app::FieldText(value, range_));
}

void SpinField::SetText(const std::string& text) {
    if (Text() != text) {
        SetWindowTextW(edit_, Widen(text).c_str());
    }
}

void SpinField::ClampText() {
    if (const auto clamped = app::TextOnLeaving(Text(), range_)) {
        SetText(*clamped);
    }
}

void SpinField::Step(bool up) {
    const long long stepped = static_cast<long long>(Value()) + (up ? 1 : -1);
    SetValue(static_cast<int>(std::clamp<long long>(stepped, range_.minimum, range_.maximum)));
    SendMessageW(edit_, EM_SETSEL, 0, -1);
}

void SpinField::Wheel(int delta) {
    // One step a notch; a finer wheel's turns add up to notches.
    wheelDelta_ += delta;
    for (; wheelDelta_ >= WHEEL_DELTA; wheelDelta_ -= WHEEL_DELTA) {
        Step(true);
    }
    for (; wheelDelta_ <= -WHEEL_DELTA; wheelDelta_ += WHEEL_DELTA) {
        Step(false);
    }
}

bool SpinField::UndoTyping() {
    if (SendMessageW(edit_, EM_CANUNDO, 0, 0) == 0) {
        return false;
    }
    SendMessageW(edit_, EM_UNDO, 0, 0);
    // The edit would next redo what it took back: with the typing gone, the next Ctrl+Z
    // is the window's.
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    return true;
}

LRESULT SpinField::OnDeltaPos(const NMUPDOWN& change) {
    if (change.iDelta != 0) {
        Step(change.iDelta > 0);
    }
    // The field keeps its own value; the up-down control's position follows the text.
    return TRUE;
}

void SpinField::OnTextChanged() {
    SendMessageW(arrows_, UDM_SETPOS32, 0, std::clamp(Value(), range_.minimum, range_.maximum));
}

LRESULT CALLBACK SpinField::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self) {
    auto* field = reinterpret_cast<SpinField*>(self);
    switch (message) {
        case WM_CHAR:
            if (wParam < L' ') {
                // Control characters (Backspace, Ctrl+A, Ctrl+V ...) do what they always do,
                // but not with Alt too: Ctrl+Alt is AltGr, and Ctrl+Alt+Z is no Ctrl+Z.
                if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) < 0) {
                    return 0;
                }
            } else if (!MayBeTyped(static_cast<wchar_t>(wParam))) {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Up and Down step, with Ctrl too (PageUp and PageDown step nothing). The field
            // steps itself: Wine's up-down control, stepping by a key while the pointer
            // rests on its arrows, steps once more when it lets the arrow up.
            if (wParam == VK_UP || wParam == VK_DOWN) {
                field->Step(wParam == VK_UP);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            field->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_PASTE: {
            const std::wstring pasted = ClipboardText(edit);
            if (!std::all_of(pasted.begin(), pasted.end(), MayBeTyped)) {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        }
        case WM_KILLFOCUS:
            field->ClampText();
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, EditProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK SpinField::ArrowsProc(HWND arrows, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    switch (message) {
        case WM_MOUSEWHEEL:
            // The wheel over the arrows steps the field as over its text (the control's
            // own takes no notch with Ctrl or Shift held, and drops a finer wheel's turns).
            reinterpret_cast<SpinField*>(self)->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(arrows, ArrowsProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(arrows, message, wParam, lParam);
}

// ---- Gradient caption --------------------------------------------------------------

namespace {

// Where the desktop composes frames (Windows Vista and later), a window's own painting
// of its title bar is only shown with that composition turned off for it.
void LetWindowPaintItsFrame(HWND window) {
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (dwm == nullptr) {
        return;
    }
    if (const auto set = reinterpret_cast<SetAttribute>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))) {
        const int disabled = 1;  // DWMNCRP_DISABLED
        set(window, 2 /* DWMWA_NCRENDERING_POLICY */, &disabled, sizeof disabled);
    }
    // dwmapi.dll stays loaded: the attribute lives as long as the window.
}

COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
    const auto channel = [&](int a, int b) {
        return steps > 1 ? a + (b - a) * step / (steps - 1) : b;
    };
    return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
               channel(GetBValue(from), GetBValue(to)));
}

}  // namespace

GradientCaption::~GradientCaption() {
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    if (tooltip_ != nullptr && IsWindow(tooltip_)) {
        DestroyWindow(tooltip_);
    }
}

void GradientCaption::Attach(HWND window, std::wstring caption) {
    window_ = window;
    caption_ = std::move(caption);
    LetWindowPaintItsFrame(window);
    SetDpi(DpiOf(window));
}

void GradientCaption::SetDpi(UINT dpi) {
    dpi_ = dpi;
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = MakeFont(L"Tahoma", 8, dpi, FW_BOLD);
}

bool GradientCaption::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_NCACTIVATE:
            // Painted as the window now is: active, or inactive while another window (its
            // About box, a message box, another program) has the activation.
            active_ = wParam != FALSE;
            result = DefWindowProcW(window_, message, wParam, lParam);
            Paint();
            return true;
        case WM_NCPAINT:
        case WM_SETTEXT:
        case WM_SETICON:
            // The system draws the frame, the caption and the close box; the bar is then
            // painted over, all but the close box.
            result = DefWindowProcW(window_, message, wParam, lParam);
            Paint();
            return true;
        // The tip: the window goes on to handle these messages as usual.
        case WM_NCMOUSEMOVE:
            TrackMouse(wParam);
            return false;
        case WM_NCMOUSEHOVER:
            if (wParam == HTCAPTION) {
                ShowTooltip();
            }
            tracking_ = false;
            return false;
        case WM_NCMOUSELEAVE:
            tracking_ = false;
            HideTooltip();
            return false;
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_ACTIVATE:
            HideTooltip();
            return false;
        default:
            return false;
    }
}

void GradientCaption::SetTooltip(std::wstring text) {
    tooltipText_ = std::move(text);
    if (tooltip_ == nullptr && window_ != nullptr) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        TTTOOLINFOW tool = CaptionTool();
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (tooltip_ == nullptr) {
        return;
    }
    TTTOOLINFOW tool = CaptionTool();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    if (tooltipText_.empty()) {
        HideTooltip();
    }
}

TTTOOLINFOW GradientCaption::CaptionTool() {
    // The tip's one tool, placed by hand (tracking) since the bar is no client area.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = 1;
    tool.lpszText = tooltipText_.data();
    return tool;
}

void GradientCaption::TrackMouse(WPARAM hitTest) {
    if (hitTest != HTCAPTION) {
        HideTooltip();
        return;
    }
    if (!tracking_ && !tooltipShown_) {
        TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE | TME_NONCLIENT, window_,
                              HOVER_DEFAULT};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
}

void GradientCaption::ShowTooltip() {
    if (tooltip_ == nullptr || tooltipText_.empty() || tooltipShown_) {
        return;
    }
    // Below the pointer, as the system's own tips appear.
    POINT cursor{};
    GetCursorPos(&cursor);
    SendMessageW(tooltip_, TTM_TRACKPOSITION, 0,
                 MAKELPARAM(cursor.x, cursor.y + MetricAt(SM_CYCURSOR, dpi_) / 2));
    TTTOOLINFOW tool = CaptionTool();
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    tooltipShown_ = true;
}

void GradientCaption::HideTooltip() {
    if (tooltip_ == nullptr || !tooltipShown_) {
        return;
    }
    TTTOOLINFOW tool = CaptionTool();
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    tooltipShown_ = false;
}

void GradientCaption::Paint() {
    if (window_ == nullptr || !IsWindowVisible(window_)) {
        return;
    }
    RECT windowRect;
    GetWindowRect(window_, &windowRect);
    POINT clientOrigin{0, 0};
    ClientToScreen(window_, &clientOrigin);
    const int border = clientOrigin.x - windowRect.left;
    const int captionHeight = MetricAt(SM_CYCAPTION, dpi_) - 1;
    RECT bar{border, border, (windowRect.right - windowRect.left) - border, border + captionHeight};
    const int width = bar.right - bar.left;
    if (width <= 0 || captionHeight <= 0) {
        return;
    }

    // Drawn off screen first, so the bar does not flicker through the system's caption.
    const HDC windowDc = GetWindowDC(window_);
    const HDC dc = CreateCompatibleDC(windowDc);
    const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, captionHeight);
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    // The bands run from the bar's own start colour to the system's caption colour: the
    // active one while the window is active, the inactive one otherwise, as Windows' own
    // title bars change (the Qt window's bar does the same).
    const COLORREF startColour = startColour_;
    const COLORREF endColour = GetSysColor(active_ ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    for (int band = 0; band < steps_; ++band) {
        RECT part{width * band / steps_, 0, width * (band + 1) / steps_, captionHeight};
        const HBRUSH brush = CreateSolidBrush(Mix(startColour, endColour, band, steps_));
        FillRect(dc, &part, brush);
        DeleteObject(brush);
    }

    const int iconSide = MetricAt(SM_CXSMICON, dpi_);
    int textLeft = Scale(4, dpi_);
    if (icon_ != nullptr) {
        DrawIconEx(dc, Scale(2, dpi_), (captionHeight - iconSide) / 2, icon_, iconSide, iconSide, 0,
                   nullptr, DI_NORMAL);
        textLeft = Scale(2, dpi_) + iconSide + Scale(4, dpi_);
    }
    // The close box, where the system draws it (right-aligned, SM_CXSIZE wide).
    const int buttonWidth = MetricAt(SM_CXSIZE, dpi_);
    const int buttonHeight = MetricAt(SM_CYSIZE, dpi_);
    RECT closeBox{width - buttonWidth, 2, width - 2, buttonHeight - 2};
    RECT text{textLeft, 0, closeBox.left - Scale(2, dpi_), captionHeight};
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active_ ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(dc, caption_.c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DrawFrameControl(dc, &closeBox, DFC_CAPTION, DFCS_CAPTIONCLOSE);

    BitBlt(windowDc, bar.left, bar.top, width, captionHeight, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(window_, windowDc);
}

// ---- Web label ---------------------------------------------------------------------

void WebLabel::Create(HWND parent, int id, const std::wstring& text, const std::wstring& tooltip,
                      std::string address) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    address_ = std::move(address);
    tooltipText_ = tooltip;
    label_ = CreateWindowExW(WS_EX_TRANSPARENT, WC_STATICW, text.c_str(),
                             WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SetWindowSubclass(label_, LabelProc, 0, reinterpret_cast<DWORD_PTR>(this));

    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, instance, nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(label_);
    tool.lpszText = tooltipText_.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width lets the tip break at its line break.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

COLORREF WebLabel::Colour() const {
    if (pressed_) {
        return RGB(255, 0, 0);
    }
    return hovered_ ? RGB(0, 0, 128) : RGB(0, 0, 255);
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
            SetCapture(label);
            InvalidateRect(label, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP:
            if (link->pressed_) {
                link->pressed_ = false;
                ReleaseCapture();
                InvalidateRect(label, nullptr, TRUE);
                RECT area;
                GetClientRect(label, &area);
                // A press dragged off the label and released elsewhere is no click.
                if (PtInRect(&area, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
                    link->Open();
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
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
