// Absolute URLs the way a browser's address bar reads them: a WHATWG-style parse and serialisation for the
// special schemes (http, https, ws, wss, ftp), enough of it for the others to name their scheme.
//
// The tab code checks every address it opens or navigates to with this parser (only http and https pass),
// stores the serialisation as the tab's address, and hands it to the web view.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tarvo {

struct Url {
  std::string href;  // the serialisation: lower-case scheme and host, default port dropped, "/" path at least
  std::string scheme;  // lower case, without the ':'
  std::string host;    // serialised host; empty for schemes without one

  bool operator==(const Url&) const = default;
};

// Parses `input` as an absolute URL: C0 controls and spaces at both ends are dropped, tabs and line breaks
// anywhere. Errors, in the wording the pages see: "relative URL without a base" (no scheme), "empty host",
// "invalid port number", "invalid domain character", "invalid IPv4 address", "invalid IPv6 address",
// "invalid international domain name".
std::expected<Url, std::string> parse_url(std::string_view input);

// True when the scheme is exactly "http" or "https".
bool er_http_url(const Url& url);

// `adresse` (an absolute URL as the engine or parse_url writes it) without the user name and password of its
// authority: the form every address the program shows or stores takes. The authority is what follows
// "scheme://" (the scheme being the text before the first ':') up to the first "/", "?" or "#" (for the
// special schemes a backslash too); its user info is everything up to its last "@". Anything else (an address
// without an authority, such as "tarvo:nyfane" or data:, or one without user info) comes back unchanged, and
// so does every other part: host, port, path, query and fragment.
std::string uten_brukerinfo(std::string_view adresse);

}  // namespace tarvo
