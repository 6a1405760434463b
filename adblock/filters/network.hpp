// Network rules: one list line such as "||ads.example.com^$third-party" turned into the NetworkFilter record
// that every later stage (optimizer, list assignment, image writer, matcher) reads, plus the tokens under
// which the token index files a rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/filters/abstract_network.hpp"
#include "adblock/utils.hpp"

namespace adblock {

// The bits of NetworkFilter::mask. Names in brackets are the other vocabulary's aliases.
namespace mask {
inline constexpr std::uint32_t TYPE_IMAGE = 1u << 0;
inline constexpr std::uint32_t TYPE_MEDIA = 1u << 1;
inline constexpr std::uint32_t TYPE_OBJECT = 1u << 2;
inline constexpr std::uint32_t TYPE_OTHER = 1u << 3;
inline constexpr std::uint32_t TYPE_PING = 1u << 4;
inline constexpr std::uint32_t TYPE_SCRIPT = 1u << 5;
inline constexpr std::uint32_t TYPE_STYLESHEET = 1u << 6;
inline constexpr std::uint32_t TYPE_SUBDOCUMENT = 1u << 7;
inline constexpr std::uint32_t TYPE_WEBSOCKET = 1u << 8;
inline constexpr std::uint32_t TYPE_XHR = 1u << 9;
inline constexpr std::uint32_t TYPE_FONT = 1u << 10;
inline constexpr std::uint32_t SCHEME_HTTP = 1u << 11;
inline constexpr std::uint32_t SCHEME_HTTPS = 1u << 12;
inline constexpr std::uint32_t IMPORTANT = 1u << 13;
inline constexpr std::uint32_t CASE_SENSITIVE = 1u << 14;
inline constexpr std::uint32_t REMOVEPARAM = 1u << 15;
inline constexpr std::uint32_t APPLIES_THIRD_PARTY = 1u << 16;  // [THIRD_PARTY_OK]
inline constexpr std::uint32_t APPLIES_FIRST_PARTY = 1u << 17;  // [FIRST_PARTY_OK]
inline constexpr std::uint32_t HAS_WILDCARD = 1u << 18;         // [PATTERN_WILDCARD]
inline constexpr std::uint32_t ANCHOR_START = 1u << 19;         // [left anchor "|"]
inline constexpr std::uint32_t ANCHOR_END = 1u << 20;           // [right anchor]
inline constexpr std::uint32_t ANCHOR_HOST = 1u << 21;
inline constexpr std::uint32_t EXCEPTION = 1u << 22;
inline constexpr std::uint32_t CSP = 1u << 23;
inline constexpr std::uint32_t WHOLE_REGEX = 1u << 24;      // [PATTERN_REGEX]
inline constexpr std::uint32_t TYPE_CSP_REPORT = 1u << 25;  // never set by the parser
inline constexpr std::uint32_t REDIRECT = 1u << 26;
inline constexpr std::uint32_t BADFILTER = 1u << 27;
inline constexpr std::uint32_t HOST_OPEN_END = 1u << 28;  // [HOST_THEN_WILDCARD]
inline constexpr std::uint32_t TYPE_DOCUMENT = 1u << 29;
inline constexpr std::uint32_t GENERICHIDE = 1u << 30;
inline constexpr std::uint32_t REDIRECT_BLOCKS = 1u << 31;

inline constexpr std::uint32_t ALL_TYPES = 0x7ff;  // bits 0-10
// The bits the request-type test of the matcher looks at for the eleven types and documents.
inline constexpr std::uint32_t ALL_TYPES_AND_DOCUMENT = ALL_TYPES | TYPE_DOCUMENT;  // 0x200007ff
inline constexpr std::uint32_t DEFAULT_MASK =
    SCHEME_HTTP | SCHEME_HTTPS | APPLIES_THIRD_PARTY | APPLIES_FIRST_PARTY;  // 0x31800
// Types of a removeparam rule that names none.
inline constexpr std::uint32_t REMOVEPARAM_DEFAULT_TYPES = TYPE_DOCUMENT | TYPE_SUBDOCUMENT | TYPE_XHR;
}  // namespace mask

// The pattern text part of a rule. The parser makes Empty or Single; the optimizer makes Alternatives.
struct RulePattern {
  enum class Kind : std::uint8_t {
    Empty,         // no condition on the address text; `parts` empty
    Single,        // `parts` holds exactly one text
    Alternatives,  // any of `parts` may match
  };
  Kind kind = Kind::Empty;
  std::vector<std::string> parts;

