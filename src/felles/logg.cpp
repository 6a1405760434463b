#include "src/felles/logg.hpp"

#include <cstdio>

namespace tarvo {

std::string_view kutt_ved_tegngrense(std::string_view tekst, std::size_t maks) {
  if (tekst.size() <= maks) return tekst;
  std::size_t slutt = maks;
  // Byte `slutt` is the first one left out; while it continues a character, that character would be split.
  while (slutt > 0 && (static_cast<unsigned char>(tekst[slutt]) & 0xC0) == 0x80) --slutt;
  return tekst.substr(0, slutt);
}

void logg_linje(std::string_view linje) {
  std::string ut;
  ut.reserve(linje.size() + 1);
  ut.append(linje).push_back('\n');
  std::fwrite(ut.data(), 1, ut.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tarvo
