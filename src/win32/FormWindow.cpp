#include "FormWindow.h"

#include "Version.h"

namespace valdrake::win32 {

void ShowFailure(HWND owner, const std::string& text) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace valdrake::win32
