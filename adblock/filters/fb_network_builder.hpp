// The eight network rule lists: which list each parsed rule goes to (this file pair), and how each list is
// written into the image with its token index (fb_network_builder_writer.hpp).
//
// | index | name                | holds                                                      | read by |
// |-------|---------------------|------------------------------------------------------------|----------------------|
// | 0     | csp_rules           | rules with CSP                                              | nothing | | 1
// | exception_rules     | other "@@" rules                                            | check, as exceptions
// | | 2     | important_rules     | other rules with IMPORTANT                                  | check,
// first         | | 3     | redirect_rules      | a copy of every kept rule with REDIRECT | check, redirects
// | | 4     | removeparam_rules   | rules with REMOVEPARAM (never optimised)                    | check,
// cleaned URL   | | 5     | block_rules         | other blocking rules without tag; redirect rules that block
// | check                | | 6     | generichide_rules   | rules with GENERICHIDE (all exceptions) |
// generic-hide check   | | 7     | tagged_rules        | other blocking rules with a tag | check, enabled
// tags  |
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adblock/filters/network.hpp"

namespace adblock {

enum NetworkListIndex : std::size_t {
  CSP_RULES = 0,
  EXCEPTION_RULES = 1,
  IMPORTANT_RULES = 2,
  REDIRECT_RULES = 3,
  REMOVEPARAM_RULES = 4,
  BLOCK_RULES = 5,
  GENERICHIDE_RULES = 6,
  TAGGED_RULES = 7,
};
inline constexpr std::size_t NETWORK_LIST_COUNT = 8;

// One list's rules in list order, and whether the writer merges like rules per token. The rules are `rules`
// followed by those of each of `more_rules` in turn: the plain blocking list keeps the rules of each parsed
// piece where the parsing left them.
struct NetworkListInput {
  std::vector<NetworkFilter> rules;
  std::vector<std::vector<NetworkFilter>> more_rules;
  bool optimise = false;

  // The number of rules, `more_rules` included.
  std::size_t size() const {
    std::size_t total = rules.size();
    for (const std::vector<NetworkFilter>& more : more_rules) total += more.size();
    return total;
  }
  // Calls visit(rule) for every rule in list order.
  template <typename Visit>
  void for_each(Visit&& visit) {
    for (NetworkFilter& rule : rules) visit(rule);
    for (std::vector<NetworkFilter>& more : more_rules) {
      for (NetworkFilter& rule : more) visit(rule);
    }
  }
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const NetworkFilter& rule : rules) visit(rule);
    for (const std::vector<NetworkFilter>& more : more_rules) {
      for (const NetworkFilter& rule : more) visit(rule);
    }
  }
};

using NetworkLists = std::array<NetworkListInput, NETWORK_LIST_COUNT>;

// The badfilter identity of a rule: a 64-bit wrapping hash (h = h * 33 ^ x) over the mask, option_value,
// include and exclude domain hashes, the pattern text (alternatives joined with "|") and hostname. Not over
// tag, rule_text or id.
std::uint64_t option_hash(const NetworkFilter& rule);
// option_hash with BADFILTER cleared from the mask: the identity of the rule a badfilter rule cancels.
std::uint64_t badfilter_hash(const NetworkFilter& rule);

// Sorts all rules (consumed, in collection order) into the eight lists: rules cancelled by a badfilter rule
// and the badfilter rules themselves are dropped; a redirect rule is copied into list 3; then the first
// that applies of CSP → 0, REMOVEPARAM → 4, GENERICHIDE → 6, EXCEPTION → 1, IMPORTANT → 2, REDIRECT with
// REDIRECT_BLOCKS → 5 (without: nowhere else), a tag → 7, otherwise 5. Every list's optimise flag is
// `optimise` except list 4's, which is false.
NetworkLists build_network_lists(std::vector<NetworkFilter> rules, bool optimise);
// The same for rules in pieces, collection order being piece after piece. The plain blocking list keeps
// the pieces (closed up in place) as its `rules` and `more_rules`.
NetworkLists build_network_lists(std::vector<std::vector<NetworkFilter>> pieces, bool optimise);

}  // namespace adblock
