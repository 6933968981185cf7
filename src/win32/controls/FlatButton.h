#pragma once

// The flat push button: an owner-drawn Win32 button with a thin frame and a focused colour.

#include "FormLook.h"

namespace valdrake::win32 {

// Flat push buttons: a 1-pixel frame in the shadow colour, the focused colour as the
// face while focused or held down, greyed text while disabled. While the mouse is over
// one its frame is raised, while it is held down sunken.
struct FlatButtonColours {
    COLORREF focused = ColourRef(app::kFlatButtonFocused);
    COLORREF frame = ColourRef(app::kFlatButtonFrame);
};
// Makes an owner-drawn button follow the mouse for the raised frame.
void TrackFlatButtonHover(HWND button);
void DrawFlatButton(const DRAWITEMSTRUCT& item, const FlatButtonColours& colours);

}  // namespace valdrake::win32
