// The option reader of network rules: cuts one rule line into its exception mark, anchors, pattern and option
// list, and reads every option into a RuleOption. Knows nothing of masks; NetworkFilter::parse applies the
// options. Alias: `parse_rule_text` is RawNetworkRule::read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace adblock {

// How the pattern is anchored at its start (alias: `left_anchor`).
enum class LeftAnchor : std::uint8_t {
  none,
  host,   // "||"
  start,  // "|"
};

// One entry of a "domain=" / "from=" list. `domain` is kept as written: not trimmed, case unchanged.
struct DomainEntry {
  bool included = true;  // false for an entry written with '~'
  std::string domain;

  bool operator==(const DomainEntry&) const = default;
  auto operator<=>(const DomainEntry&) const = default;
};

// The 25 option kinds, in this order of declaration.
enum class RuleOptionKind : std::uint8_t {
  domains,
  badfilter,
  important,
  match_case,
  third_party,
  first_party,
  tag,
  redirect,
  redirect_rule,
  csp,
  removeparam,
  generichide,
  document,
  image,
  media,
  object,
  other,
  ping,
  script,
  stylesheet,
  subdocument,
  xmlhttprequest,
  websocket,
  font,
  all,
};

// One option as written. `enabled` is false when it was written with '~' (only kinds that accept that).
struct RuleOption {
  RuleOptionKind kind = RuleOptionKind::all;
  bool enabled = true;
  // tag, redirect, redirect_rule, removeparam: the value (non-empty except for tag); csp: the value or
  // nothing when empty. Absent for every other kind.
  std::optional<std::string> value;
  // domains: the entries in order (never empty). Empty for every other kind.
  std::vector<DomainEntry> domains;

  bool operator==(const RuleOption&) const = default;
};

// Why the option reader refused a line.
enum class OptionError : std::uint8_t {
  NegatedBadfilter,
  NegatedImportant,
  NegatedMatchCase,
  NegatedTag,
  NegatedRedirect,  // "~redirect" and "~redirect-rule"
  NegatedRemoveparam,
  NegatedGenerichide,
  NegatedDocument,
  NegatedAll,
  EmptyRedirect,  // "redirect=" or "redirect-rule=" without a value
  EmptyRemoveparam,
  BadRemoveparam,  // value not matching REMOVEPARAM_NAME
  UnknownOption,   // any other name, the empty one included (so a line ending in '$' is refused)
  NoDomains,       // a domain list with no entry left after dropping "/regex/" entries
};

// The error's name as written above, for test output.
std::string_view option_error_name(OptionError error) noexcept;

// A rule line cut apart.
struct RawNetworkRule {
  std::string pattern;      // between anchors and the last '$' (may be empty)
  bool end_anchor = false;  // alias: `right_anchor`; the pattern ended with '|' (dropped)
  LeftAnchor start_anchor = LeftAnchor::none;
  std::optional<std::vector<RuleOption>> options;  // absent when the line holds no '$'
  bool exception = false;                          // the line began with "@@"

  // Reads one trimmed rule line. The option text is everything after the last '$' (there is no escape); a '$'
  // that a regular expression ends with is therefore taken as the option split. The first refused option
  // refuses the line.
  static std::expected<RawNetworkRule, OptionError> read(std::string_view line);
};

// Yields the entries of one domain-list value: split at '|', '~' marks an excluded entry, entries between two
// '/' (regular-expression domains) are skipped. An empty result is the caller's NoDomains.
std::vector<DomainEntry> collect_domain_entries(std::string_view value);

// "^[a-zA-Z0-9_\-]+$": a plain query parameter name. Compiled once on first use, shared, thread-safe.
const re2::RE2& REMOVEPARAM_NAME();
// The same test, for callers that need no RE2 object.
bool is_removeparam_name(std::string_view text);

}  // namespace adblock
