// Colours the program itself paints with, outside its pages' style sheets.
#pragma once

#include <cstdint>

namespace tarvo {

// The background of the chrome and of every page of the program (0xRRGGBB): the windows, the program's web
// views and the popups show it from their first frame, before their page has painted.
inline constexpr std::uint32_t SIDE_BAKGRUNN = 0x1a1d2e;

}  // namespace tarvo
