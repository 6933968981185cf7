#pragma once

class QWidget;

namespace valdrake::gui {

// The windows are laid out, to the pixel, for Tahoma 8 pt (and the About box's link for
// MS Sans Serif). Where the system has no such fonts, the metric-compatible ones that
// Wine ships (Debian's fonts-wine) are taken if installed; otherwise Qt falls back to
// the closest font it has.
void UseWindowsFonts();

// The layouts were made for 96 DPI. Where the display is scaled (a device pixel ratio
// other than 1, or another logical DPI) a bitmap-only face, such as MS Sans Serif with
// its glyphs at 13, 16 and 20 pixels only, comes out small and spread apart; such faces
// in `window` give way to Tahoma, which scales, and come back at 96 DPI. Called as the
// window is shown.
void UseScalableFacesWhenScaled(QWidget* window);

}  // namespace valdrake::gui
