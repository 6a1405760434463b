#include "src/felles/skjermflate.hpp"

#include <algorithm>

namespace tarvo {

SkjermPunkt inne_paa_skjermen(SkjermPunkt hjorne, const shell::WorkArea& flate,
                              shell::LogicalSize storrelse) {
  const double s = flate.scale_factor > 0 ? flate.scale_factor : 1.0;
  auto inne = [](double v, double start, double lengde, double behov) {
    // Right or bottom edge first, then the left or top edge, which wins when the window does not fit.
    v = std::min(v, start + lengde - behov);
    return std::max(v, start);
  };
  return {inne(hjorne.x, flate.rect.x, flate.rect.width, storrelse.width * s),
          inne(hjorne.y, flate.rect.y, flate.rect.height, storrelse.height * s)};
}

}  // namespace tarvo
