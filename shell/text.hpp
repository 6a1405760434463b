// Building short texts (error texts, log lines) without <format>, which g++ 12 lacks.
#pragma once

#include <charconv>
#include <concepts>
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
