/*
 * Splits one line of network rule text into exception mark, anchors, pattern and options.
 * RawNetworkRule::read cuts the line at its last '$' and hands the comma-separated pieces to
 * read_option, which finds the keyword in KEYWORDS and checks negation and value; a domain value
 * goes on to collect_domain_entries. The first refused piece ends the reading with its
 * OptionError, which option_error_name turns into text. Nothing is kept between calls except the
 * compiled removeparam expression.
 */
#include "adblock/filters/abstract_network.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>

namespace adblock {

// The names are string literals, so the returned view stays valid for the whole run. A new
// enumerator needs its own case, or it reads as "?".
std::string_view option_error_name(OptionError error) noexcept {
  switch (error) {
    case OptionError::NegatedBadfilter:
      return "NegatedBadfilter";
    case OptionError::NegatedImportant:
      return "NegatedImportant";
    case OptionError::NegatedMatchCase:
      return "NegatedMatchCase";
    case OptionError::NegatedTag:
      return "NegatedTag";
    case OptionError::NegatedRedirect:
      return "NegatedRedirect";
    case OptionError::NegatedRemoveparam:
      return "NegatedRemoveparam";
    case OptionError::NegatedGenerichide:
      return "NegatedGenerichide";
    case OptionError::NegatedDocument:
      return "NegatedDocument";
    case OptionError::NegatedAll:
      return "NegatedAll";
    case OptionError::EmptyRedirect:
      return "EmptyRedirect";
    case OptionError::EmptyRemoveparam:
      return "EmptyRemoveparam";
    case OptionError::BadRemoveparam:
      return "BadRemoveparam";
    case OptionError::UnknownOption:
      return "UnknownOption";
    case OptionError::NoDomains:
      return "NoDomains";
  }
  return "?";
}

const re2::RE2& REMOVEPARAM_NAME() {
  // Compiled on the first call and then shared. C++ makes the initialisation of a local static
  // thread-safe, and a const RE2 can be matched from several threads at once.
  static const re2::RE2 expression(R"(^[a-zA-Z0-9_\-]+$)");
  return expression;
}

// PartialMatch is enough because the expression is anchored at both ends: "utm_source" passes,
// while "a|b" and the empty text do not.
bool is_removeparam_name(std::string_view text) { return re2::RE2::PartialMatch(text, REMOVEPARAM_NAME()); }

std::vector<DomainEntry> collect_domain_entries(std::string_view value) {
  std::vector<DomainEntry> entries;
  std::size_t from = 0;
  while (true) {
    const std::size_t bar = value.find('|', from);
    std::string_view piece = value.substr(from, bar == std::string_view::npos ? value.npos : bar - from);
    DomainEntry entry;
    // The '~' goes before the regular-expression test, so "~/x/" is left out just like "/x/".
    if (piece.starts_with('~')) {
      entry.included = false;
      piece.remove_prefix(1);
    }
    // A regular-expression domain ("/…/", or a lone "/") is not supported and is left out.
    const bool regex = piece.starts_with('/') && piece.ends_with('/');
    if (!regex) {
      entry.domain = std::string(piece);
      entries.push_back(std::move(entry));
    }
    if (bar == std::string_view::npos) break;
    // After a trailing '|' this equals the value's size, which find and substr both accept; the
    // next round reads one empty piece and ends.
    from = bar + 1;
  }
  return entries;
}

namespace {

struct Keyword {
  std::string_view name;
  RuleOptionKind kind;
};

// Names are compared exactly, case included, and aliases share a kind, so later code cannot tell
// "3p" from "third-party". A new kind added here takes the default branch in read_option, where a
// value is ignored and negation allowed, unless it gets a case of its own.
constexpr Keyword KEYWORDS[] = {
    {"domain", RuleOptionKind::domains},
    {"from", RuleOptionKind::domains},
    {"badfilter", RuleOptionKind::badfilter},
    {"important", RuleOptionKind::important},
    {"match-case", RuleOptionKind::match_case},
    {"third-party", RuleOptionKind::third_party},
    {"3p", RuleOptionKind::third_party},
    {"first-party", RuleOptionKind::first_party},
    {"1p", RuleOptionKind::first_party},
    {"tag", RuleOptionKind::tag},
    {"redirect", RuleOptionKind::redirect},
    {"redirect-rule", RuleOptionKind::redirect_rule},
    {"csp", RuleOptionKind::csp},
    {"removeparam", RuleOptionKind::removeparam},
    {"generichide", RuleOptionKind::generichide},
    {"ghide", RuleOptionKind::generichide},
    {"document", RuleOptionKind::document},
    {"doc", RuleOptionKind::document},
    {"image", RuleOptionKind::image},
    {"media", RuleOptionKind::media},
    {"object", RuleOptionKind::object},
    {"object-subrequest", RuleOptionKind::object},
    {"other", RuleOptionKind::other},
    {"ping", RuleOptionKind::ping},
    {"beacon", RuleOptionKind::ping},
    {"script", RuleOptionKind::script},
    {"stylesheet", RuleOptionKind::stylesheet},
    {"css", RuleOptionKind::stylesheet},
    {"subdocument", RuleOptionKind::subdocument},
    {"frame", RuleOptionKind::subdocument},
    {"xmlhttprequest", RuleOptionKind::xmlhttprequest},
    {"xhr", RuleOptionKind::xmlhttprequest},
    {"websocket", RuleOptionKind::websocket},
    {"font", RuleOptionKind::font},
    {"all", RuleOptionKind::all},
};

// One option piece ("~third-party", "domain=a.com|~b.com", "redirect=noop.js") read into a RuleOption.
std::expected<RuleOption, OptionError> read_option(std::string_view piece) {
  // Negation is not counted: "~~image" is disabled just like "~image".
  RuleOption option;
  // Negated when it starts with '~'; every leading '~' goes.
  option.enabled = !piece.starts_with('~');
  while (piece.starts_with('~')) piece.remove_prefix(1);
  // Only the first '=' splits, so a value may hold more of them. Without '=' the name is the whole
  // piece and the value is empty, which makes "redirect" and "redirect=" the same.
  const std::size_t eq = piece.find('=');
  const std::string_view name = piece.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);

