/*
 * Turns the system clock into a millisecond count that is never negative.
 */
#include "src/felles/tid.hpp"

#include <chrono>

namespace tarvo {

std::int64_t naa_ms() {
  const auto siden = std::chrono::system_clock::now().time_since_epoch();
  if (siden.count() < 0) return 0;
  const auto sek = std::chrono::duration_cast<std::chrono::seconds>(siden);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(siden - sek);
  // Truncates: 1.9996 s gives 1 × 1000 + 999 = 1999.
  return static_cast<std::int64_t>(sek.count()) * 1000 + static_cast<std::int64_t>(ns.count() / 1'000'000);
}

}  // namespace tarvo
