#include "src/felles/tittel.hpp"

#include "shell/text.hpp"

namespace tarvo {

std::string kapp_tittel(std::string_view tittel) {
  // Fewer bytes than the limit in units can never be over it.
  if (tittel.size() <= MAKS_TITTEL_TEGN) return std::string(tittel);
  std::size_t enheter = 0;
  std::size_t i = 0;
  while (i < tittel.size()) {
    // The length of the character that starts here; a stray continuation byte counts as one.
    const std::size_t lengde = shell::utf8_claimed_length(static_cast<unsigned char>(tittel[i]));
    const std::size_t bredde = lengde == 4 ? 2 : 1;  // outside the basic plane: a surrogate pair
    if (enheter + bredde > MAKS_TITTEL_TEGN) break;
    enheter += bredde;
    i += lengde;
  }
  if (i > tittel.size()) i = tittel.size();
  return std::string(tittel.substr(0, i));
}

}  // namespace tarvo