  static RulePattern empty() { return {}; }
  static RulePattern single(std::string text) { return {Kind::Single, {std::move(text)}}; }
  static RulePattern alternatives(std::vector<std::string> texts) {
    return {Kind::Alternatives, std::move(texts)};
  }
  bool is_empty() const { return kind == Kind::Empty; }
  // The one text of a Single pattern; nothing otherwise.
  std::optional<std::string_view> single_text() const {
    if (kind != Kind::Single || parts.empty()) return std::nullopt;
    return parts.front();
  }

  bool operator==(const RulePattern&) const = default;
};

// Why a network rule line was refused. Aliases of the other vocabulary: CspWithTypes, SeveralModifiers,
// MatchCaseWithoutRegex, GenerichideNotException, RemoveparamException, BadHostsEntry.
enum class NetworkRuleErrorKind : std::uint8_t {
  OptionError,  // the option reader refused the line; `option_error` says why
  CspWithType,
  ManyValueOptions,
  CaseSensitiveNonRegex,
  GenerichideOutsideException,
  ExceptionRemoveparam,
  BadHostname,  // the "||" host part failed the IDNA conversion; `text` holds it
  NotHostRule,  // from_hosts_line refused the host
};

struct NetworkRuleError {
  NetworkRuleErrorKind kind = NetworkRuleErrorKind::OptionError;
  OptionError option_error = OptionError::UnknownOption;  // meaningful only for kind OptionError
  std::string text;                                       // BadHostname: the host part as written

  bool operator==(const NetworkRuleError&) const = default;
};

// The error's name ("CspWithType", or the option error's name for OptionError), for test output.
std::string_view network_rule_error_name(const NetworkRuleError& error) noexcept;

// What NetworkFilter::tokens gives: where the token index may file the rule.
struct RuleTokens {
  enum class Kind : std::uint8_t {
    NoTokens,
    DomainTokens,   // file under each hash of the rule's own include_domains (`hashes` views that list)
    PatternTokens,  // candidates in `hashes` (a view into the caller's TokenBuffer), possibly none
  };
  Kind kind = Kind::NoTokens;
  std::span<const std::uint64_t> hashes;
};

// One parsed network rule; a plain value owned by whoever holds it.
struct NetworkFilter {
  RulePattern pattern;
  // SeaHash of the page domains the rule is limited to / excluded from: ascending, unique, absent when none.
  std::optional<std::vector<std::uint64_t>> include_domains;
  std::optional<std::vector<std::uint64_t>> exclude_domains;
  // The value of the rule's one value option: redirect=, redirect-rule=, csp= or removeparam=.
  std::optional<std::string> option_value;
  // "||" rules: the host part in ASCII (IDNA) form, lower case.
  std::optional<std::string> hostname;
  std::optional<std::string> tag;
  // The line as handed to the parser (only with keep_rule_text); for a merged rule the members' lines joined
  // with " <+> ".
  std::optional<std::string> rule_text;
  std::uint64_t id = 0;  // SeaHash of the line
  std::uint32_t mask = 0;

  // Parses one rule line as the list reader hands it over: trimmed, at least two bytes, not a comment, header
  // or cosmetic rule. Pure; the first fault found refuses the line.
  static std::expected<NetworkFilter, NetworkRuleError> parse(std::string_view line, bool keep_rule_text);

  // The rule for one host name of a hosts-format list: "||{host}^", with rule_text and id from that text.
  // Alias: `parse_hosts_entry`. Refuses (NotHostRule) a host holding white space or any of
  // / ^ * ! ? $ & ( ) { } [ ] + = ~ | @ , > < : ; ' " `, without '.', ending in '.', or starting with '.'
  // with no further '.'.
  static std::expected<NetworkFilter, NetworkRuleError> from_hosts_line(std::string_view host,
                                                                        bool keep_rule_text);

  // The candidate index tokens of this rule. Clears `buffer` and fills it; the result views either `buffer`
  // or this rule's include_domains, so both must outlive it.
  RuleTokens tokens(TokenBuffer& buffer) const;

  bool has(std::uint32_t bits) const { return (mask & bits) == bits; }
  bool is_exception() const { return (mask & mask::EXCEPTION) != 0; }

  bool operator==(const NetworkFilter&) const = default;
};

}  // namespace adblock
