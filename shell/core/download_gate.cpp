#include "shell/core/download_gate.hpp"

namespace shell::core {

DownloadGate::Decision DownloadGate::admit() {
  if (free_) {
    free_ = false;
    return {.allowed = true, .log = false};
  }
  const bool log = !logged_;
  logged_ = true;
  return {.allowed = false, .log = log};
}

std::string download_refused_line(std::string_view view, std::string_view uri) {
  constexpr std::size_t MAX = 120;
  if (uri.size() > MAX) {
    std::size_t end = MAX;
    while (end > 0 && (static_cast<unsigned char>(uri[end]) & 0xC0) == 0x80) --end;
    uri = uri.substr(0, end);
  }
  std::string line = "[shell] download refused in ";
  line += view;
  line += ", no input of the user's since the last one: ";
  line += uri;
  line += "; further ones of this page load are refused without a line";
  return line;
}

}  // namespace shell::core
