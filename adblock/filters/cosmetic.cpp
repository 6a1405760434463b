#include "adblock/filters/cosmetic.hpp"

#include <algorithm>
#include <array>

#include "adblock/resources/resource_storage.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

using Hashes = std::vector<std::uint64_t>;

struct Locations {
  Hashes hostnames;
  Hashes excluded_hostnames;
  Hashes entities;
  Hashes excluded_entities;
  bool regex_noted = false;
};

std::optional<Hashes> sorted_or_absent(Hashes hashes) {
  if (hashes.empty()) return std::nullopt;
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

// The location text before the first '#': comma-separated hostnames and entities, each optionally negated.
std::expected<Locations, CosmeticRuleError> parse_locations(std::string_view text) {
  // "[...]" prefixes (list-format options of other blockers) are refused.
  if (!text.empty() && text.front() == '[') return std::unexpected(CosmeticRuleError::BracketPrefix);
  Locations out;
  // Split at every ','; empty parts are skipped.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = text.substr(start, comma - start);
    start = comma + 1;
    if (part.empty()) continue;
    // The two marks: '~' first, ".*" last.
    const bool excluded = part.front() == '~';
    const bool entity = part.size() >= 2 && part.ends_with(".*");
    std::string_view name = part;
    if (entity) name.remove_suffix(2);
    if (excluded) name.remove_prefix(1);
    // A regular-expression location cannot be matched by hash: noted, not stored.
    if (!name.empty() && name.front() == '/') {
      out.regex_noted = true;
      continue;
    }
    std::uint64_t hash;
    if (is_ascii(name)) {
      // ASCII names are hashed exactly as written, case included.
      hash = seahash(name);
    } else {
      auto ascii = idna_to_ascii(name);
      if (!ascii || ascii->empty()) return std::unexpected(CosmeticRuleError::BadHostname);
      hash = seahash(*ascii);
    }
    Hashes& target = entity ? (excluded ? out.excluded_entities : out.entities)
                            : (excluded ? out.excluded_hostnames : out.hostnames);
    target.push_back(hash);
  }
  // Only regular-expression locations: the rule cannot apply anywhere.
  if (out.regex_noted && out.hostnames.empty() && out.excluded_hostnames.empty() && out.entities.empty() &&
      out.excluded_entities.empty()) {
    return std::unexpected(CosmeticRuleError::NotSupported);
  }
  return out;
}

struct SelectorAndAction {
  std::string_view selector;
  std::optional<CosmeticFilterAction> action;
};

// Splits a trimmed selector body into its selector text and its optional action.
std::expected<SelectorAndAction, CosmeticRuleError> split_action(std::string_view body) {
  // HTML filters act on the page source, which this engine never sees.
  if (!body.empty() && body.front() == '^') return std::unexpected(CosmeticRuleError::HtmlFilter);
  // The first marker in this order (not by position) that occurs anywhere decides.
  struct Marker {
    std::string_view text;
    CosmeticFilterAction::Kind kind;
  };
  static constexpr std::array<Marker, 3> MARKERS = {{
      {":style(", CosmeticFilterAction::Kind::Style},
      {":remove-attr(", CosmeticFilterAction::Kind::RemoveAttr},
      {":remove-class(", CosmeticFilterAction::Kind::RemoveClass},
  }};
  for (const Marker& marker : MARKERS) {
    const std::size_t at = body.find(marker.text);
    if (at == std::string_view::npos) continue;
    if (!body.ends_with(')')) return std::unexpected(CosmeticRuleError::UnclosedAction);
    // The marker ends with '(' and the body with ')', so the argument range is never negative.
    const std::size_t arg_start = at + marker.text.size();
    std::string_view arg = body.substr(arg_start, body.size() - 1 - arg_start);
    if (marker.kind != CosmeticFilterAction::Kind::Style && !arg.empty() &&
        (arg.front() == '"' || arg.front() == '\'' || arg.front() == '/')) {
      return std::unexpected(CosmeticRuleError::NotSupported);
    }
    return SelectorAndAction{body.substr(0, at), CosmeticFilterAction{marker.kind, std::string(arg)}};
  }
  // ":remove()" only as the ending of a body of at least 9 bytes.
  static constexpr std::string_view REMOVE = ":remove()";
  if (body.size() >= REMOVE.size() && body.ends_with(REMOVE)) {
    return SelectorAndAction{body.substr(0, body.size() - REMOVE.size()),
                             CosmeticFilterAction{CosmeticFilterAction::Kind::Remove, {}}};
  }
  return SelectorAndAction{body, std::nullopt};
}

}  // namespace

