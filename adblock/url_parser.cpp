#include "adblock/url_parser.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "adblock/utils.hpp"

namespace adblock::url_parser {

namespace {

bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_tab_or_newline(char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }

// Byte classes for the authority scan: the bytes that end it, and those that make it more than a plain host.
constexpr std::uint8_t ENDS_AUTHORITY = 1;          // '/', '?', '#'
constexpr std::uint8_t ENDS_SPECIAL_AUTHORITY = 2;  // '\', for special schemes
constexpr std::uint8_t NOT_PLAIN_HOST = 4;  // '@', ':', '[', ']', tab, line feed, carriage return, non-ASCII
constexpr std::array<std::uint8_t, 256> BYTE_CLASS = [] {
  std::array<std::uint8_t, 256> classes{};
  for (const unsigned char c : {'/', '?', '#'}) classes[c] |= ENDS_AUTHORITY;
  classes['\\'] |= ENDS_SPECIAL_AUTHORITY;
  for (const unsigned char c : {'@', ':', '[', ']', '\t', '\n', '\r'}) classes[c] |= NOT_PLAIN_HOST;
  for (std::size_t c = 0x80; c < 256; ++c) classes[c] |= NOT_PLAIN_HOST;
  return classes;
}();

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "gopher";
}

// The userinfo percent-encode set of the URL Standard, plus every non-ASCII byte.
bool needs_userinfo_encoding(unsigned char b) {
  if (b < 0x20 || b >= 0x7F) return true;
  switch (b) {
    case ' ':
    case '"':
    case '#':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

void append_userinfo_part(std::string& out, std::string_view part) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (char ch : part) {
    const auto b = static_cast<unsigned char>(ch);
    if (needs_userinfo_encoding(b)) {
      out.push_back('%');
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string without_tabs_and_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (!is_tab_or_newline(ch)) out.push_back(ch);
  }
  return out;
}

}  // namespace

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

std::optional<std::string_view> plain_http_host(std::string_view input) noexcept {
  const std::string_view text = trim(input);
  const std::size_t prefix = text.starts_with("https://") ? 8 : text.starts_with("http://") ? 7 : 0;
  if (prefix == 0) return std::nullopt;
  constexpr std::uint8_t STOPS = ENDS_AUTHORITY | ENDS_SPECIAL_AUTHORITY;
  std::size_t end = prefix;
  std::uint8_t classes = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they are there: where the first byte that ends the host stands, and
  // whether a byte before it keeps the host from being plain.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (end + 16 <= text.size()) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
    const __m128i stops = _mm_or_si128(_mm_or_si128(is('/'), is('?')), _mm_or_si128(is('#'), is('\\')));
    const __m128i not_plain =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('@'), is(':')), _mm_or_si128(is('['), is(']'))),
                     _mm_or_si128(_mm_or_si128(is('\t'), is('\n')),
                                  _mm_or_si128(is('\r'), _mm_cmplt_epi8(block, _mm_setzero_si128()))));
    const unsigned stop_bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
    const unsigned bad_bits = static_cast<unsigned>(_mm_movemask_epi8(not_plain));
    const unsigned before_stop = stop_bits == 0 ? 0xffffu : (stop_bits & (0u - stop_bits)) - 1u;
    if ((bad_bits & before_stop) != 0) return std::nullopt;
    if (stop_bits != 0) {
      end += static_cast<std::size_t>(std::countr_zero(stop_bits));
      return end == prefix ? std::nullopt
                           : std::optional<std::string_view>(text.substr(prefix, end - prefix));
    }
    end += 16;
  }
#endif
  while (end < text.size()) {
    const std::uint8_t c = BYTE_CLASS[static_cast<unsigned char>(text[end])];
    if ((c & STOPS) != 0) break;
    classes |= c;
    ++end;
  }
  // An empty host, or a '/' or '\' right after the slashes (which the steps of parse_text skip), is not
  // taken here.
  if ((classes & NOT_PLAIN_HOST) != 0 || end == prefix) return std::nullopt;
  return text.substr(prefix, end - prefix);
}

