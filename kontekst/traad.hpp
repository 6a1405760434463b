// Running a piece of start-up work on a thread of its own with a stack of a given size, and waiting for it.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "kontekst/error.hpp"

namespace kontekst {

// Starts a thread named `name` (cut to the 15 bytes the system keeps) with a stack of `stack_bytes`, runs
// `body` on it and joins it. Fails, without running `body`, when the thread cannot be created; the text
// then carries the system's error. `body` must not throw.
std::expected<void, Error> kjoer_paa_egen_traad(std::string_view name, std::size_t stack_bytes,
                                                std::function<void()> body);

}  // namespace kontekst
