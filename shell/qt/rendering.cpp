/*
 * Matches known names anywhere in a lower-cased copy of the renderer string.
 */
#include "shell/qt/rendering.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace shell::qt {

bool software_rasterizer(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  // Taken as unsigned char, since std::tolower is undefined for negative values.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Entries must be lower case to match the lowered copy.
  constexpr std::string_view kSoftware[] = {"llvmpipe", "softpipe", "software rasterizer", "swiftshader"};
  return std::ranges::any_of(kSoftware, [&](std::string_view name) { return lower.contains(name); });
}

}  // namespace shell::qt
