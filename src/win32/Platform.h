#pragma once

// What the Windows window needs around the Win32 API itself: text between UTF-8 (the
// core's file names and the shared texts) and UTF-16 (the API), and the scaling of
// positions and fonts from the 96 pixels per inch the windows are laid out for.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace valdrake::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The windows are laid out in pixels at this resolution.
inline constexpr int kDesignDpi = 96;

// `pixels` at 96 DPI, at `dpi`.
inline int Scale(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi);
}

// Asks to be told each monitor's resolution (per-monitor v2) where Windows can, in case
// the manifest's setting was not taken; older Windows scale the program themselves.
void BecomeDpiAware();

// The resolution `window` is shown at; the system's before a window exists.
UINT DpiOf(HWND window);

// A system metric at `dpi` (GetSystemMetricsForDpi where Windows has it).
int MetricAt(int index, UINT dpi);

// The window rectangle that holds a client area of `client` for the given styles.
RECT WindowRectFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi);

// A font of `points` at `dpi`.
HFONT MakeFont(const wchar_t* family, int points, UINT dpi, int weight = FW_NORMAL);

// The width of one line of `text` in `font`, as `control` would draw it.
int TextWidth(HWND control, HFONT font, const wchar_t* text);

// Moves `window` to the centre of `owner`, but within the work area of the owner's monitor
// (the owner may sit at the screen's edge). Where `window` is larger than the work area,
// its title bar stays on it.
void CentreOver(HWND window, HWND owner);

// Shows `dialog` over `owner`, which takes no input meanwhile, with the keyboard focus on
// `focus`, and runs the messages (Tab, Return and Escape as in a dialog) until `showing`
// turns false; then hides the dialog. A request to end the program is left for the main
// loop.
void RunModal(HWND dialog, HWND owner, HWND focus, const bool& showing);

}  // namespace valdrake::win32
