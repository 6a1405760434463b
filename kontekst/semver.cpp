/*
 * Parses strict semantic versions, writes them back and orders them. Parsing cuts the text at "+"
 * and then at "-", reads three numbers from what is left, and passes the two tails to one
 * identifier parser with different zero rules. Ordering relies on that strictness: numeric
 * pre-release identifiers are compared by length first, which is right only because parsing has
 * refused leading zeros.
 */
#include "kontekst/semver.hpp"

#include <algorithm>
#include <charconv>

namespace kontekst {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// part is the piece to read; whole is the full text and serves only the error message. A lone "0"
// passes, "01" does not.
std::expected<std::uint64_t, Error> parse_number(std::string_view part, std::string_view whole) {
  if (!is_digits(part) || (part.size() > 1 && part.front() == '0'))
    return std::unexpected(Error{"invalid semantic version \"" + std::string(whole) + "\""});
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The digits are already checked, so what fails here is overflow: 99999999999999999999 exceeds
  // the 64-bit maximum.
  if (ec != std::errc() || end != part.data() + part.size())
    return std::unexpected(Error{"semantic version number out of range in \"" + std::string(whole) + "\""});
  return value;
}

std::expected<std::vector<std::string>, Error> parse_identifiers(std::string_view list, bool numeric_rule,
                                                                 std::string_view whole) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    // find gives npos after the last dot, and min turns that into the end of the list. An empty
    // list or "a..b" yields an empty identifier, which is refused below.
    const std::size_t dot = std::min(list.find('.', start), list.size());
    const std::string_view id = list.substr(start, dot - start);
    // Pre-release numbers may not have leading zeros; build metadata may.
    if (!is_identifier(id) || (numeric_rule && is_digits(id) && id.size() > 1 && id.front() == '0'))
      return std::unexpected(Error{"invalid semantic version \"" + std::string(whole) + "\""});
    out.emplace_back(id);
    if (dot == list.size()) break;
    start = dot + 1;
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = is_digits(a), bn = is_digits(b);
  // Compared as text of any length, so numbers too large for 64 bits still order correctly: "2"
  // against "11" is decided by 1 < 2 digits.
  if (an && bn) {
    // No leading zeros: the longer number is the greater one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" comes before "beta".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<Semver, Error> Semver::parse(std::string_view text) {
  std::string_view core = text;
  std::string_view pre, build;
  // The flags tell a missing tail from an empty one: "1.0.0" is valid, "1.0.0-" is not.
  bool has_pre = false, has_build = false;
  // "+" has to be cut first, because build metadata may contain hyphens: in "1.0.0+a-b" the dash
  // belongs to the build. Only the first "-" of the rest separates; later ones are part of the
  // pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  Semver v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? core.find('.', start) : core.size();
    if (dot == std::string_view::npos)
      return std::unexpected(Error{"invalid semantic version \"" + std::string(text) + "\""});
    auto n = parse_number(core.substr(start, dot - start), text);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
    start = dot + 1;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre, true, text);
    if (!ids) return std::unexpected(ids.error());
    v.pre_release = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false, text);
    if (!ids) return std::unexpected(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

std::string Semver::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) s += (i == 0 ? "-" : ".") + pre_release[i];
  for (std::size_t i = 0; i < build.size(); ++i) s += (i == 0 ? "+" : ".") + build[i];
  return s;
}

std::strong_ordering operator<=>(const Semver& a, const Semver& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks every pre-release of it.
  if (a.pre_release.empty() || b.pre_release.empty())
    return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
           : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  // All shared identifiers are equal, so the longer list wins: "alpha" is below "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace kontekst