  const Keyword* keyword = nullptr;
  for (const Keyword& k : KEYWORDS) {
    if (k.name == name) {
      keyword = &k;
      break;
    }
  }
  // An unknown name refuses the rule instead of being skipped: dropping an option that limits a
  // rule would let the rule match more requests.
  if (keyword == nullptr) return std::unexpected(OptionError::UnknownOption);
  option.kind = keyword->kind;
  const bool negated = !option.enabled;

  switch (option.kind) {
    case RuleOptionKind::domains:
      // '~' before the keyword means nothing here.
      option.domains = collect_domain_entries(value);
      // Reached only when all pieces were regular expressions, as in "domain=/x/|~/y/", since
      // every other piece leaves an entry. Accepting the rule would lose its domain limit.
      if (option.domains.empty()) return std::unexpected(OptionError::NoDomains);
      break;
    case RuleOptionKind::badfilter:
      if (negated) return std::unexpected(OptionError::NegatedBadfilter);
      break;
    case RuleOptionKind::important:
      if (negated) return std::unexpected(OptionError::NegatedImportant);
      break;
    case RuleOptionKind::match_case:
      if (negated) return std::unexpected(OptionError::NegatedMatchCase);
      break;
    case RuleOptionKind::tag:
      if (negated) return std::unexpected(OptionError::NegatedTag);
      // A tag without a value is accepted and stored as the empty string, unlike redirect and
      // removeparam, which refuse one.
      option.value = std::string(value);
      break;
    case RuleOptionKind::redirect:
    case RuleOptionKind::redirect_rule:
      // Both spellings report the same errors, so the error alone does not tell "redirect" from
      // "redirect-rule".
      if (negated) return std::unexpected(OptionError::NegatedRedirect);
      if (value.empty()) return std::unexpected(OptionError::EmptyRedirect);
      option.value = std::string(value);
      break;
    case RuleOptionKind::csp:
      // "~csp" reads as "csp"; an empty policy is no policy.
      if (!value.empty()) option.value = std::string(value);
      break;
    case RuleOptionKind::removeparam:
      // Negation is checked first, then emptiness, then the characters, so "~removeparam=" reports
      // NegatedRemoveparam. The empty check must precede the name check, which would also refuse
      // an empty value but as BadRemoveparam.
      if (negated) return std::unexpected(OptionError::NegatedRemoveparam);
      if (value.empty()) return std::unexpected(OptionError::EmptyRemoveparam);
      if (!is_removeparam_name(value)) return std::unexpected(OptionError::BadRemoveparam);
      option.value = std::string(value);
      break;
    case RuleOptionKind::generichide:
      if (negated) return std::unexpected(OptionError::NegatedGenerichide);
      break;
    case RuleOptionKind::document:
      if (negated) return std::unexpected(OptionError::NegatedDocument);
      break;
    case RuleOptionKind::all:
      if (negated) return std::unexpected(OptionError::NegatedAll);
      break;
    default:
      // Party and type options: the enabled flag is all they carry; a value is ignored.
      break;
  }
  return option;
}

// line.rfind('$') with glibc's vectorised memrchr (rfind walks back byte by byte; most lines have no '$').
std::size_t last_dollar(std::string_view line) {
  // An empty view may hold a null pointer, which must not be passed to memrchr even with length 0.
  if (line.empty()) return std::string_view::npos;
  const void* found = memrchr(line.data(), '$', line.size());
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
}

}  // namespace

