#include "adblock/filters/network.hpp"

#include <re2/re2.h>

#include <algorithm>

namespace adblock {

std::string_view network_rule_error_name(const NetworkRuleError& error) noexcept {
  switch (error.kind) {
    case NetworkRuleErrorKind::OptionError:
      return option_error_name(error.option_error);
    case NetworkRuleErrorKind::CspWithType:
      return "CspWithType";
    case NetworkRuleErrorKind::ManyValueOptions:
      return "ManyValueOptions";
    case NetworkRuleErrorKind::CaseSensitiveNonRegex:
      return "CaseSensitiveNonRegex";
    case NetworkRuleErrorKind::GenerichideOutsideException:
      return "GenerichideOutsideException";
    case NetworkRuleErrorKind::ExceptionRemoveparam:
      return "ExceptionRemoveparam";
    case NetworkRuleErrorKind::BadHostname:
      return "BadHostname";
    case NetworkRuleErrorKind::NotHostRule:
      return "NotHostRule";
  }
  return "?";
}

namespace {

NetworkRuleError rule_error(NetworkRuleErrorKind kind) { return NetworkRuleError{kind, {}, {}}; }

// The request-type bit a type option names (0 for options that are not types).
std::uint32_t type_bit(RuleOptionKind kind) {
  switch (kind) {
    case RuleOptionKind::image:
      return mask::TYPE_IMAGE;
    case RuleOptionKind::media:
      return mask::TYPE_MEDIA;
    case RuleOptionKind::object:
      return mask::TYPE_OBJECT;
    case RuleOptionKind::other:
      return mask::TYPE_OTHER;
    case RuleOptionKind::ping:
      return mask::TYPE_PING;
    case RuleOptionKind::script:
      return mask::TYPE_SCRIPT;
    case RuleOptionKind::stylesheet:
      return mask::TYPE_STYLESHEET;
    case RuleOptionKind::subdocument:
      return mask::TYPE_SUBDOCUMENT;
    case RuleOptionKind::websocket:
      return mask::TYPE_WEBSOCKET;
    case RuleOptionKind::xmlhttprequest:
      return mask::TYPE_XHR;
    case RuleOptionKind::font:
      return mask::TYPE_FONT;
    default:
      return 0;
  }
}

bool is_type_option(RuleOptionKind kind) {
  return type_bit(kind) != 0 || kind == RuleOptionKind::document || kind == RuleOptionKind::all;
}

bool is_value_option(RuleOptionKind kind) {
  return kind == RuleOptionKind::redirect || kind == RuleOptionKind::redirect_rule ||
         kind == RuleOptionKind::csp || kind == RuleOptionKind::removeparam;
}

// Two memchr scans rather than find_first_of, which asks memchr once per byte of the text: the list parser
// runs this over every pattern of ~100,000 rules.
bool has_wildcard(std::string_view text) {
  return text.find('*') != std::string_view::npos || text.find('^') != std::string_view::npos;
}

void set_bits(std::uint32_t& m, std::uint32_t bits, bool on) {
  if (on) {
    m |= bits;
  } else {
    m &= ~bits;
  }
}

// Characters a hosts-file host name may not hold: Unicode White_Space and the rule syntax characters.
const re2::RE2& bad_hosts_entry_expression() {
  static const re2::RE2 expression("[\\p{Z}\\t\\n\\x0B\\f\\r\\x{85}/^*!?$&(){}\\[\\]+=~|@,'\"`<>:;]");
  return expression;
}

// Where the host part of a "||" pattern ends: the first '/', '^' or '*' (the class "[/^*]", found with a
// byte search).
std::size_t find_host_end(std::string_view text) {
  // One memchr per byte kind, each over what is left before the earliest hit so far.
  std::size_t end = text.size();
  for (const char ch : {'/', '^', '*'}) {
    end = std::min(end, text.substr(0, end).find(ch));
  }
  return end;
}

// The domain lists of one "domain=" option: the entries hashed as written, each list sorted without repeats.
// (An exact duplicate entry gives the same hash in the same list, so dropping repeated hashes also drops
// duplicate entries; the entries themselves need no sorting.)
void apply_domains(const std::vector<DomainEntry>& entries, NetworkFilter& rule) {
  std::vector<std::uint64_t> included;
  std::vector<std::uint64_t> excluded;
  for (const DomainEntry& entry : entries) {
    (entry.included ? included : excluded).push_back(seahash(entry.domain));
  }
  for (auto* list : {&included, &excluded}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // A later option replaces only the kind of list it names.
  if (!included.empty()) rule.include_domains = std::move(included);
  if (!excluded.empty()) rule.exclude_domains = std::move(excluded);
}

}  // namespace

std::expected<NetworkFilter, NetworkRuleError> NetworkFilter::parse(std::string_view line,
                                                                    bool keep_rule_text) {
  // Cut the line apart.
  auto raw_or = RawNetworkRule::read(line);
  if (!raw_or)
    return std::unexpected(NetworkRuleError{NetworkRuleErrorKind::OptionError, raw_or.error(), {}});
  RawNetworkRule& raw = *raw_or;

  NetworkFilter rule;
  // Defaults: both schemes, both parties.
  std::uint32_t m = mask::DEFAULT_MASK;
  if (raw.exception) m |= mask::EXCEPTION;

  // Option combinations refused before anything applies.
  if (raw.options) {
    bool csp = false;
    bool type = false;
    int value_options = 0;
    for (const RuleOption& option : *raw.options) {
      csp = csp || option.kind == RuleOptionKind::csp;
      type = type || is_type_option(option.kind);
      if (is_value_option(option.kind)) ++value_options;
    }
    if (csp && type) return std::unexpected(rule_error(NetworkRuleErrorKind::CspWithType));
    if (value_options >= 2) return std::unexpected(rule_error(NetworkRuleErrorKind::ManyValueOptions));
  }

  // Apply the options in line order, gathering the positive (P) and negative (N) type sets.
  std::uint32_t positive = 0;
  std::uint32_t negative = 0;
  if (raw.options) {
    for (RuleOption& option : *raw.options) {
      switch (option.kind) {
        case RuleOptionKind::domains:
          apply_domains(option.domains, rule);
          break;
        case RuleOptionKind::badfilter:
          m |= mask::BADFILTER;
          break;
        case RuleOptionKind::important:
          m |= mask::IMPORTANT;
          break;
        case RuleOptionKind::match_case:
          m |= mask::CASE_SENSITIVE;
          break;
        case RuleOptionKind::generichide:
          m |= mask::GENERICHIDE;
          break;
        case RuleOptionKind::third_party:
          m &= option.enabled ? ~mask::APPLIES_FIRST_PARTY : ~mask::APPLIES_THIRD_PARTY;
          break;
        case RuleOptionKind::first_party:
          m &= option.enabled ? ~mask::APPLIES_THIRD_PARTY : ~mask::APPLIES_FIRST_PARTY;
          break;
        case RuleOptionKind::tag:
          rule.tag = std::move(option.value);
          break;
        case RuleOptionKind::redirect:
          m |= mask::REDIRECT | mask::REDIRECT_BLOCKS;
          rule.option_value = std::move(option.value);
          break;
        case RuleOptionKind::redirect_rule:
          m |= mask::REDIRECT;
          rule.option_value = std::move(option.value);
          break;
        case RuleOptionKind::csp:
          // Into the mask itself, not into P: a csp rule still gets the type defaults.
          m |= mask::CSP | mask::TYPE_DOCUMENT;
          rule.option_value = std::move(option.value);
          break;
        case RuleOptionKind::removeparam:
          m |= mask::REMOVEPARAM;
          rule.option_value = std::move(option.value);
          break;
        case RuleOptionKind::document:
          positive |= mask::TYPE_DOCUMENT;
          break;
        case RuleOptionKind::all:
          positive |= mask::ALL_TYPES_AND_DOCUMENT;
          break;
        default:
          (option.enabled ? positive : negative) |= type_bit(option.kind);
          break;
      }
    }
  }

  // Type defaults.
  m |= positive;
  const bool removeparam = (m & mask::REMOVEPARAM) != 0;
  if (!removeparam && (negative & mask::ALL_TYPES) != 0) m |= mask::ALL_TYPES;
  if (positive == 0) m |= removeparam ? mask::REMOVEPARAM_DEFAULT_TYPES : mask::ALL_TYPES;

  // Anchors.
  if (raw.start_anchor == LeftAnchor::host) m |= mask::ANCHOR_HOST;
  if (raw.start_anchor == LeftAnchor::start) m |= mask::ANCHOR_START;
  if (raw.end_anchor) m |= mask::ANCHOR_END;

  // Wildcards anywhere in the pattern.
  const std::string_view pattern = raw.pattern;
  set_bits(m, mask::HAS_WILDCARD, has_wildcard(pattern));

  // "/…/" is a regular expression; match-case is only for those.
  if (pattern.size() > 1 && pattern.front() == '/' && pattern.back() == '/') {
    m |= mask::WHOLE_REGEX;
  } else if ((m & mask::CASE_SENSITIVE) != 0) {
    return std::unexpected(rule_error(NetworkRuleErrorKind::CaseSensitiveNonRegex));
  }

  // Host part of a "||" rule, then at most one leading and one trailing '*'.
  std::optional<std::string_view> host_part;
  std::size_t start = 0;
  std::size_t end = pattern.size();
  bool trim_stars = true;
  if (raw.start_anchor == LeftAnchor::host) {
    if (has_wildcard(pattern)) {
      const std::size_t i = find_host_end(pattern);
      if (i < pattern.size() && pattern[i] == '*') m |= mask::HOST_OPEN_END;
      host_part = pattern.substr(0, i);
      if (pattern.size() - i == 1 && pattern[i] == '^') {
        // "||host^": the whole host, anchored at its end.
        m &= ~mask::HAS_WILDCARD;
        m |= mask::ANCHOR_END;
        start = end = pattern.size();
        trim_stars = false;
      } else {
        m |= mask::ANCHOR_START;
        set_bits(m, mask::HAS_WILDCARD, has_wildcard(pattern.substr(i)));
        start = i;
      }
    } else if (const std::size_t slash = pattern.find('/'); slash != std::string_view::npos) {
      host_part = pattern.substr(0, slash);
      start = slash;
      m |= mask::ANCHOR_START;
    } else {
      host_part = pattern;
      start = end = pattern.size();
      trim_stars = false;
    }
  }
  if (trim_stars && start < pattern.size()) {
    end = pattern.size() - (pattern.back() == '*' ? 1 : 0);
    if (start < end && pattern[start] == '*') {
      ++start;  // a dropped leading star undoes the start anchor
      m &= ~mask::ANCHOR_START;
    }
  }
  // Guard: the ranges above never cross, but a slice must not run past the pattern whatever happens.
  end = std::min(end, pattern.size());
  start = std::min(start, end);
  std::string_view rest = pattern.substr(start, end - start);

  // Scheme-only patterns: "|http://", "|https://", "|http*://", "|ws://".
  if ((m & mask::ANCHOR_START) != 0) {
    const std::uint32_t schemes = mask::SCHEME_HTTP | mask::SCHEME_HTTPS;
    if (rest == "ws://") {
      m &= ~(mask::ANCHOR_START | schemes);
      m |= mask::TYPE_WEBSOCKET;
      rest = {};
    } else if (rest == "http://" || rest == "https://" || rest == "http*://") {
      m &= ~(mask::ANCHOR_START | schemes);
      m |= rest == "http://" ? mask::SCHEME_HTTP : rest == "https://" ? mask::SCHEME_HTTPS : schemes;
      rest = {};
    }
  }

  // The pattern text, lower-cased unless match-case. Regular expressions are lower-cased too (so "\D"
  // becomes "\d"): that is how the list format is read here, pinned by a test.
  if (!rest.empty()) {
    set_bits(m, mask::HAS_WILDCARD, has_wildcard(rest));
    std::string text(rest);
    if ((m & mask::CASE_SENSITIVE) == 0) ascii_lowercase_in_place(text);
    rule.pattern = RulePattern::single(std::move(text));
  }

  // The host in ASCII (IDNA) form; a failure is reported after the option checks below.
  bool bad_hostname = false;
  if (host_part) {
    if (auto ascii = idna_to_ascii(*host_part)) {
      rule.hostname = std::move(*ascii);
    } else {
      bad_hostname = true;
    }
  }

  // Option checks that need the whole rule.
  const bool exception = (m & mask::EXCEPTION) != 0;
  if ((m & mask::GENERICHIDE) != 0 && !exception) {
    return std::unexpected(rule_error(NetworkRuleErrorKind::GenerichideOutsideException));
  }
  if ((m & mask::REMOVEPARAM) != 0 && exception) {
    return std::unexpected(rule_error(NetworkRuleErrorKind::ExceptionRemoveparam));
  }

  // "||host^" without any type option also applies to documents (not with a written closing '|').
  if (positive == 0 && negative == 0 && (m & mask::ANCHOR_HOST) != 0 && (m & mask::ANCHOR_END) != 0 &&
      (m & mask::REMOVEPARAM) == 0 && !raw.end_anchor) {
    m |= mask::ALL_TYPES_AND_DOCUMENT;
  }

  // A host that failed the conversion is refused only now, after the option checks.
  if (bad_hostname) {
    return std::unexpected(NetworkRuleError{NetworkRuleErrorKind::BadHostname, OptionError::UnknownOption,
                                            std::string(*host_part)});
  }

  // Negated types go last, so "script,~script" leaves no type at all.
  m &= ~negative;

  // The finished rule; its id is the hash of the whole line.
  rule.mask = m;
  if (keep_rule_text) rule.rule_text = std::string(line);
  rule.id = seahash(line);
  return rule;
}

std::expected<NetworkFilter, NetworkRuleError> NetworkFilter::from_hosts_line(std::string_view host,
                                                                              bool keep_rule_text) {
  const bool acceptable = !re2::RE2::PartialMatch(host, bad_hosts_entry_expression()) &&
                          host.find('.') != std::string_view::npos && !host.ends_with('.') &&
                          (!host.starts_with('.') || host.find('.', 1) != std::string_view::npos);
  if (!acceptable) return std::unexpected(rule_error(NetworkRuleErrorKind::NotHostRule));
  std::string text;
  text.reserve(host.size() + 3);
  text.append("||").append(host).append("^");
  return parse(text, keep_rule_text);
}

RuleTokens NetworkFilter::tokens(TokenBuffer& buffer) const {
  buffer.clear();
  // A single page domain is the best token there is.
  if (include_domains && include_domains->size() == 1 && !exclude_domains)
    buffer.push(include_domains->front());

  // Words of the pattern. The end anchor alone decides which edge token may be only part of a URL word:
  // with it the first word is dropped, without it the last.
  if (const auto text = pattern.single_text(); text && (mask & mask::WHOLE_REGEX) == 0) {
    const bool end_anchored = (mask & mask::ANCHOR_END) != 0;
    tokenize(*text, end_anchored, !end_anchored, buffer);
  }

  // The host; with an open end its last label may continue in the request host and is left out.
  if (hostname) {
    std::string_view host = *hostname;
    if ((mask & mask::HOST_OPEN_END) != 0) {
      const std::size_t dot = host.rfind('.');
      host = dot == std::string_view::npos ? std::string_view() : host.substr(0, dot);
    }
    tokenize(host, false, false, buffer);
  }

  // A removeparam rule without other tokens is found by its parameter name.
  if ((mask & mask::REMOVEPARAM) != 0 && buffer.count == 0 && option_value &&
      is_removeparam_name(*option_value)) {
    tokenize(ascii_lowercase(*option_value), false, false, buffer);
  }

  // Several page domains and nothing else: file the rule under each domain.
  if (buffer.count == 0 && !exclude_domains && include_domains) {
    if (include_domains->empty()) return {RuleTokens::Kind::NoTokens, {}};
    return {RuleTokens::Kind::DomainTokens, std::span<const std::uint64_t>(*include_domains)};
  }

  // A rule for one scheme only is found by the scheme word.
  const bool http = (mask & mask::SCHEME_HTTP) != 0;
  const bool https = (mask & mask::SCHEME_HTTPS) != 0;
  if (http && !https) buffer.push(token_hash("http"));
  if (https && !http) buffer.push(token_hash("https"));

  // Otherwise the pattern's own words.
  return {RuleTokens::Kind::PatternTokens, buffer.view()};
}

}  // namespace adblock
