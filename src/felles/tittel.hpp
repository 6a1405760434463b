// The longest title the program keeps or sends of a page: as many characters as the web engine keeps of a
// document's title (counted as it counts them, in UTF-16 units), so that a page cannot push megabytes into
// the history, the chrome or the session through its title.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::size_t MAKS_TITTEL_TEGN = 4096;

// `tittel` (UTF-8) cut after its first MAKS_TITTEL_TEGN UTF-16 units, between whole characters; a shorter
// title unchanged.
std::string kapp_tittel(std::string_view tittel);

}  // namespace tarvo
