#include "About.h"

#include <commctrl.h>

#include <algorithm>

#include "Resources.h"
#include "Version.h"

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TfrmAbout";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr SIZE kClientSize{208, 235};
constexpr int kButton1 = 200;
constexpr int kWebLabel1 = 201;

// Line breaks as Windows' static controls want them.
std::wstring WindowsLines(const std::string& text) {
    std::wstring lines;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') {
            lines += L'\r';
        }
        lines += c;
    }
    return lines;
}

// The height of the control's text in `font`, broken into lines of at most `width`.
int TextHeight(HWND control, HFONT font, int width) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    const HDC dc = GetDC(control);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    RECT area{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), length, &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    ReleaseDC(control, dc);
    return area.bottom - area.top;
}

HICON LoadProgramIcon(int side) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), kIconResource, IMAGE_ICON, side,
                                         side, LR_DEFAULTCOLOR));
}

}  // namespace

TfrmAbout::TfrmAbout() = default;

TfrmAbout::~TfrmAbout() {
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(linkFont_),
                           static_cast<HGDIOBJ>(face_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    for (HICON icon : {smallIcon_, picture_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

void TfrmAbout::Create(HWND owner) {
    owner_ = owner;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    dpi_ = DpiOf(owner);
    window_ = CreateWindowExW(0, kClassName, L"About", kStyle, 0, 0, 0, 0, owner, nullptr, instance,
                              this);
    face_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    RxGradientCaption1_.Attach(window_, L"About");

    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, int id) {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                               window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
    };
    // Creation order is the tab order: the OK button is the only stop.
    Button1_ = child(WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kButton1);
    Image1_ = child(WC_STATICW, nullptr, SS_ICON | SS_REALSIZECONTROL, 0);
    lblName_ = child(WC_STATICW, L"lblName", SS_LEFT | SS_NOPREFIX, 0);
    Label1_ = child(WC_STATICW, WindowsLines(text_.credits).c_str(), SS_LEFT | SS_NOPREFIX, 0);
    WebLabel1_.Create(window_, kWebLabel1, Widen(text_.linkText), WindowsLines(text_.linkTooltip),
                      text_.address);

    FormCreate();
    Layout(DpiOf(window_));
}

void TfrmAbout::FormCreate() {
    SetWindowTextW(lblName_, Widen(kProgramTitle).c_str());
}

void TfrmAbout::Layout(UINT dpi) {
    dpi_ = dpi;
    for (HGDIOBJ old : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(linkFont_)}) {
        if (old != nullptr) {
            DeleteObject(old);
        }
    }
    font_ = MakeFont(L"Tahoma", 8, dpi);
    linkFont_ = MakeFont(L"MS Sans Serif", 8, dpi);
    for (HICON icon : {smallIcon_, picture_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    smallIcon_ = LoadProgramIcon(MetricAt(SM_CXSMICON, dpi));
    picture_ = LoadProgramIcon(Scale(32, dpi));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    SendMessageW(Image1_, STM_SETICON, reinterpret_cast<WPARAM>(picture_), 0);
    RxGradientCaption1_.SetDpi(dpi);
    RxGradientCaption1_.SetIcon(smallIcon_);

    const auto place = [&](HWND control, int left, int top, int width, int height) {
        MoveWindow(control, Scale(left, dpi), Scale(top, dpi), Scale(width, dpi),
                   Scale(height, dpi), TRUE);
    };
    for (HWND control : {lblName_, Label1_, Button1_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    SendMessageW(WebLabel1_.handle(), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);

    // The credits take 65 pixels (five lines); where their lines break into more in the
    // font at hand, the label and everything below it make room.
    const int credits = Scale(65, dpi);
    const int extra = std::max(0, TextHeight(Label1_, font_, Scale(190, dpi)) - credits);
    place(Image1_, 88, 8, 32, 32);
    MoveWindow(Label1_, Scale(8, dpi), Scale(80, dpi), Scale(190, dpi), credits + extra, TRUE);
    MoveWindow(WebLabel1_.handle(), Scale(8, dpi), Scale(160, dpi) + extra, Scale(184, dpi),
               Scale(26, dpi), TRUE);
    MoveWindow(Button1_, Scale(32, dpi), Scale(192, dpi) + extra, Scale(153, dpi), Scale(33, dpi),
               TRUE);

    // The name label grows with its text.
    wchar_t name[128] = {};
    GetWindowTextW(lblName_, name, static_cast<int>(std::size(name)));
    MoveWindow(lblName_, Scale(8, dpi), Scale(56, dpi), TextWidth(lblName_, font_, name),
               Scale(13, dpi), TRUE);

    const RECT frame = WindowRectFor(
        {Scale(kClientSize.cx, dpi), Scale(kClientSize.cy, dpi) + extra}, kStyle, 0, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmAbout::ShowModal() {
    if (DpiOf(owner_) != dpi_) {
        Layout(DpiOf(owner_));
    }
    // Centred over the main window, but kept in the work area of its monitor: the box is
    // taller than the window, which may sit at the screen's edge. Where the box is larger
    // than the work area, its title bar stays on it.
    RECT ownerRect, ownRect;
    GetWindowRect(owner_, &ownerRect);
    GetWindowRect(window_, &ownRect);
    const int width = ownRect.right - ownRect.left;
    const int height = ownRect.bottom - ownRect.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const int left = std::max<int>(
        work.left,
        std::min<int>((ownerRect.left + ownerRect.right - width) / 2, work.right - width));
    const int top = std::max<int>(
        work.top,
        std::min<int>((ownerRect.top + ownerRect.bottom - height) / 2, work.bottom - height));
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    EnableWindow(owner_, FALSE);
    shown_ = true;
    ShowWindow(window_, SW_SHOW);
    SetFocus(Button1_);
    MSG message;
    while (shown_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the quit request is left for the main loop.
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1);
            break;
        }
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner is enabled before the box goes, so that it, not another program, gets
    // the activation back.
    EnableWindow(owner_, TRUE);
    ShowWindow(window_, SW_HIDE);
    shown_ = false;
}

void TfrmAbout::Button1Click() {
    shown_ = false;
}

LRESULT CALLBACK TfrmAbout::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<TfrmAbout*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<TfrmAbout*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->Handle(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TfrmAbout::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (RxGradientCaption1_.Handle(message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
        case WM_COMMAND:
            // OK pressed, Return (the default button), or Escape.
            if (LOWORD(wParam) == kButton1 || LOWORD(wParam) == IDOK ||
                LOWORD(wParam) == IDCANCEL) {
                Button1Click();
            }
            return 0;
        case WM_CLOSE:
            // The close box and Alt+F4 end the showing; the window stays for the next.
            Button1Click();
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            if (reinterpret_cast<HWND>(lParam) == WebLabel1_.handle()) {
                SetTextColor(dc, WebLabel1_.Colour());
            }
            return reinterpret_cast<LRESULT>(face_);
        }
        case WM_DPICHANGED: {
            Layout(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace valdrake::win32
