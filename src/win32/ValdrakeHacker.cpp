// Valdrake Hacker for Windows: start-up. Creates the main window and then the About
// box, and runs the message loop until the main window is closed.

#include "About.h"
#include "FailureText.h"
#include "Valdrake.h"
#include "Version.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    using namespace valdrake::win32;
    BecomeDpiAware();
    INITCOMMONCONTROLSEX classes{sizeof classes,
                                 ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);

    try {
        TfrmAbout frmAbout;
        TfrmVDRK4 frmVDRK4(frmAbout);
        frmVDRK4.Create(show);

        MSG message;
        BOOL got;
        while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
            // Tab, Space, Return and Escape as in a dialog.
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
