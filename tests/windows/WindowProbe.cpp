// What a screen reader and a sighted user see of the running Windows window, read from
// another process as they would: the accessible name and value of each control the Tab
// key reaches (Microsoft Active Accessibility), and the text of a tooltip the window
// shows. Prints one line per item, for the Wine window test to compare.
//
// Usage: WindowProbe names     each control: "NAME|VALUE|DESCRIPTION"
//        WindowProbe tooltip   each visible tooltip of the window's program: its text
//        WindowProbe message   each visible message box of the window's program: its text
//        WindowProbe arrows    each spin field's arrows: their speeds, "SECONDS:STEP ..."
//        WindowProbe about DPI the About box: "client WIDTH HEIGHT", the credits label's
//                              screen rectangle "credits LEFT TOP RIGHT BOTTOM", and
//                              "lines N", the lines its paragraphs take when broken where
//                              Tahoma 8 pt at DPI draws past the label's width
//        WindowProbe menu      the open context menu: "LEFT TOP RIGHT BOTTOM" on the screen
//        WindowProbe versions DPI  the dialog of "Restore an earlier version…": "client WIDTH
//                              HEIGHT", "item HEIGHT" (a line of its list), "font HEIGHT"
//                              (Tahoma 8 pt at DPI), "selected INDEX", then "line TEXT" for
//                              each line of the list, and "NAME|VALUE|DESCRIPTION" for each
//                              control the Tab key reaches
//        WindowProbe desktop   holds Wine's desktop up for the test: makes a hidden window,
//                              prints "ready" once it is made, then waits until ended

#include <windows.h>

// The interface identifiers are defined here: MinGW's import library has no data for them.
#include <initguid.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Utf16.h"

namespace {

std::string Narrow(const wchar_t* text) {
    return text == nullptr ? std::string() : valdrake::Utf16ToUtf8(text);
}

// One property of a control's accessible object, as text ("" when it has none).
template <typename Getter>
std::string Property(IAccessible* accessible, Getter getter) {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (FAILED((accessible->*getter)(self, &text)) || text == nullptr) {
        return {};
    }
    std::string narrow = Narrow(text);
    SysFreeString(text);
    return narrow;
}

int PrintNames(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) == 0) {
            continue;
        }
        IAccessible* accessible = nullptr;
        if (FAILED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT),
                                              IID_IAccessible,
                                              reinterpret_cast<void**>(&accessible)))) {
            std::fprintf(stderr, "a control has no accessible object\n");
            return 1;
        }
        // A screen reader finds the control an object stands for through it.
        HWND named = nullptr;
        if (FAILED(WindowFromAccessibleObject(accessible, &named)) || named != child) {
            std::fprintf(stderr, "an accessible object does not name its control's window\n");
            accessible->Release();
            return 1;
        }
        std::printf("%s|%s|%s\n", Property(accessible, &IAccessible::get_accName).c_str(),
                    Property(accessible, &IAccessible::get_accValue).c_str(),
                    Property(accessible, &IAccessible::get_accDescription).c_str());
        accessible->Release();
    }
    return 0;
}

struct TooltipSearch {
    DWORD process;
    int found;
};

BOOL CALLBACK PrintTooltip(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<TooltipSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (process == search.process && IsWindowVisible(window) &&
        lstrcmpiW(className, L"tooltips_class32") == 0) {
        // A tooltip answers WM_GETTEXT with the text it shows. GetWindowText would give
        // another program's window's own title instead of asking it.
        wchar_t text[1024] = {};
        SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", Narrow(text).c_str());
        ++search.found;
    }
    return TRUE;
}

struct MessageSearch {
    DWORD process;
    int found;
};

BOOL CALLBACK PrintMessage(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<MessageSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // A message box is a dialog whose text is the static control with the id 0xFFFF.
    const HWND textControl = GetDlgItem(window, 0xFFFF);
    if (process == search.process && IsWindowVisible(window) &&
        lstrcmpW(className, L"#32770") == 0 && textControl != nullptr) {
        wchar_t text[1024] = {};
        DWORD_PTR copied = 0;
        // A program that no longer answers must not hang the probe too.
        SendMessageTimeoutW(textControl, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, &copied);
        std::printf("%s\n", Narrow(text).c_str());
        ++search.found;
    }
    return TRUE;
}

