// Regular expressions of network rules: rule patterns with wildcards or "^" separators, and whole "/.../"
// rules, compiled on first use, cached per rule (keyed by the rule table's position in the image) and dropped
// after 180 s without use, looked at no more than every 30 s.
//
// The manager is the engine's only mutable state after the build. It lives behind the Blocker's mutex; every
// method here expects that lock to be held (one check at a time), so it has no locking of its own.
#pragma once

#include <re2/re2.h>
#include <re2/set.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "adblock/url_pairs.hpp"

namespace adblock {

// One compiled rule pattern. MatchesAll and Invalid compile nothing; an Invalid pattern never matches.
class CompiledRegex {
 public:
  enum class Kind : std::uint8_t { Expression, ExpressionSet, MatchesAll, Invalid };

  static CompiledRegex matches_all() { return CompiledRegex(Kind::MatchesAll); }
  static CompiledRegex invalid() { return CompiledRegex(Kind::Invalid); }
  // Matching is case-sensitive: a rule without match-case is stored lower-cased and tested against the
  // lower-cased URL. Compiles one expression; Invalid when RE2 refuses it.
  static CompiledRegex expression(const std::string& pattern);
  // Compiles several expressions as one set that matches when any member matches; Invalid when RE2 refuses
  // any member (one bad member voids the whole set).
  static CompiledRegex expression_set(const std::vector<std::string>& patterns);

  Kind kind() const { return kind_; }
  // Whether the pattern matches anywhere in `text` (unanchored search). `text_pairs`, when given, are the
  // pairs of a text that holds `text` (it only speeds up the answer).
  bool is_match(std::string_view text, const UrlPairSet* text_pairs = nullptr) const;

  // For an expression (or set) that is only ever matched against lower-cased texts, `patterns` being its
  // expressions: notes the literal texts that each of them needs to find, so that a text holding none of
  // the sets is answered without running the expressions. Expressions for which that cannot be said safely
  // leave the regex as it was.
  void require_literals(const std::vector<std::string>& patterns);

 private:
  explicit CompiledRegex(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::shared_ptr<const RE2> single_;
  std::shared_ptr<const RE2::Set> set_;
  // The set's members one by one, for the rare case that the set's DFA runs out of memory.
  std::shared_ptr<const std::vector<std::unique_ptr<RE2>>> members_;
  // Per expression, literal texts it cannot match without (and a pair sample of them); absent when not known
  // for every expression.
  struct Required {
    std::uint32_t pairs;
    std::vector<std::string> literals;
  };
  std::shared_ptr<const std::vector<Required>> required_;
};

// Literal texts (lower-cased) that every match of `pattern` contains, as RE2's prefilter derives them; empty
// when there are none or the pattern could match text the lower-cased URL does not spell the same way
// (bytes beyond ASCII, \x escapes, inline flags).
std::vector<std::string> necessary_literals(const std::string& pattern);

// The regular-expression text of one plain rule pattern: the characters | . $ + ? { } ( ) [ ] backslashed,
// "*" → ".*", "^" followed by a character → a separator class and that character, a final "^" → the
// separator class or the end, then "^" / "$" for the start and end anchors. Backslashes stay as written.
std::string pattern_to_regex_text(std::string_view pattern, bool end_anchor, bool start_anchor);

// The regular-expression text of a whole "/.../" rule: without the enclosing slashes, "\/" → "/", then
// "\:" → ":".
std::string whole_regex_text(std::string_view pattern);

// Compiles a rule's patterns. An empty element, or no element, matches everything.
CompiledRegex pattern_to_regex(std::span<const std::string_view> patterns, bool end_anchor, bool start_anchor,
                               bool whole_regex);

struct RegexEntry {
  std::optional<CompiledRegex> regex;  // absent after a cleanup discarded it
  std::chrono::steady_clock::time_point last_used;
  std::uint64_t use_count = 0;
};

class RegexManager {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds CLEANUP_INTERVAL{30};
  static constexpr std::chrono::seconds DISCARD_AFTER{180};

  // `clock` defaults to the steady clock; tests inject their own. now and last_cleanup start at its reading.
  explicit RegexManager(Clock clock = {});

  // Reads the clock; when at least CLEANUP_INTERVAL passed since the last cleanup, drops every compiled regex
  // not used for DISCARD_AFTER (the entries stay and are compiled again at their next use). Alias: update.
  void tick();

  // Whether the rule's pattern matches anywhere in `text`. `key` identifies the rule; `patterns` is called to
  // get the rule's pattern texts only when the regex has to be (re)compiled. The mask supplies the anchor,
  // whole-regex and case bits.
  // `text_pairs` as for CompiledRegex::is_match.
  bool is_match(std::uint32_t mask, std::uint64_t key, std::string_view text,
                const std::function<std::vector<std::string_view>()>& patterns,
                const UrlPairSet* text_pairs = nullptr);

  std::uint64_t compiled_count() const { return compiled_count_; }
  const RegexEntry* entry(std::uint64_t key) const;

 private:
  Clock clock_;
  std::unordered_map<std::uint64_t, RegexEntry> entries_;
  std::uint64_t compiled_count_ = 0;
  std::chrono::steady_clock::time_point now_;
  std::chrono::steady_clock::time_point last_cleanup_;
};

}  // namespace adblock
