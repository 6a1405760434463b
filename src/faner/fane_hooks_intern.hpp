// The inside of the page-load callbacks (src/faner/fane_hooks.hpp): the script that reads a page's icon and
// the quoting of a text into a script, for fane_hooks.cpp and its tests only.
#pragma once

#include <string>
#include <string_view>

#include "src/faner/fane_hooks.hpp"

namespace tarvo {

// Reads a finished page's icon: the JSON text of {"favicon": the first non-empty href of a link whose rel
// holds the word "icon", in document order, else the page's origin + "/favicon.ico"}. Run in the
// program's own script world, where the page's changes to the DOM's and JSON's built-ins are not seen.
// Its value, being a text, reaches the result callback JSON-encoded twice.
inline constexpr std::string_view FAVICON_SKRIPT =
    "(function(){var f='';var l=document.getElementsByTagName('link');"
    "for(var i=0;i<l.length;i++){var r=(l[i].getAttribute('rel')||'').toLowerCase().split(/\\s+/);"
    "if(r.indexOf('icon')>=0&&l[i].getAttribute('href')&&l[i].href){f=l[i].href;break;}}"
    "return JSON.stringify({favicon:f||(location.origin+'/favicon.ico')});})()";

// `text` as a double-quoted literal: \" \\ \t \r \n \0 escaped, other non-printing characters as \u{hex}.
std::string sitert_literal(std::string_view tekst);

}  // namespace tarvo