// The acceleration table of each up-down control of the window, as the control itself
// answers UDM_GETACCEL: into memory of its own process, read from there.
int PrintArrows(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const HANDLE target = OpenProcess(
        PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
        FALSE, process);
    if (target == nullptr) {
        std::fprintf(stderr, "the window's process cannot be opened\n");
        return 1;
    }
    constexpr int kRoom = 16;
    void* remote = VirtualAllocEx(target, nullptr, sizeof(UDACCEL) * kRoom,
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    int found = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr && remote != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        if (lstrcmpiW(className, UPDOWN_CLASSW) != 0) {
            continue;
        }
        const auto count = static_cast<int>(
            SendMessageW(child, UDM_GETACCEL, kRoom, reinterpret_cast<LPARAM>(remote)));
        UDACCEL speeds[kRoom] = {};
        SIZE_T read = 0;
        ReadProcessMemory(target, remote, speeds, sizeof speeds, &read);
        std::string line;
        for (int i = 0; i < count && i < kRoom; ++i) {
            line += (i > 0 ? " " : "") + std::to_string(speeds[i].nSec) + ":" +
                    std::to_string(speeds[i].nInc);
        }
        std::printf("%s\n", line.c_str());
        ++found;
    }
    if (remote != nullptr) {
        VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    }
    CloseHandle(target);
    return found > 0 ? 0 : 1;
}

// How far right of its start `text` puts pixels, drawn in the font selected into `dc`.
long DrawnWidth(HDC dc, const std::wstring& text) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const long width = extent.cx + 2 * extent.cy;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -extent.cy;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width, extent.cy};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, extent.cy, 0, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    long right = 0;
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (long y = 0; y < extent.cy; ++y) {
        for (long x = 0; x < width; ++x) {
            if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                right = std::max(right, x - extent.cy + 1);
            }
        }
    }
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    return right;
}

BOOL CALLBACK FindCredits(HWND child, LPARAM parameter) {
    wchar_t text[16] = {};
    GetWindowTextW(child, text, 16);
    if (std::wstring(text).starts_with(L"Created by:")) {
        *reinterpret_cast<HWND*>(parameter) = child;
        return FALSE;
    }
    return TRUE;
}

int PrintAbout(int dpi) {
    const HWND box = FindWindowW(L"TfrmAbout", nullptr);
    HWND credits = nullptr;
    if (box != nullptr) {
        EnumChildWindows(box, FindCredits, reinterpret_cast<LPARAM>(&credits));
    }
    if (credits == nullptr) {
        std::fprintf(stderr, "the About box or its credits are not there\n");
        return 1;
    }
    RECT client, label;
    GetClientRect(box, &client);
    GetWindowRect(credits, &label);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    std::printf("credits %ld %ld %ld %ld\n", label.left, label.top, label.right, label.bottom);

    // Each paragraph broken at spaces into lines whose drawn pixels fit the label's width.
    wchar_t text[1024] = {};
    GetWindowTextW(credits, text, 1024);
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const HGDIOBJ oldFont = SelectObject(dc, font);
    const std::wstring all = text;
    long lines = 0;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find(L"\r\n\r\n", start);
        if (end == std::wstring::npos) {
            end = all.size();
        }
        std::wstring line;
        for (std::size_t word = start; word < end;) {
            std::size_t space = all.find(L' ', word);
            if (space == std::wstring::npos || space > end) {
                space = end;
            }
            const std::wstring longer =
                (line.empty() ? L"" : line + L" ") + all.substr(word, space - word);
            if (!line.empty() && DrawnWidth(dc, longer) > label.right - label.left) {
                ++lines;
                line = all.substr(word, space - word);
            } else {
                line = longer;
            }
            word = space + 1;
        }
        ++lines;
        start = end + 4;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    std::printf("lines %ld\n", lines);
    return 0;
}