// Example: "@@||a.com^$script,~image" is an exception with its '$' at index 10. The options are
// "script,~image"; the pattern part, from index 2 to 9, is "||a.com^", which becomes a host anchor
// and the pattern "a.com^".
std::expected<RawNetworkRule, OptionError> RawNetworkRule::read(std::string_view line) {
  RawNetworkRule rule;
  // Exception mark.
  rule.exception = line.size() >= 2 && line.starts_with("@@");
  std::size_t pattern_start = rule.exception ? 2 : 0;

  // Options after the last '$' (no escape for '$').
  std::size_t pattern_end = line.size();
  // Optional, to tell a line without '$' from one that ends in it: "ads" has no options, while
  // "ads$" has one empty piece, which is refused as UnknownOption.
  std::optional<std::string_view> option_text;
  if (const std::size_t dollar = last_dollar(line);
      dollar != std::string_view::npos && dollar >= pattern_start) {
    option_text = line.substr(dollar + 1);
    pattern_end = dollar;
  }
  std::string_view pattern = line.substr(pattern_start, pattern_end - pattern_start);

  // Start anchors.
  if (pattern.starts_with("||")) {
    // The double bar has to be tested before the single one, or "||a.com" would become a start
    // anchor with the pattern "|a.com".
    rule.start_anchor = LeftAnchor::host;
    pattern.remove_prefix(2);
  } else if (pattern.starts_with('|')) {
    rule.start_anchor = LeftAnchor::start;
    pattern.remove_prefix(1);
  }
  // End anchor.
  if (!pattern.empty() && pattern.back() == '|') {
    // The start anchor is already removed here, so a lone "|" counts as a start anchor only and
    // leaves an empty pattern, on which back() must not be called.
    rule.end_anchor = true;
    pattern.remove_suffix(1);
  }

  // Options, in the order written; the first refusal refuses the rule.
  if (option_text) {
    std::vector<RuleOption> options;
    // One more than the commas is exactly the number of pieces, so the vector allocates once.
    options.reserve(static_cast<std::size_t>(std::count(option_text->begin(), option_text->end(), ',')) + 1);
    std::size_t from = 0;
    while (true) {
      const std::size_t comma = option_text->find(',', from);
      const std::string_view piece =
          option_text->substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
      auto option = read_option(piece);
      if (!option) return std::unexpected(option.error());
      options.push_back(std::move(*option));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // Set only after all pieces were accepted; without a '$' the member keeps its default.
    rule.options = std::move(options);
  }

  // The pattern is the rule's own copy.
  rule.pattern = std::string(pattern);
  return rule;
}

}  // namespace adblock
