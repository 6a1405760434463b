// The inside of the internal pages (src/faner/intern_side.hpp): the record of one page as a tab and the
// labels and pages of the five, for intern_side.cpp and its test only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/faner/intern_side.hpp"

namespace tarvo {

// One internal page as a tab of a window: its web-view label and the embedded page it shows.
struct InternSide {
  std::string etikett;  // window label + the page's suffix
  std::string side;     // the embedded page, query included
  bool operator==(const InternSide&) const = default;
};

InternSide innstillinger_side(std::string_view vindu);  // "{vindu}-settings", "settings.html"
InternSide bokmerker_side(std::string_view vindu);      // "{vindu}-bokmerker", "bokmerker.html"
InternSide downloads_side(std::string_view vindu);      // "{vindu}-downloads", "downloads.html"
InternSide historikk_side(std::string_view vindu);      // "{vindu}-history", "history.html"
// "{vindu}-arkiv-{id}", "arkiv.html?id={id}", the id in decimal.
InternSide arkiv_side(std::string_view vindu, std::int64_t bokmerke_id);

}  // namespace tarvo