struct MenuSearch {
    DWORD process;
    HWND menu;
};

// A popup menu of the window's program: a window of the system's class "#32768".
BOOL CALLBACK FindMenu(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<MenuSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (process == search.process && IsWindowVisible(window) &&
        lstrcmpW(className, L"#32768") == 0) {
        search.menu = window;
        return FALSE;
    }
    return TRUE;
}

// The height of a line of Tahoma 8 pt at `dpi`.
long TahomaHeight(int dpi) {
    const HDC screen = GetDC(nullptr);
    const HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const HGDIOBJ oldFont = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, oldFont);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

int PrintVersions(int dpi) {
    const HWND dialog = FindWindowW(L"TfrmRestoreVersion", nullptr);
    HWND list = nullptr;
    for (HWND child = dialog != nullptr ? GetWindow(dialog, GW_CHILD) : nullptr; child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        if (lstrcmpiW(className, L"ListBox") == 0) {
            list = child;
        }
    }
    if (list == nullptr || !IsWindowVisible(dialog)) {
        std::fprintf(stderr, "the dialog of versions or its list is not there\n");
        return 1;
    }
    RECT client;
    GetClientRect(dialog, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    std::printf("item %ld\n", static_cast<long>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)));
    std::printf("font %ld\n", TahomaHeight(dpi));
    std::printf("selected %ld\n", static_cast<long>(SendMessageW(list, LB_GETCURSEL, 0, 0)));
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring line(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        std::printf("line %s\n", Narrow(line.c_str()).c_str());
    }
    CoInitialize(nullptr);
    const int status = PrintNames(dialog);
    CoUninitialize();
    return status;
}

// Wine starts its desktop (explorer.exe) for the first window made in a prefix, and a
// window that comes while the desktop is still starting fails ("The explorer process
// failed to start"), which a busy machine makes likely. On Windows the desktop is there
// before any program: here this window brings it up, and this process keeps it up (Wine
// ends the desktop with the last program) until the test ends it.
int HoldDesktop() {
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window could be made: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: WindowProbe "
                     "names|tooltip|message|arrows|about DPI|menu|versions DPI|desktop\n");
        return 2;
    }
    if (std::string(argv[1]) == "desktop") {
        return HoldDesktop();
    }
    const HWND window = FindWindowW(L"TfrmVDRK4", nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "the main window is not there\n");
        return 1;
    }
    const std::string what = argv[1];
    if (what == "names") {
        CoInitialize(nullptr);
        const int status = PrintNames(window);
        CoUninitialize();
        return status;
    }
    if (what == "tooltip") {
        TooltipSearch search{0, 0};
        GetWindowThreadProcessId(window, &search.process);
        EnumWindows(PrintTooltip, reinterpret_cast<LPARAM>(&search));
        return search.found > 0 ? 0 : 1;
    }
    if (what == "message") {
        MessageSearch search{0, 0};
        GetWindowThreadProcessId(window, &search.process);
        EnumWindows(PrintMessage, reinterpret_cast<LPARAM>(&search));
        return search.found > 0 ? 0 : 1;
    }
    if (what == "arrows") {
        return PrintArrows(window);
    }
    if (what == "about" && argc == 3) {
        return PrintAbout(std::atoi(argv[2]));
    }
    if (what == "menu") {
        MenuSearch search{0, nullptr};
        GetWindowThreadProcessId(window, &search.process);
        EnumWindows(FindMenu, reinterpret_cast<LPARAM>(&search));
        RECT rect;
        if (search.menu == nullptr || !GetWindowRect(search.menu, &rect)) {
            std::fprintf(stderr, "no menu is open\n");
            return 1;
        }
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
        return 0;
    }
    if (what == "versions" && argc == 3) {
        return PrintVersions(std::atoi(argv[2]));
    }
    std::fprintf(stderr,
                 "usage: WindowProbe "
                 "names|tooltip|message|arrows|about DPI|menu|versions DPI|desktop\n");
    return 2;
}
