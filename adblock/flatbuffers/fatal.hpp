// The engine's one way to stop: a broken invariant of the engine image (a missing required field, a
// misaligned image, a list index out of range, an image beyond 2 GiB) ends the program with a message on
// stderr. No list content can reach one of these; they guard the engine's own writers and readers.
//
// This header also routes every FlatBuffers assertion to that stop. FlatBuffers asserts with plain `assert`
// by default, which vanishes in release builds together with its 2 GiB guard; ours stays fatal in every
// build. The library target defines FLATBUFFERS_ASSERT=TARVO_FLATBUFFERS_ASSERT and names this file as
// FLATBUFFERS_ASSERT_INCLUDE for everything that links it, so the order of includes does not matter; the
// definition below covers a file compiled without those flags that includes this header first.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace adblock {

// Writes `message` and a line feed on stderr, then aborts. Any thread; never returns.
[[noreturn]] inline void fatal(std::string_view message) noexcept {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

// The message for a failed FlatBuffers assertion, from the asserted expression's text. The builder's size
// guard gets the engine's own wording; every other assertion is named by its expression.
inline std::string flatbuffers_assertion_message(std::string_view expression) {
  if (expression == "size() < FLATBUFFERS_MAX_BUFFER_SIZE") return "cannot grow buffer beyond 2 gigabytes";
  return "flatbuffers assertion failed: " + std::string(expression);
}

[[noreturn]] inline void flatbuffers_assertion_failed(const char* expression) noexcept {
  fatal(flatbuffers_assertion_message(expression));
}

}  // namespace adblock

#define TARVO_FLATBUFFERS_ASSERT(condition) \
  (static_cast<bool>(condition) ? static_cast<void>(0) : ::adblock::flatbuffers_assertion_failed(#condition))

#ifndef FLATBUFFERS_ASSERT
#define FLATBUFFERS_ASSERT TARVO_FLATBUFFERS_ASSERT
#endif
