/*
 * Prepares and writes diagnostic lines. Control bytes are escaped before the real line end is
 * added, so the only raw newline written is the final one.
 */
#include "src/felles/logg.hpp"

#include <cstdio>

#include "shell/text.hpp"

namespace tarvo {

std::string_view kutt_ved_tegngrense(std::string_view tekst, std::size_t maks) {
  return shell::cut_at_char_boundary(tekst, maks);
}

std::string escape_kontrolltegn(std::string_view tekst) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string ut;
  ut.reserve(tekst.size());
  for (const char c : tekst) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly count as
    // control bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      ut.push_back(c);
    } else if (b == '\n') {
      ut += "\\n";
    } else if (b == '\r') {
      ut += "\\r";
    } else if (b == '\t') {
      ut += "\\t";
    } else {
      ut += "\\x";
      // 0x1B gives 1, then B.
      ut.push_back(HEX[b >> 4]);
      ut.push_back(HEX[b & 0x0F]);
    }
  }
  return ut;
}

void logg_linje(std::string_view linje) {
  std::string ut = escape_kontrolltegn(linje);
  ut.push_back('\n');
  std::fwrite(ut.data(), 1, ut.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tarvo
