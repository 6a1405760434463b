// Text helpers for every layer above the filter engine: building short texts (error texts, log lines)
// without <format>, which g++ 12 lacks; reading, writing and cutting UTF-8; Unicode white space. Header
// only and free of dependencies, so that the Qt-free core (shell/core/) and the program (src/) use the same
// code.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace shell::detail {

inline void append_one(std::string& out, std::string_view s) { out += s; }
inline void append_one(std::string& out, const char* s) { out += s; }
inline void append_one(std::string& out, const std::string& s) { out += s; }
inline void append_one(std::string& out, char c) { out += c; }
inline void append_one(std::string& out, bool b) { out += b ? "true" : "false"; }
template <class T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> &&
         !std::same_as<T, char>) void append_one(std::string& out, T value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);  // shortest form: 1280, 0.5, -20000
  out.append(buf, ec == std::errc() ? end : buf);
}

// cat("window `", label, "` not found")
template <class... Args>
std::string cat(const Args&... args) {
  std::string out;
  (append_one(out, args), ...);
  return out;
}

}  // namespace shell::detail

namespace shell {

// ---- UTF-8 ----

// The length of the well-formed UTF-8 character at the start of `s`, with its code point in `cp`; 0 when
// `s` is empty or starts with no such character (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, beyond U+10FFFF). `cp` is unspecified then.
inline std::size_t utf8_decode(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The length a UTF-8 sequence starting with byte `b` claims, without looking at what follows: 4 from 0xF0,
// 3 from 0xE0, 2 from 0xC0, else 1 (ASCII, and a stray continuation byte on its own). For stepping through
// text that is known to be UTF-8 or where a broken sequence may stay in one piece.
inline std::size_t utf8_claimed_length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Appends `cp` as UTF-8 (one to four bytes). `cp` is at most U+10FFFF and no surrogate; the caller has
// replaced those.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The longest prefix of `s` of at most `max` bytes that does not split a UTF-8 character: the cut moves back
// over continuation bytes. Bytes that are not UTF-8 are kept as they are.
inline std::string_view cut_at_char_boundary(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t end = max;
  // Byte `end` is the first one left out; while it continues a character, that character would be split.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// ---- Unicode white space ----

// Length in bytes of the Unicode white-space character that starts `s` (U+0009-000D, 0020, 0085, 00A0,
// 1680, 2000-200A, 2028, 2029, 202F, 205F, 3000), or 0.
inline std::size_t leading_unicode_space(std::string_view s) {
  char32_t cp = 0;
  const std::size_t len = utf8_decode(s, cp);
  if (len == 0) return 0;
  const bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                     (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                     cp == 0x205F || cp == 0x3000;
  return space ? len : 0;
}

// Trims Unicode white space (as leading_unicode_space) at both ends.
inline std::string_view trim_unicode(std::string_view text) {
  while (std::size_t n = leading_unicode_space(text)) text.remove_prefix(n);
  // The white space that ends the text: the last one, two or three bytes as a whole character.
  auto trailing = [](std::string_view s) -> std::size_t {
    for (std::size_t n : {1, 2, 3}) {
      if (s.size() < n) break;
      if (leading_unicode_space(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
  };
  while (std::size_t n = trailing(text)) text.remove_suffix(n);
  return text;
}

}  // namespace shell
