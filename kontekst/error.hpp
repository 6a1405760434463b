// The error value of the application context: a short English text that start-up prints before it
// ends the process.
#pragma once

#include <string>

namespace kontekst {

struct Error {
  std::string text;
};

}  // namespace kontekst
