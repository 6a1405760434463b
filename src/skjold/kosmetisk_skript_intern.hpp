// The inside of the cosmetic script (src/skjold/kosmetisk_skript.hpp): the style text and the script text,
// for kosmetisk_skript.cpp and its test only.
#pragma once

#include "src/skjold/kosmetisk_skript.hpp"

namespace tarvo {

// The rule that hides one selector's elements, appended to the selector.
inline constexpr std::string_view SKJUL_REGEL = " { display: none !important; }";

// The style text: one rule per selector, the rules separated by a line feed, in no particular order; empty
// for no selectors. One rule each, so a selector the browser cannot parse (":has-text(", or ":has(" on an
// older engine) voids only its own rule and not all hiding on the page.
// Any range of texts (the engine's set of selectors, a list in a test).
template <class Selektorer>
std::string stil_tekst(const Selektorer& selektorer) {
  std::string stil;
  for (const auto& selektor : selektorer) {
    if (!stil.empty()) stil.push_back('\n');
    stil.append(std::string_view(selektor)).append(SKJUL_REGEL);
  }
  return stil;
}

// The script text from the page's style text and list script, or the empty text when both are empty:
// "(function(){try{" + [style element with data-tarvonett="adblock", appended to the head or else the root
// element] + ["eval(" + list script + ");"] + "}catch(e){}})();", both texts written as JSON string literals.
std::string kosmetisk_skript_tekst(std::string_view stil, std::string_view skript);

}  // namespace tarvo
