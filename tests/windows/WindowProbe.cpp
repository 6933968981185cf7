// What a screen reader and a sighted user see of the running Windows window, read from
// another process as they would: the accessible name and value of each control the Tab
// key reaches (Microsoft Active Accessibility), and the text of a tooltip the window
// shows, and the text of a message box it shows. Prints one line per item, for the Wine
// window test to compare.
//
// Usage: WindowProbe names     each control: "NAME|VALUE|DESCRIPTION"
//        WindowProbe tooltip   each visible tooltip of the window's program: its text
//        WindowProbe message   each visible message box of the window's program: its text

#include <windows.h>

// The interface identifiers are defined here: MinGW's import library has no data for them.
#include <initguid.h>

#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    return narrow;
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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: WindowProbe names|tooltip|message\n");
        return 2;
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
    std::fprintf(stderr, "usage: WindowProbe names|tooltip|message\n");
    return 2;
}
