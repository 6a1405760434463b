// The wall clock as the program stores it.
#pragma once

#include <cstdint>

namespace tarvo {

// Now in milliseconds since the UNIX epoch: whole seconds × 1000 plus the sub-second milliseconds,
// truncated; 0 for a clock set before the epoch. Any thread.
std::int64_t naa_ms();

}  // namespace tarvo
