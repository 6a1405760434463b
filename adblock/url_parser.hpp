// The engine's own URL parser: small and fast, it normalises just enough of a URL to find its scheme and host
// and leaves everything after the host byte for byte as given. It is not a WHATWG parser: it validates
// nothing it does not need, never decodes, and never lower-cases an ASCII host (rule matching relies on
// that).
//
// Used for request and page URLs (Request::parse), and for the page URL of a cosmetic lookup, so that all
// engine callers see the same host for the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace adblock::url_parser {

// A normalised URL text and the byte positions of its parts.
struct ParsedUrlText {
  std::string text;
  std::size_t scheme_end = 0;  // position of the ':' that ends the scheme (= the scheme's length)
  std::size_t host_start = 0;  // host = text[host_start, host_end); equal when there is no host
  std::size_t host_end = 0;

  std::string_view scheme() const { return std::string_view(text).substr(0, scheme_end); }
  std::string_view host() const { return std::string_view(text).substr(host_start, host_end - host_start); }
};

// Why parse_text refused a text. No caller tells the kinds apart; they exist for tests and diagnostics.
enum class UrlError : std::uint8_t {
  Empty,       // nothing left after trimming
  BadScheme,   // first character not an ASCII letter, a character not allowed in a scheme, or no ':'
  FileScheme,  // "file:" URLs are never requests the engine judges
  BadHost,     // a non-ASCII host that IDNA refuses
};

// `text` without its leading and trailing characters of code 0x20 or below (controls and space).
std::string_view trim(std::string_view text) noexcept;

// The host of a text that parse_text takes as it is: after trimming, "http://" or "https://" in lower case,
// then a plain ASCII host (no userinfo, port or brackets, no tab or line break) of at least one byte, ended
// by
// '/', '?', '#', '\' or the end. Absent for any other text (which parse_text still parses). The host is the
// one parse_text gives for the text, as a view into `text`.
std::optional<std::string_view> plain_http_host(std::string_view text) noexcept;

// Normalises one URL text: trimmed, scheme lower-cased, "//" written after a special scheme (http, https, ws,
// wss, ftp, gopher) however many slashes or backslashes followed its ':', userinfo percent-encoded, a
// non-ASCII host converted to its ASCII (IDNA) form. A non-special scheme without "//" ("about:blank") parses
// without a host (host_start = host_end = scheme_end + 1).
std::expected<ParsedUrlText, UrlError> parse_text(std::string_view text);

// A parsed URL that has a host, with the host's registrable domain. Alias: `split_request_url` →
// `RequestUrl`, whose `domain_offset` is `domain_start` and whose `host_length` is host_end - host_start.
struct ParsedUrl {
  std::string text;
  std::size_t scheme_end = 0;
  std::size_t host_start = 0;
  std::size_t host_end = 0;
  // The registrable domain as a range relative to host_start; it always ends where the host ends. The whole
  // host when the public-suffix lookup gives no domain.
  std::size_t domain_start = 0;
  std::size_t domain_end = 0;

  std::string_view scheme() const { return std::string_view(text).substr(0, scheme_end); }
  std::string_view host() const { return std::string_view(text).substr(host_start, host_end - host_start); }
  std::string_view domain() const { return host().substr(domain_start, domain_end - domain_start); }
};

// parse_text plus the registrable domain; nothing when parse_text fails or the host is empty.
std::optional<ParsedUrl> parse(std::string_view text);

}  // namespace adblock::url_parser
