// The engine's input side: filter list texts (Adblock Plus syntax, or hosts-file lines on request) cut into
// lines, header comments read into ListMetadata, and every usable line turned into a network or cosmetic rule
// gathered, in list order, in a FilterCollection. Lines that cannot be used are dropped without a trace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "adblock/filters/cosmetic.hpp"
#include "adblock/filters/network.hpp"

namespace adblock {

// How to read one list. The program passes all three as 0.
struct ListParseOptions {
  std::uint8_t line_format = 0;      // bit 0: 0 = Adblock Plus filter syntax, 1 = hosts-file lines
  std::uint8_t rule_kinds = 0;       // 0 = all, 1 = network rules only, 2 = cosmetic rules only; other = 0
  std::uint8_t permission_bits = 0;  // handed to every cosmetic rule of the list

  static constexpr std::uint8_t FORMAT_HOSTS = 1;
  static constexpr std::uint8_t KINDS_NETWORK_ONLY = 1;
  static constexpr std::uint8_t KINDS_COSMETIC_ONLY = 2;
};

// A list's "Expires" header: hours (1-336) or days (1-14).
struct ListExpiry {
  enum class Unit : std::uint8_t { hours, days };
  Unit unit = Unit::days;
  std::uint16_t amount = 0;

  static ListExpiry hours(std::uint16_t n) { return {Unit::hours, n}; }
  static ListExpiry days(std::uint8_t n) { return {Unit::days, n}; }
  bool operator==(const ListExpiry&) const = default;
};

// What a list says about itself in its header comments; the first occurrence of each header wins.
struct ListMetadata {
  std::optional<std::string> homepage;      // "! Homepage: …"
  std::optional<std::string> title;         // "! Title: …"
  std::optional<std::string> redirect_url;  // "! Redirect: …"
  std::optional<ListExpiry> expires;        // "! Expires: …"

  bool operator==(const ListMetadata&) const = default;
};

// Why a line gave no rule.
struct LineError {
  enum class Kind : std::uint8_t {
    empty,        // nothing but white space
    unsupported,  // comment, header, a line kind the engine does not take, or a kind rule_kinds excludes
    network,      // the network rule parser refused it (`network_error`)
    cosmetic,     // the cosmetic rule parser refused it (`cosmetic_error`)
  };
  Kind kind = Kind::unsupported;
  std::optional<NetworkRuleError> network_error;
  std::optional<CosmeticRuleError> cosmetic_error;
};

using ParsedLine = std::variant<NetworkFilter, CosmeticFilter, LineError>;

// The rules of all lists added so far, in line order, list after list. Created empty by its user (with
// keep_rule_text fixed), filled by add_list, consumed by Engine::build. Not thread-safe; one builder thread.
struct FilterCollection {
  std::vector<NetworkFilter> network;
  std::vector<CosmeticFilter> cosmetic;
  bool keep_rule_text = false;

  FilterCollection() = default;
  explicit FilterCollection(bool keep_rule_text) : keep_rule_text(keep_rule_text) {}

  // Parses every line of `text` and appends the resulting rules; returns the list's metadata. Never fails as
  // a whole: unusable lines are skipped.
  ListMetadata add_list(std::string_view text, const ListParseOptions& options);

  // Puts the rules of `later` (from lists that come after this collection's) behind this collection's own,
  // as if those lists had been added here; `later` is left empty.
  void append(FilterCollection&& later);
};

// Parses `texts` into one collection exactly as add_list would, text after text, but cuts them at line ends
// into pieces parsed side by side on a few threads and joins the pieces' rules in their order. The metadata
// is dropped.
FilterCollection parse_lists(std::span<const std::string_view> texts, bool keep_rule_text,
                             const ListParseOptions& options);

// The rules of several lists as parse_lists_in_pieces leaves them: the texts cut at line ends into pieces,
// each piece's rules in a collection of its own, the pieces in their order (all of the first, then all of the
// second, ...). Engine::build takes the rules where the parsing left them, so none is moved into one
// collection first (~100,000 rules of 272 bytes: moving them touches fresh memory page by page).
struct ParsedPieces {
  std::vector<FilterCollection> pieces;
  bool keep_rule_text = false;

  // All the rules in one collection, in order; the pieces are left empty.
  FilterCollection join() &&;
};

// Parses `texts` side by side as parse_lists does, but leaves the rules in the pieces they were parsed in.
ParsedPieces parse_lists_in_pieces(std::span<const std::string_view> texts, bool keep_rule_text,
                                   const ListParseOptions& options);

// Classifies and parses one line (trimmed here of Unicode white space at both ends).
ParsedLine parse_list_line(std::string_view line, bool keep_rule_text, const ListParseOptions& options);

// Fills still-empty fields of `metadata` from a header comment "! Key: value" (line as cut, untrimmed).
void read_header_line(ListMetadata& metadata, std::string_view line);

// Reads the value of an "Expires" header, e.g. "4 days (update frequency)".
std::optional<ListExpiry> parse_expiry(std::string_view text);

}  // namespace adblock
