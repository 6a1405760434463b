// A web-page tab's icon in the tab strip: the engine's icon of the page, as the small PNG the shell hands
// the program, goes to the window's chrome as a data: address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace tarvo {

// The engine has a new icon for tab `id`'s page (`png`: no bytes when the page shows none): "fane-oppdatert"
// {"favicon": its data: address (src/felles/ikon.hpp), or null when it has none or the picture is over the
// bounds, "id"} to the window's chrome. Main thread.
void paa_ikon_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     const std::vector<std::uint8_t>& png);

}  // namespace tarvo
