#include "kontekst/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace kontekst {

WindowIcon default_window_icon() {
  constexpr std::uint32_t size = 32;
  constexpr double radius = 7.0;  // of the rounded square; everything outside it stays transparent
  constexpr double centre = (size - 1) / 2.0;

  WindowIcon icon{size, size, std::vector<std::uint8_t>(size * size * 4, 0)};
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      // Distance from the rounded square's inner corner box decides whether the pixel is inside it.
      const double dx = std::max(0.0, std::abs(x - centre) - (centre - radius));
      const double dy = std::max(0.0, std::abs(y - centre) - (centre - radius));
      if (dx * dx + dy * dy > radius * radius) continue;

      // The shield: straight sides down to the middle, then narrowing to a point.
      bool shield = false;
      if (y >= 7 && y <= 25) {
        const double half = y <= 16 ? 8.5 : 8.5 * (25.0 - y) / 9.0;
        shield = std::abs(x - centre) <= half;
      }
      std::uint8_t* px = &icon.rgba[(y * size + x) * 4];
      if (shield) {
        px[0] = 0xF4, px[1] = 0xF6, px[2] = 0xFB;
      } else {
        px[0] = 0x2B, px[1] = 0x5F, px[2] = 0xD9;
      }
      px[3] = 0xFF;
    }
  }
  return icon;
}

}  // namespace kontekst
