#include "src/skjold/kosmetisk_skript.hpp"

#include "adblock/cosmetic_filter_cache.hpp"
#include "src/felles/json.hpp"
#include "src/skjold/kosmetisk_skript_intern.hpp"

namespace tarvo {

std::string kosmetisk_skript_tekst(std::string_view stil, std::string_view skript) {
  if (stil.empty() && skript.empty()) return {};
  std::string ut = "(function(){try{";
  if (!stil.empty()) {
    // The texts go in as JSON string literals, which a script reads back unchanged whatever quotes,
    // backslashes or line breaks they hold.
    ut += "var s=document.createElement('style');s.setAttribute('data-tarvonett','adblock');s.textContent=";
    ut += json_streng(stil);
    ut += ";(document.head||document.documentElement).appendChild(s);";
  }
  if (!skript.empty()) {
    ut += "eval(";
    ut += json_streng(skript);
    ut += ");";
  }
  ut += "}catch(e){}})();";
  return ut;
}

std::string kosmetisk_skript(const adblock::Engine& motor, std::string_view side_url) {
  const adblock::CosmeticResources ressurser = motor.cosmetic_resources_for_url(side_url);
  return kosmetisk_skript_tekst(stil_tekst(ressurser.hide_selectors), ressurser.inject_script);
}

}  // namespace tarvo
