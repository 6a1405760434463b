// Points on the screen and keeping a window inside a screen's work area (the screen without its panels):
// the rule a torn-off tab's window and every popup follow so that they never open partly off the screen.
#pragma once

#include "shell/shell.hpp"

namespace tarvo {

// A point on the screen in physical pixels, as the tab-drag code computes it.
struct SkjermPunkt {
  double x = 0;
  double y = 0;
};

// The corner `hjorne` moved as little as needed for a window of `storrelse` (logical pixels, at the work
// area's scale) to lie inside the work area, so that its title bar with the window buttons is on the screen;
// a window wider or taller than the area keeps its top-left corner on it.
SkjermPunkt inne_paa_skjermen(SkjermPunkt hjorne, const shell::WorkArea& flate, shell::LogicalSize storrelse);

}  // namespace tarvo
