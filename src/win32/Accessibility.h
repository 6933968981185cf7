#pragma once

// What a screen reader says of a control (Microsoft Active Accessibility): the name read
// before its value and a description of what it holds or does.

#include <string>

#include "Platform.h"

namespace valdrake::win32 {

// From now on `control` answers a screen reader's WM_GETOBJECT with the system's own
// accessible object for it, whose name (unless `name` is empty, when the control's text
// names it) and description are these. Kept until the control is destroyed.
void SetAccessibleText(HWND control, std::wstring name, std::wstring description);

}  // namespace valdrake::win32
