#include "GradientCaption.h"

#include <commctrl.h>

namespace valdrake::win32 {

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
    font_ = MakeFont(app::kCaptionFont, dpi);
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

}  // namespace valdrake::win32