std::string_view CosmeticFilterOperator::name(Kind kind) {
  switch (kind) {
    case Kind::CssSelector:
      return "css-selector";
    case Kind::HasText:
      return "has-text";
    case Kind::MatchesAttr:
      return "matches-attr";
    case Kind::MatchesCss:
      return "matches-css";
    case Kind::MatchesCssBefore:
      return "matches-css-before";
    case Kind::MatchesCssAfter:
      return "matches-css-after";
    case Kind::MatchesPath:
      return "matches-path";
    case Kind::MinTextLength:
      return "min-text-length";
    case Kind::Upward:
      return "upward";
    case Kind::Xpath:
      return "xpath";
  }
  return "css-selector";
}

std::string_view CosmeticFilterAction::name(Kind kind) {
  switch (kind) {
    case Kind::Remove:
      return "remove";
    case Kind::Style:
      return "style";
    case Kind::RemoveAttr:
      return "remove-attr";
    case Kind::RemoveClass:
      return "remove-class";
  }
  return "remove";
}

std::string_view cosmetic_rule_error_name(CosmeticRuleError error) {
  switch (error) {
    case CosmeticRuleError::NoSeparator:
      return "NoSeparator";
    case CosmeticRuleError::NotSupported:
      return "NotSupported";
    case CosmeticRuleError::GenericException:
      return "GenericException";
    case CosmeticRuleError::BracketPrefix:
      return "BracketPrefix";
    case CosmeticRuleError::BadHostname:
      return "BadHostname";
    case CosmeticRuleError::EmptySelector:
      return "EmptySelector";
    case CosmeticRuleError::GenericScriptlet:
      return "GenericScriptlet";
    case CosmeticRuleError::BadScriptletArguments:
      return "BadScriptletArguments";
    case CosmeticRuleError::HtmlFilter:
      return "HtmlFilter";
    case CosmeticRuleError::UnclosedAction:
      return "UnclosedAction";
    case CosmeticRuleError::GenericWithAction:
      return "GenericWithAction";
    case CosmeticRuleError::ExceptionWithExclusions:
      return "ExceptionWithExclusions";
  }
  return "NotSupported";
}

