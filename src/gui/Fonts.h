#pragma once

// The windows are laid out, to the pixel, for Tahoma 8 pt (and the About box's link for
// MS Sans Serif). Where the system has no such fonts, the metric-compatible ones that
// Wine ships (Debian's fonts-wine) are taken if installed; otherwise Qt falls back to
// the closest font it has.
void UseWindowsFonts();
