// Feeds one session-file text through the session reader (what start-up does with session.json). Checks
// what must hold for any input: no crash, no undefined behaviour, and a session once read is written and
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/faner/session.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tekst(reinterpret_cast<const char*>(data), size);
  const std::optional<tarvo::Session> session = tarvo::tolk_session(tekst);
  if (!session) return 0;
  check(tarvo::tolk_session(tarvo::session_tekst(*session)) == *session);
  return 0;
}
