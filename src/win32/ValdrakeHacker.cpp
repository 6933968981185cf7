// Valdrake Hacker for Windows: start-up. Creates the main window and then the About
// box, and runs the message loop until the main window is closed.

#include "About.h"
#include "FailureText.h"
#include "Valdrake.h"
#include "Version.h"
// After windows.h, which Valdrake.h brings.
#include <objbase.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    using namespace valdrake::win32;
    BecomeDpiAware();
    INITCOMMONCONTROLSEX classes{sizeof classes,
                                 ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // The window thread is a single-threaded COM apartment: the open dialog's shell
    // extensions and the accessible objects handed to screen readers need one.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComUser {
        bool initialised;
        ~ComUser() {
            if (initialised) {
                CoUninitialize();
            }
        }
    } const comUser{SUCCEEDED(com)};

    try {
        // --help and --version are answered in a message box (the program has no
        // console); a state named on the command line opens as a Load of it would.
        int count = 0;
        LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
        const std::wstring first = count > 1 && arguments != nullptr ? arguments[1] : L"";
        LocalFree(arguments);
        if (first == L"--help" || first == L"--version") {
            const std::string text =
                first == L"--version"
                    ? std::string(valdrake::kProgramTitle) + " " + valdrake::kVersion
                    : "Usage: valdrake-hacker [FILE]\n\nShows and edits the player values in "
                      "Valdrake save states; FILE, if given, is opened at start.";
            MessageBoxW(nullptr, Widen(text).c_str(), Widen(valdrake::kProgramTitle).c_str(),
                        MB_OK);
            return 0;
        }

        TfrmAbout frmAbout;
        TfrmVDRK4 frmVDRK4(frmAbout);
        frmVDRK4.Create(show);
        if (!first.empty()) {
            frmVDRK4.OpenFile(Narrow(first));
        }

        MSG message;
        BOOL got;
        while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
            // The shortcuts first; then Tab, Space, Return and Escape as in a dialog.
            if (frmVDRK4.HandleShortcut(message)) {
                continue;
            }
            if (!IsDialogMessageW(frmVDRK4.handle(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return got == 0 ? static_cast<int>(message.wParam) : 1;
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, Widen(valdrake::app::FailureText(error)).c_str(),
                    Widen(valdrake::kProgramTitle).c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
}
