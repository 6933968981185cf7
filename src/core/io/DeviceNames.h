#pragma once

// Windows' reserved device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$):
// a path whose last part is one of them, with any extension, in any case and in any
// folder, opens the device, not a file. The rule is written once here; the Windows
// exclusive file refuses such a path before anything is opened.

#include <string_view>

namespace valdrake {

// The reason a state at such a path cannot be opened, in the program's words.
inline constexpr const char* kNamesDevice = "it names a device, not a save state";

// Whether Windows takes `path` (UTF-8, '/' or '\' between its parts) for a device:
// "CON", "con.zst", "C:\games\Nul.zs1", "COM1.state", "CONOUT$". "CONSOLE.zst",
// "COM10" and "LPT0" are files.
bool NamesDevice(std::string_view path);

}  // namespace valdrake
