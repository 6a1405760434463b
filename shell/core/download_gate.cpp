/*
 * Spends the one free download on the first request, refuses further ones until the gate is freed
 * again, and builds the log line for a refusal.
 */
#include "shell/core/download_gate.hpp"

#include "shell/text.hpp"

namespace shell::core {

DownloadGate::Decision DownloadGate::admit() {
  if (free_) {
    free_ = false;
    return {.allowed = true, .log = false};
  }
  // Read before the flag is set, so only the first refusal since new_document() gets true.
  const bool log = !logged_;
  logged_ = true;
  return {.allowed = false, .log = log};
}

std::string download_refused_line(std::string_view view, std::string_view uri) {
  constexpr std::size_t MAX = 120;
  uri = cut_at_char_boundary(uri, MAX);
  std::string line = "[shell] download refused in ";
  line += view;
  line += ", no input of the user's since the last one: ";
  line += uri;
  line += "; further ones of this page load are refused without a line";
  return line;
}

}  // namespace shell::core
