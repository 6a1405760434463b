// The eight network rule lists: which list each parsed rule goes to (this file pair), and how each list is
// written into the image with its token index (fb_network_builder_writer.hpp).
//
// clang-format off
// | index | name              | holds                                                       | read by              |
// |-------|-------------------|-------------------------------------------------------------|----------------------|
// | 0     | CSP_RULES         | rules with CSP                                              | nothing              |
// | 1     | EXCEPTION_RULES   | other "@@" rules                                            | check, as exceptions |
// | 2     | IMPORTANT_RULES   | other rules with IMPORTANT                                  | check, first         |
// | 3     | REDIRECT_RULES    | a copy of every kept rule with REDIRECT                     | check, redirects     |
// | 4     | REMOVEPARAM_RULES | rules with REMOVEPARAM (never optimised)                    | check, cleaned URL   |
// | 5     | BLOCK_RULES       | other blocking rules without tag; redirect rules that block | check                |
// | 6     | GENERICHIDE_RULES | rules with GENERICHIDE (all exceptions)                     | generic-hide check   |
// | 7     | TAGGED_RULES      | other blocking rules with a tag                             | check, enabled tags  |
// clang-format on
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
// and the badfilter rules themselves are dropped; a redirect rule is copied into REDIRECT_RULES; then the
// first that applies of CSP → CSP_RULES, REMOVEPARAM → REMOVEPARAM_RULES, GENERICHIDE → GENERICHIDE_RULES,
// EXCEPTION → EXCEPTION_RULES, IMPORTANT → IMPORTANT_RULES, REDIRECT with REDIRECT_BLOCKS → BLOCK_RULES
// (without: nowhere else), a tag → TAGGED_RULES, otherwise BLOCK_RULES. Every list's optimise flag is
// `optimise` except REMOVEPARAM_RULES's, which is false.
NetworkLists build_network_lists(std::vector<NetworkFilter> rules, bool optimise);
// The same for rules in pieces, collection order being piece after piece. The plain blocking list keeps
// the pieces (closed up in place) as its `rules` and `more_rules`.
NetworkLists build_network_lists(std::vector<std::vector<NetworkFilter>> pieces, bool optimise);

}  // namespace adblock
