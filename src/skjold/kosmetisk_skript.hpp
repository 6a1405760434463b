// The cosmetic script of a page: a style sheet that hides the elements the filter lists name for the page,
// and the list script the engine assigns to it, wrapped so that nothing inside can break the page.
//
// The page-load hook evaluates it in the tab on both load events unless the shield is off for the page's
// site. It carries no guard: each evaluation adds one more style element.
#pragma once

#include <string>
#include <string_view>

#include "adblock/engine.hpp"

namespace tarvo {

// `kosmetisk_skript`: the script for the page at `side_url` from the engine's cosmetic resources for it
// (hide_selectors and inject_script), or the empty text when there is nothing to do. Any thread.
std::string kosmetisk_skript(const adblock::Engine& motor, std::string_view side_url);

}  // namespace tarvo
