#include <gtest/gtest.h>

#include "shell/qt/internal.hpp"

namespace shell::qt {
namespace {

// The shell's own resize, with no window manager: the pressed edges follow the pointer, the opposite ones
// stay, and the window never gets smaller than its minimum.
TEST(ResizedGeometry, ThePressedEdgesFollowThePointer) {
  const QRect start(100, 50, 1280, 820);
  const QSize minimum(400, 300);
  struct Case {
    const char* name;
    QPoint delta;
    Qt::Edges edges;
    QRect want;
  };
  const Case cases[] = {
      {"right edge out", {120, 40}, Qt::RightEdge, {100, 50, 1400, 820}},
      {"right edge in", {-120, 0}, Qt::RightEdge, {100, 50, 1160, 820}},
      {"left edge in: the right edge stays", {100, 0}, Qt::LeftEdge, {200, 50, 1180, 820}},
      {"top edge up", {0, -30}, Qt::TopEdge, {100, 20, 1280, 850}},
      {"bottom edge in", {0, -20}, Qt::BottomEdge, {100, 50, 1280, 800}},
      {"bottom-right corner", {10, 20}, Qt::RightEdge | Qt::BottomEdge, {100, 50, 1290, 840}},
      {"top-left corner", {-10, -20}, Qt::LeftEdge | Qt::TopEdge, {90, 30, 1290, 840}},
      {"right edge past the minimum", {-2000, 0}, Qt::RightEdge, {100, 50, 400, 820}},
      {"left edge past the minimum: held at it", {2000, 0}, Qt::LeftEdge, {980, 50, 400, 820}},
      {"top edge past the minimum", {0, 900}, Qt::TopEdge, {100, 570, 1280, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resized_geometry(start, c.delta, c.edges, minimum), c.want);
  }
}

}  // namespace
}  // namespace shell::qt
