// Diagnostic lines on the standard error stream. Each line begins with a bracketed tag naming the module
// or command ("[adblock]", "[session]", "[download][7] "); there is no log file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// How much of an address a log line shows: 120 bytes in general, 80 in the download lines.
inline constexpr std::size_t LOGG_ADRESSE_MAKS = 120;
inline constexpr std::size_t LOGG_DOWNLOAD_ADRESSE_MAKS = 80;

// The longest prefix of `tekst` of at most `maks` bytes that does not split a UTF-8 character.
std::string_view kutt_ved_tegngrense(std::string_view tekst, std::size_t maks);

// `tekst` with every control byte (0x00 to 0x1F and DEL) written out as an escape: "\\n", "\\r", "\\t" or
// "\\x1B", so a name or an address from the web can neither split a line nor reach the terminal raw.
std::string escape_kontrolltegn(std::string_view tekst);

// Writes `linje`, its control bytes escaped, and a line end to standard error in one write, so lines from
// several threads never mix.
void logg_linje(std::string_view linje);

}  // namespace tarvo
