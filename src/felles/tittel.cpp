#include "src/felles/tittel.hpp"

namespace tarvo {

std::string kapp_tittel(std::string_view tittel) {
  // Fewer bytes than the limit in units can never be over it.
  if (tittel.size() <= MAKS_TITTEL_TEGN) return std::string(tittel);
  std::size_t enheter = 0;
  std::size_t i = 0;
  while (i < tittel.size()) {
    const auto b = static_cast<unsigned char>(tittel[i]);
    // The length of the character that starts here; a stray continuation byte counts as one.
    std::size_t lengde = 1;
    if (b >= 0xF0) {
      lengde = 4;
    } else if (b >= 0xE0) {
      lengde = 3;
    } else if (b >= 0xC0) {
      lengde = 2;
    }
    const std::size_t bredde = lengde == 4 ? 2 : 1;  // outside the basic plane: a surrogate pair
    if (enheter + bredde > MAKS_TITTEL_TEGN) break;
    enheter += bredde;
    i += lengde;
  }
  if (i > tittel.size()) i = tittel.size();
  return std::string(tittel.substr(0, i));
}

}  // namespace tarvo
