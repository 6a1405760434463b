// Cosmetic rules: one list line such as "example.com,~shop.example.com##.ad" turned into a record that the
// cosmetic cache builder files by selector and by location hash.
//
// A cosmetic line has three pieces: an optional location text before the first '#', a separator from that '#'
// to the next '#' ("##", "#@#", "#?#", "#@?#"), and a body: a CSS selector with an optional action
// (":style(...)", ":remove-attr(...)", ":remove-class(...)", ":remove()"), or a scriptlet call "+js(...)".
// Locations are stored only as engine hashes (SeaHash of the bytes); the page side hashes its host with
// label_suffix_hashes / entity_label_hashes so that both sides meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adblock {

// The selector operators of a procedural rule. The parser produces only CssSelector; the other members exist
// for the serialized form (procedural rule JSON) and keep this order.
struct CosmeticFilterOperator {
  enum class Kind : std::uint8_t {
    CssSelector,
    HasText,
    MatchesAttr,
    MatchesCss,
    MatchesCssBefore,
    MatchesCssAfter,
    MatchesPath,
    MinTextLength,
    Upward,
    Xpath,
  };
  Kind kind = Kind::CssSelector;
  std::string arg;

  // The serialized member name: "css-selector", "has-text", ... "xpath".
  static std::string_view name(Kind kind);
  bool operator==(const CosmeticFilterOperator&) const = default;
};

// What to do to matched elements instead of hiding them.
struct CosmeticFilterAction {
  enum class Kind : std::uint8_t {
    Remove,       // no argument
    Style,        // CSS declarations
    RemoveAttr,   // attribute name
    RemoveClass,  // class name
  };
  Kind kind = Kind::Remove;
  std::string arg;  // empty and unused for Remove

  // The serialized member name: "remove", "style", "remove-attr", "remove-class".
  static std::string_view name(Kind kind);
  bool operator==(const CosmeticFilterAction&) const = default;
};

// Why a cosmetic line was refused. One kind byte; the list reader drops the line without a message.
enum class CosmeticRuleError : std::uint8_t {
  NoSeparator,       // no '#' at all
  NotSupported,      // no second '#', unknown separator, only regex locations, quoted/regex attr argument
  GenericException,  // "#@#" with nothing before the first '#'
  BracketPrefix,     // location text begins with '['
  BadHostname,       // non-ASCII location that IDNA cannot convert (or converts to nothing)
  EmptySelector,     // only white space after the separator
  GenericScriptlet,  // "+js(" with nothing before the first '#'
  BadScriptletArguments,    // the "+js(" call text does not split into arguments
  HtmlFilter,               // body begins with '^'
  UnclosedAction,           // action marker present but the body does not end with ')'
  GenericWithAction,        // action rule with nothing before the first '#'
  ExceptionWithExclusions,  // exception rule with '~' locations
};

// The error's name as written above ("NoSeparator", ...), for test output and diagnostics.
std::string_view cosmetic_rule_error_name(CosmeticRuleError error);

// One accepted cosmetic rule. Owned values; moved into the FilterCollection by the list reader.
struct CosmeticFilter {
  static constexpr std::uint8_t FLAG_EXCEPTION = 1;  // separator with '@'
  static constexpr std::uint8_t FLAG_SCRIPTLET = 2;  // "+js(...)" body

  // Absent for plain hiding and for scriptlets.
  std::optional<CosmeticFilterAction> action;
  // Never empty. The parser always produces one CssSelector holding the selector text (for a scriptlet: the
  // call text between "+js(" and the final ')').
  std::vector<CosmeticFilterOperator> selector;
  // Each list is absent when it would be empty, otherwise sorted ascending; duplicates remain.
  std::optional<std::vector<std::uint64_t>> hostname_hashes;
  std::optional<std::vector<std::uint64_t>> excluded_hostname_hashes;
  std::optional<std::vector<std::uint64_t>> entity_hashes;  // "name.*" locations, hashed without ".*"
  std::optional<std::vector<std::uint64_t>> excluded_entity_hashes;
  // The whole line as handed in; only with keep_rule_text.
  std::optional<std::string> rule_text;
  std::uint8_t flags = 0;        // FLAG_EXCEPTION | FLAG_SCRIPTLET
  std::uint8_t permissions = 0;  // the list's permission byte (the program passes 0)
  // The location text held a regular-expression part ("/ads/"), which is never stored or matched. Such a rule
  // gets no generic copy from without_exclusions: it was never meant for every site.
  bool has_regex_location = false;

  // Parses one cosmetic line, already trimmed of white space at both ends by the list reader. No side
  // effects; every input gives a record or an error.
  static std::expected<CosmeticFilter, CosmeticRuleError> parse(std::string_view line, bool keep_rule_text,
                                                                std::uint8_t permissions);

  // The selector text when the selector is exactly one CssSelector operator; otherwise nothing. The view
  // points into this record.
  std::optional<std::string_view> simple_selector_text() const;

  // For a rule that names only excluded locations ("~a.com##.ad"), has no action and is not a scriptlet: a
  // copy with all four hash lists absent (the generic hiding part of the rule). Nothing for every other rule.
  std::optional<CosmeticFilter> without_exclusions() const;

  // A rule with none of the four hash lists.
  bool is_generic() const;
  bool is_exception() const { return (flags & FLAG_EXCEPTION) != 0; }
  bool is_scriptlet() const { return (flags & FLAG_SCRIPTLET) != 0; }

  bool operator==(const CosmeticFilter&) const = default;
};

// Hashes of the label suffixes of text[0, end): starting with the search limit at `from`, the hash of the
// text after each '.' found going left (up to `end`), then of text[0, end). An `end` of 0 gives nothing.
// Requires from <= end <= text.size(). For a page host, end = host length and from = start of its registrable
// domain gives the domain first and the whole host last.
std::vector<std::uint64_t> label_suffix_hashes(std::string_view text, std::size_t end, std::size_t from);

// Entity hashes of a host given its registrable domain (a suffix of the host): the label suffixes of the host
// without its public suffix, shortest first, then the hash of the public suffix. "a.b.example.co.uk" with
// "example.co.uk" gives example, b.example, a.b.example, co.uk. A domain without '.' gives nothing.
std::vector<std::uint64_t> entity_label_hashes(std::string_view host, std::string_view domain);

}  // namespace adblock
