/*
 * Wraps the Win32 calls that differ between Windows versions, and the small window chores that the
 * forms share. The resolution functions look up the newer call in user32.dll at run time and fall
 * back to the older one, so that callers need no version checks. A modal dialog is laid out and
 * centred first; RunModal then shows it and runs messages until the dialog's own handler clears
 * the flag it watches.
 */
#include "Platform.h"

#include <algorithm>

#include "Utf16.h"

namespace valdrake::win32 {

namespace {

// The per-monitor functions came with Windows 10 (1607); the program also runs on
// Windows before that, so they are looked up rather than linked.
template <typename Function>
Function User32Function(const char* name) {
    // GetModuleHandleW does not count a reference, so nothing has to release the handle. A null
    // result means that this Windows lacks the function, and callers test for it before calling.
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    return Utf8ToUtf16(utf8, InvalidUtf8::Replace);
}

std::string Narrow(std::wstring_view utf16) {
    return Utf16ToUtf8(utf16);
}

void BecomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    if (const auto set = User32Function<SetContext>("SetProcessDpiAwarenessContext")) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; refused when the manifest set it.
        set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    } else if (const auto aware = User32Function<SetAware>("SetProcessDPIAware")) {
        aware();
    }
}

UINT DpiOf(HWND window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    using ForSystem = UINT(WINAPI*)();
    if (window != nullptr) {
        if (const auto forWindow = User32Function<ForWindow>("GetDpiForWindow")) {
            // GetDpiForWindow gives 0 for a handle that is not a window; the system's resolution
            // then serves.
            if (const UINT dpi = forWindow(window)) {
                return dpi;
            }
        }
    }
    if (const auto forSystem = User32Function<ForSystem>("GetDpiForSystem")) {
        return forSystem();
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

int MetricAt(int index, UINT dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    if (const auto forDpi = User32Function<ForDpi>("GetSystemMetricsForDpi")) {
        return forDpi(index, dpi);
    }
    return GetSystemMetrics(index);
}

RECT WindowRectFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    RECT rect{0, 0, client.cx, client.cy};
    if (const auto adjust = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi")) {
        adjust(&rect, style, FALSE, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return rect;
}

HFONT MakeFont(const wchar_t* family, int points, UINT dpi, int weight) {
    // A point is 1/72 inch: 8 points at 96 DPI are 10.67, rounded to 11 pixels, and 16 pixels at
    // 144 DPI. The minus sign asks for that height for the characters themselves, without the
    // leading inside the cell.
    return CreateFontW(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, weight, FALSE, FALSE,
                       FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, family);
}

int TextWidth(HWND control, HFONT font, const wchar_t* text) {
    const HDC dc = GetDC(control);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    // The context gets its own font back before it is released, so `font` is not left selected and
    // can be deleted later.
    SelectObject(dc, oldFont);
    ReleaseDC(control, dc);
    return extent.cx;
}

void CentreOver(HWND window, HWND owner) {
    RECT ownerRect, ownRect;
    GetWindowRect(owner, &ownerRect);
    GetWindowRect(window, &ownRect);
    const int width = ownRect.right - ownRect.left;
    const int height = ownRect.bottom - ownRect.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // The inner min keeps the right edge on the work area, and the outer max has the last word for
    // the left edge. On a work area from 0 to 1920, a window 300 wide over an owner from 1800 to
    // 2100 would be centred at 1800 and is moved to 1620.
    const int left = std::max<int>(
        work.left,
        std::min<int>((ownerRect.left + ownerRect.right - width) / 2, work.right - width));
    const int top = std::max<int>(
        work.top,
        std::min<int>((ownerRect.top + ownerRect.bottom - height) / 2, work.bottom - height));
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RunModal(HWND dialog, HWND owner, HWND focus, const bool& showing) {
    EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(focus);
    MSG message;
    // `showing` refers to a flag that the dialog's handler clears while a message is dispatched
    // below, so it is read again after each message. GetMessageW takes messages for all the
    // thread's windows, which lets the disabled owner go on painting.
    while (showing) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 is WM_QUIT, whose exit code is passed on; -1 is an error, which asks for the exit code
        // 1.
        if (got <= 0) {
            // The program is ending: the quit request is left for the main loop.
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1);
            break;
        }
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner is enabled before the dialog goes, so that it, not another program, gets
    // the activation back.
    EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
}

}  // namespace valdrake::win32
