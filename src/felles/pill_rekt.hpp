// One bookmark-group pill as the chrome page measured it, sent with `start_fane_drag` so that a dragged tab
// can be dropped on a group. CSS pixels of the chrome web view, origin at the window's top-left corner.
// The page sends it as {"gruppeId", "x", "y", "w", "h"} (or those five values as an array); the router's
// argument reader turns that into this record.
#pragma once

#include <cstdint>

namespace tarvo {

struct PillRekt {
  std::int64_t gruppe_id = 0;  // "gruppeId": the bookmark group's id
  double x = 0;                // left edge
  double y = 0;                // top edge
  double w = 0;                // width
  double h = 0;                // height

  bool operator==(const PillRekt&) const = default;
};

}  // namespace tarvo
