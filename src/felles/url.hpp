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

}  // namespace tarvo
