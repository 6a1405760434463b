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

// Writes `linje` and a line end to standard error in one write, so lines from several threads never mix.
void logg_linje(std::string_view linje);

}  // namespace tarvo