std::expected<ParsedUrlText, UrlError> parse_text(std::string_view input) {
  // Surrounding controls and spaces are not part of the URL.
  const std::string_view text = trim(input);
  if (text.empty()) return std::unexpected(UrlError::Empty);

  ParsedUrlText result;
  std::string& out = result.text;

  // Nearly every URL the engine sees is "http://" or "https://" in lower case with a plain host. Such a text
  // is already what the steps below would write: it is taken as it is, in one copy.
  if (const std::optional<std::string_view> host = plain_http_host(text)) {
    out.assign(text);
    result.host_start = static_cast<std::size_t>(host->data() - text.data());
    result.scheme_end = result.host_start - 3;
    result.host_end = result.host_start + host->size();
    return result;
  }
  out.reserve(text.size() + 2);

  // Scheme: an ASCII letter, then letters (lower-cased), digits, '+', '-', '.', up to the first ':'.
  if (!is_ascii_letter(text[0])) return std::unexpected(UrlError::BadScheme);
  std::size_t pos = 0;
  for (;; ++pos) {
    if (pos >= text.size()) return std::unexpected(UrlError::BadScheme);
    const char ch = text[pos];
    if (ch == ':') break;
    if (is_ascii_letter(ch)) {
      out.push_back(static_cast<char>(ch | 0x20));
    } else if (is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
      out.push_back(ch);
    } else {
      return std::unexpected(UrlError::BadScheme);
    }
  }
  result.scheme_end = out.size();
  out.push_back(':');
  ++pos;  // past ':'

  // Kind of scheme.
  const std::string_view scheme(out.data(), result.scheme_end);
  if (scheme == "file") return std::unexpected(UrlError::FileScheme);
  const bool special = is_special_scheme(scheme);

  if (special) {
    // Any run of '/' and '\' (none included) becomes "//".
    while (pos < text.size() && (text[pos] == '/' || text[pos] == '\\')) ++pos;
  } else if (text.substr(pos).starts_with("//")) {
    // A non-special scheme with "//" has an authority.
    pos += 2;
  } else {
    // Without "//" there is no host: "about:blank", "data:…".
    for (std::size_t i = pos; i < text.size(); ++i) {
      const char ch = text[i];
      out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch | 0x20) : ch);
    }
    result.host_start = result.host_end = result.scheme_end + 1;
    return result;
  }
  out.append("//");

  // Authority: up to the first '/', '?', '#' (and '\' for special schemes).
  const std::uint8_t stops = special ? (ENDS_AUTHORITY | ENDS_SPECIAL_AUTHORITY) : ENDS_AUTHORITY;
  std::size_t authority_end = pos;
  while (authority_end < text.size() &&
         (BYTE_CLASS[static_cast<unsigned char>(text[authority_end])] & stops) == 0) {
    ++authority_end;
  }
  const std::string_view authority = text.substr(pos, authority_end - pos);

  // Nearly every authority is a plain ASCII host: no userinfo, port or brackets, no tab or line break. It is
  // then the host, written as it is (what the steps below come to for it).
  std::uint8_t classes = 0;
  for (char ch : authority) classes |= BYTE_CLASS[static_cast<unsigned char>(ch)];
  if ((classes & NOT_PLAIN_HOST) == 0 && !authority.empty()) {
    result.host_start = out.size();
    out.append(authority);
    result.host_end = out.size();
    out.append(text.substr(authority_end));
    return result;
  }

  // Userinfo: everything before the last '@'; written only when user or password is non-empty.
  std::size_t host_from = pos;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string userinfo = without_tabs_and_newlines(authority.substr(0, at));
    const std::size_t colon = userinfo.find(':');
    const std::string_view user = std::string_view(userinfo).substr(0, colon);
    const std::string_view password =
        colon == std::string::npos ? std::string_view() : std::string_view(userinfo).substr(colon + 1);
    if (!user.empty() || !password.empty()) {
      append_userinfo_part(out, user);
      if (!password.empty()) {
        out.push_back(':');
        append_userinfo_part(out, password);
      }
      out.push_back('@');
    }
    host_from = pos + at + 1;
  }

  // Host: up to the end of the authority or a ':' outside square brackets.
  std::size_t host_to = host_from;
  int bracket_depth = 0;
  while (host_to < authority_end) {
    const char ch = text[host_to];
    if (ch == '[') {
      ++bracket_depth;
    } else if (ch == ']') {
      if (bracket_depth > 0) --bracket_depth;
    } else if (ch == ':' && bracket_depth == 0) {
      break;
    }
    ++host_to;
  }
  // Tabs and newlines in a host are rare: only then is a cleaned copy made.
  std::string_view host = text.substr(host_from, host_to - host_from);
  std::string cleaned_host;
  if (std::any_of(host.begin(), host.end(), is_tab_or_newline)) {
    cleaned_host = without_tabs_and_newlines(host);
    host = cleaned_host;
  }
  result.host_start = out.size();
  if (is_ascii(host)) {
    // An ASCII host is written as it is: no lower-casing, no validation.
    out.append(host);
  } else {
    std::optional<std::string> ascii = idna_to_ascii(host);
    if (!ascii) return std::unexpected(UrlError::BadHost);
    out.append(*ascii);
  }
  result.host_end = out.size();

  // Port, path, query and fragment byte for byte.
  out.append(text.substr(host_to));
  return result;
}

std::optional<ParsedUrl> parse(std::string_view text) {
  auto parsed = parse_text(text);
  if (!parsed || parsed->host_end <= parsed->host_start) return std::nullopt;
  ParsedUrl url;
  url.scheme_end = parsed->scheme_end;
  url.host_start = parsed->host_start;
  url.host_end = parsed->host_end;
  url.text = std::move(parsed->text);
  const std::string_view host = url.host();
  url.domain_start = registrable_domain_offset(host);
  url.domain_end = host.size();
  return url;
}

}  // namespace adblock::url_parser
