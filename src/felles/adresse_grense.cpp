#include "src/felles/adresse_grense.hpp"

#include <algorithm>

#include "src/felles/logg.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

std::string kapp_adresse(std::string_view adresse_inn) {
  // No user name or password is kept or shown, whatever the length.
  const std::string trygg = uten_brukerinfo(adresse_inn);
  const std::string_view adresse = trygg;
  if (adresse.size() <= MAKS_ADRESSE_BYTE) return trygg;
  // "scheme://authority", the scheme ending at the first colon.
  const std::size_t skille = adresse.find("://");
  if (skille != std::string_view::npos && skille == adresse.find(':')) {
    const std::size_t start = skille + 3;
    const std::size_t autoritet_slutt = std::min(adresse.find_first_of("/?#", start), adresse.size());
    const std::string_view autoritet = adresse.substr(start, autoritet_slutt - start);
    const std::string opphav = std::string(adresse.substr(0, start)) + std::string(autoritet);
    const std::string_view rest = adresse.substr(autoritet_slutt);
    const std::size_t hash = std::min(rest.find('#'), rest.size());
    const std::size_t sti_slutt = std::min(rest.find('?'), hash);
    std::string_view sti = rest.substr(0, sti_slutt);
    if (sti.empty()) sti = "/";
    const std::string_view sporring = rest.substr(sti_slutt, hash - sti_slutt);
    if (opphav.size() + sti.size() + sporring.size() <= MAKS_ADRESSE_BYTE) {
      return opphav + std::string(sti) + std::string(sporring);
    }
    if (opphav.size() + sti.size() <= MAKS_ADRESSE_BYTE) return opphav + std::string(sti);
    if (opphav.size() + 1 <= MAKS_ADRESSE_BYTE) return opphav + "/";
  }
  return std::string(kutt_ved_tegngrense(adresse, MAKS_ADRESSE_BYTE));
}

}  // namespace tarvo
