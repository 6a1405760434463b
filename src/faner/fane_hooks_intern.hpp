// The inside of the page-load callbacks (src/faner/fane_hooks.hpp): the script run at a page's end and the
// quoting of a text into a script, for fane_hooks.cpp and its tests only.
#pragma once

#include <string>
#include <string_view>

#include "src/faner/fane_hooks.hpp"

namespace tarvo {

// A round trip through a finished page's document, in the program's own script world: its answer, the
// JSON text of an empty object (so it reaches the result callback JSON-encoded twice), says the document is
// still there; the title and the history visit wait for it. The page's icon comes from the engine
// (src/faner/fane_ikon.hpp), never from an address the page names.
inline constexpr std::string_view FERDIG_SKRIPT = "JSON.stringify({})";

// `text` as a double-quoted literal: \" \\ \t \r \n \0 escaped, other non-printing characters as \u{hex}.
std::string sitert_literal(std::string_view tekst);

}  // namespace tarvo