std::expected<CosmeticFilter, CosmeticRuleError> CosmeticFilter::parse(std::string_view line,
                                                                       bool keep_rule_text,
                                                                       std::uint8_t permissions) {
  CosmeticFilter rule;
  rule.permissions = permissions;

  // The location ends at the first '#'.
  const std::size_t location_end = line.find('#');
  if (location_end == std::string_view::npos) return std::unexpected(CosmeticRuleError::NoSeparator);
  const bool has_location_text = location_end > 0;

  // The separator ends at the next '#'.
  const std::size_t separator_end = line.find('#', location_end + 1);
  if (separator_end == std::string_view::npos) return std::unexpected(CosmeticRuleError::NotSupported);
  std::string_view middle = line.substr(location_end + 1, separator_end - location_end - 1);

  // Accepted separators: "##", "#@#", "#?#", "#@?#".
  if (!middle.empty() && middle.front() == '@') {
    if (!has_location_text) return std::unexpected(CosmeticRuleError::GenericException);
    rule.flags |= FLAG_EXCEPTION;
    middle.remove_prefix(1);
  }
  if (!middle.empty() && middle != "?") return std::unexpected(CosmeticRuleError::NotSupported);

  // Locations.
  if (has_location_text) {
    auto locations = parse_locations(line.substr(0, location_end));
    if (!locations) return std::unexpected(locations.error());
    rule.hostname_hashes = sorted_or_absent(std::move(locations->hostnames));
    rule.excluded_hostname_hashes = sorted_or_absent(std::move(locations->excluded_hostnames));
    rule.entity_hashes = sorted_or_absent(std::move(locations->entities));
    rule.excluded_entity_hashes = sorted_or_absent(std::move(locations->excluded_entities));
    rule.has_regex_location = locations->regex_noted;
  }

  // The body.
  const std::string_view body = line.substr(separator_end + 1);
  const std::string_view trimmed = trim_unicode_whitespace(body);
  if (trimmed.empty()) return std::unexpected(CosmeticRuleError::EmptySelector);

  static constexpr std::string_view SCRIPTLET_START = "+js(";
  if (body.size() >= 5 && body.starts_with(SCRIPTLET_START) && line.ends_with(')')) {
    // Scriptlet call: the text between "+js(" and the final ')', untrimmed; it must split into arguments.
    if (!has_location_text) return std::unexpected(CosmeticRuleError::GenericScriptlet);
    std::string_view call = body.substr(SCRIPTLET_START.size(), body.size() - SCRIPTLET_START.size() - 1);
    if (!split_scriptlet_args(call)) return std::unexpected(CosmeticRuleError::BadScriptletArguments);
    rule.selector.push_back({CosmeticFilterOperator::Kind::CssSelector, std::string(call)});
    rule.flags |= FLAG_SCRIPTLET;
  } else {
    // Selector with an optional action; the selector text is neither validated nor trimmed again.
    auto split = split_action(trimmed);
    if (!split) return std::unexpected(split.error());
    // An action needs a location.
    if (split->action && !has_location_text) return std::unexpected(CosmeticRuleError::GenericWithAction);
    rule.selector.push_back({CosmeticFilterOperator::Kind::CssSelector, std::string(split->selector)});
    rule.action = std::move(split->action);
  }

  // An exception cannot itself exclude locations.
  if (rule.is_exception() && (rule.excluded_hostname_hashes || rule.excluded_entity_hashes)) {
    return std::unexpected(CosmeticRuleError::ExceptionWithExclusions);
  }

  if (keep_rule_text) rule.rule_text = std::string(line);
  return rule;
}

std::optional<std::string_view> CosmeticFilter::simple_selector_text() const {
  if (selector.size() != 1 || selector.front().kind != CosmeticFilterOperator::Kind::CssSelector) {
    return std::nullopt;
  }
  return selector.front().arg;
}

bool CosmeticFilter::is_generic() const {
  return !hostname_hashes && !excluded_hostname_hashes && !entity_hashes && !excluded_entity_hashes;
}

std::optional<CosmeticFilter> CosmeticFilter::without_exclusions() const {
  if (hostname_hashes || entity_hashes) return std::nullopt;
  if (!excluded_hostname_hashes && !excluded_entity_hashes) return std::nullopt;
  if (action || is_scriptlet()) return std::nullopt;
  // A rule that also named a regular-expression location ("/ads/,~example.com##.ad") was meant for the sites
  // the expression matches, which this engine cannot test; its generic copy would hide on every other site.
  if (has_regex_location) return std::nullopt;
  CosmeticFilter copy = *this;
  copy.excluded_hostname_hashes.reset();
  copy.excluded_entity_hashes.reset();
  return copy;
}

std::vector<std::uint64_t> label_suffix_hashes(std::string_view text, std::size_t end, std::size_t from) {
  std::vector<std::uint64_t> out;
  end = std::min(end, text.size());
  if (end == 0) return out;
  std::size_t limit = std::min(from, end);
  while (limit > 0) {
    const std::size_t dot = text.rfind('.', limit - 1);
    if (dot == std::string_view::npos) break;
    out.push_back(seahash(text.substr(dot + 1, end - dot - 1)));
    limit = dot;
  }
  out.push_back(seahash(text.substr(0, end)));
  return out;
}

std::vector<std::uint64_t> entity_label_hashes(std::string_view host, std::string_view domain) {
  const std::size_t first_dot = domain.find('.');
  if (first_dot == std::string_view::npos) return {};
  // The domain is taken as the last characters of the host; a longer "domain" cannot be one, so the host
  // stands for itself rather than letting the offset underflow.
  if (domain.size() > host.size()) return entity_label_hashes(host, host);
  const std::size_t end = host.size() - domain.size() + first_dot;
  std::vector<std::uint64_t> out = label_suffix_hashes(host, end, end);
  out.push_back(seahash(host.substr(end + 1)));
  return out;
}

}  // namespace adblock
