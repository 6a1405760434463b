// The default window icon: used by the shell for every window that sets no icon of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace kontekst {

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width × height pixels, 8-bit R, G, B, A, rows top to bottom
};

// 32 × 32, 4,096 bytes, transparent at its corners: the shield of the program on a rounded square.
WindowIcon default_window_icon();

}  // namespace kontekst
