#pragma once

// The form's look (app/WindowForms.h) in the Win32 API's terms: its colours and fonts.

#include "Platform.h"
#include "WindowForms.h"

namespace valdrake::win32 {

inline COLORREF ColourRef(const app::Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// `font` at `dpi`.
inline HFONT MakeFont(const app::FontSpec& font, UINT dpi) {
    return MakeFont(Widen(font.family).c_str(), font.points, dpi, font.bold ? FW_BOLD : FW_NORMAL);
}

}  // namespace valdrake::win32
