// The longest address the program keeps, shows or sends of a tab's page (in the tab list, the address bar,
// the shield's view, the session and the history). A page can push addresses of megabytes through its own
// history moves, and each would be copied into every one of those places; no server reads a request line
// of that length anyway.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::size_t MAKS_ADRESSE_BYTE = 32 * 1024;

// `adresse` (a serialised absolute URL) without its user name and password (uten_brukerinfo), which no
// place that keeps or shows an address may hold; that itself when it is at most MAKS_ADRESSE_BYTE bytes. A
// longer one in the first of these forms that fits, each still the same page of the same site: without its
// fragment; without its query and fragment; the site's root. An address without a host (data:) is cut at
// the limit between whole characters.
std::string kapp_adresse(std::string_view adresse);

}  // namespace tarvo
