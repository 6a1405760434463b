#include "adblock/filters/fb_network_builder.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "adblock/build_threads.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

constexpr std::uint64_t step(std::uint64_t h, std::uint64_t x) { return h * 33 ^ x; }

// Each Unicode scalar of the text, as the identity counts characters rather than bytes.
std::uint64_t step_text(std::uint64_t h, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      h = step(h, byte);
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, pos);
    h = step(h, c.code_point);
    pos += c.length;
  }
  return h;
}

std::uint64_t identity(const NetworkFilter& rule, std::uint32_t rule_mask) {
  std::uint64_t h = static_cast<std::uint64_t>(rule_mask ^ 0x2b920u);
  if (rule.option_value) h = step_text(h, *rule.option_value);
  if (rule.include_domains) {
    for (std::uint64_t d : *rule.include_domains) h = step(h, d);
  }
  if (rule.exclude_domains) {
    for (std::uint64_t d : *rule.exclude_domains) h = step(h, d);
  }
  switch (rule.pattern.kind) {
    case RulePattern::Kind::Empty:
      break;
    case RulePattern::Kind::Single:
    case RulePattern::Kind::Alternatives:
      for (std::size_t i = 0; i < rule.pattern.parts.size(); ++i) {
        if (i > 0) h = step(h, '|');
        h = step_text(h, rule.pattern.parts[i]);
      }
      break;
  }
  if (rule.hostname) h = step_text(h, *rule.hostname);
  return h;
}

// A cheap function of the identity's fields, so that rules with one identity have one outline: the mask,
// and the lengths of the joined pattern text and of the host. The identity counts Unicode scalars, which an
// ASCII text has one per byte; a text with other bytes only marks that it has them.
std::uint64_t outline(const NetworkFilter& rule, std::uint32_t rule_mask) {
  constexpr std::uint64_t BEYOND_ASCII = ~std::uint64_t{0};
  const auto length = [](std::string_view text) -> std::uint64_t {
    return is_ascii(text) ? text.size() : BEYOND_ASCII;
  };
  std::uint64_t pattern = 0;
  for (std::size_t i = 0; i < rule.pattern.parts.size(); ++i) {
    const std::uint64_t part = length(rule.pattern.parts[i]);
    if (part == BEYOND_ASCII || pattern == BEYOND_ASCII) {
      pattern = BEYOND_ASCII;
    } else {
      pattern += part + (i > 0 ? 1 : 0);  // the '|' between alternatives
    }
  }
  const std::uint64_t host = rule.hostname ? length(*rule.hostname) : 0;
  return (std::uint64_t{rule_mask} * 1000003 ^ pattern) * 1000003 ^ host;
}

std::size_t list_for(const NetworkFilter& rule, bool& dropped) {
  dropped = false;
  const std::uint32_t m = rule.mask;
  if ((m & mask::CSP) != 0) return CSP_RULES;
  if ((m & mask::REMOVEPARAM) != 0) return REMOVEPARAM_RULES;
  if ((m & mask::GENERICHIDE) != 0) return GENERICHIDE_RULES;
  if ((m & mask::EXCEPTION) != 0) return EXCEPTION_RULES;
  if ((m & mask::IMPORTANT) != 0) return IMPORTANT_RULES;
  if ((m & mask::REDIRECT) != 0) {
    // A "redirect-rule" rule does not block: its copy in the redirect list is all that remains of it.
    if ((m & mask::REDIRECT_BLOCKS) != 0) return BLOCK_RULES;
    dropped = true;
    return BLOCK_RULES;
  }
  if (rule.tag) return TAGGED_RULES;
  return BLOCK_RULES;
}

}  // namespace

std::uint64_t option_hash(const NetworkFilter& rule) { return identity(rule, rule.mask); }

std::uint64_t badfilter_hash(const NetworkFilter& rule) {
  return identity(rule, rule.mask & ~mask::BADFILTER);
}

NetworkLists build_network_lists(std::vector<NetworkFilter> rules, bool optimise) {
  std::vector<std::vector<NetworkFilter>> pieces;
  pieces.push_back(std::move(rules));
  return build_network_lists(std::move(pieces), optimise);
}

NetworkLists build_network_lists(std::vector<std::vector<NetworkFilter>> pieces, bool optimise) {
  NetworkLists lists;
  for (NetworkListInput& list : lists) list.optimise = optimise;
  lists[REMOVEPARAM_RULES].optimise = false;

  // Every rule by its place in collection order: piece after piece.
  std::vector<NetworkFilter*> rules;
  {
    std::size_t total = 0;
    for (const std::vector<NetworkFilter>& piece : pieces) total += piece.size();
    rules.reserve(total);
    for (std::vector<NetworkFilter>& piece : pieces) {
      for (NetworkFilter& rule : piece) rules.push_back(&rule);
    }
  }

  // Where each rule goes, worked out in a few passes over a compact array rather than over the rules, which
  // lie all over the heap; the passes that read the rules run side by side in parts.
  constexpr std::uint8_t BADFILTER = 0xff;      // a badfilter rule: dropped
  constexpr std::uint8_t CANCELLED = 0xfe;      // cancelled by a badfilter rule: dropped
  constexpr std::uint8_t DROPPED = 0x80;        // bit: no list of its own (a redirect-rule rule)
  constexpr std::uint8_t REDIRECT_COPY = 0x40;  // bit: also copied into the redirect list
  std::vector<std::uint8_t> target(rules.size());
  constexpr std::size_t RULES_PER_PART = 8192;
  const std::size_t part_count =
      std::max<std::size_t>(1, (rules.size() + RULES_PER_PART - 1) / RULES_PER_PART);
  std::vector<std::vector<std::uint32_t>> badfilters(part_count);
  for_each_side_by_side(part_count, [&](std::size_t p) {
    const auto [first, last] = part_range(rules.size(), part_count, p);
    for (std::size_t i = first; i < last; ++i) {
      const NetworkFilter& rule = *rules[i];
      if ((rule.mask & mask::BADFILTER) != 0) {
        target[i] = BADFILTER;
        badfilters[p].push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      bool dropped = false;
      const std::size_t index = list_for(rule, dropped);
      target[i] = static_cast<std::uint8_t>(index | (dropped ? DROPPED : 0) |
                                            ((rule.mask & mask::REDIRECT) != 0 ? REDIRECT_COPY : 0));
    }
  });

  // The identities that badfilter rules cancel.
  std::unordered_set<std::uint64_t> cancelled;
  // A cheap part of the identity (the mask and the sizes of the pattern texts and host): only a rule that
  // shares it with some badfilter rule can be cancelled, so only those have their whole identity computed.
  std::unordered_set<std::uint64_t> cancelled_outlines;
  for (const std::vector<std::uint32_t>& part : badfilters) {
    for (std::uint32_t i : part) {
      cancelled.insert(badfilter_hash(*rules[i]));
      cancelled_outlines.insert(outline(*rules[i], rules[i]->mask & ~mask::BADFILTER));
    }
  }
  if (!cancelled.empty()) {
    for_each_side_by_side(part_count, [&](std::size_t p) {
      const auto [first, last] = part_range(rules.size(), part_count, p);
      for (std::size_t i = first; i < last; ++i) {
        if (target[i] == BADFILTER) continue;
        const NetworkFilter& rule = *rules[i];
        if (cancelled_outlines.contains(outline(rule, rule.mask)) && cancelled.contains(option_hash(rule))) {
          target[i] = CANCELLED;
        }
      }
    });
  }

  // Room for each smaller list, counted first, so that their rules are moved once. The plain blocking rules
  // (nearly all of them) stay where they are: each piece is closed up in place and becomes a piece of that
  // list, rather than its rules being moved into fresh memory.
  std::array<std::size_t, NETWORK_LIST_COUNT> sizes{};
  for (std::uint8_t t : target) {
    if (t == BADFILTER || t == CANCELLED) continue;
    if ((t & REDIRECT_COPY) != 0) ++sizes[REDIRECT_RULES];
    if ((t & DROPPED) == 0 && (t & 0x0f) != BLOCK_RULES) ++sizes[t & 0x0f];
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i != BLOCK_RULES) lists[i].rules.reserve(sizes[i]);
  }
  // Every rule of the smaller lists, in collection order, into its list (and a copy of every redirect rule
  // into REDIRECT_RULES); then each piece closed up in place, side by side, to hold its plain blocking rules
  // only.
  std::vector<std::size_t> piece_first(pieces.size() + 1, 0);  // into `rules` and `target`
  for (std::size_t p = 0; p < pieces.size(); ++p) piece_first[p + 1] = piece_first[p] + pieces[p].size();
  const auto blocking_rule = [](std::uint8_t t) {
    return t != BADFILTER && t != CANCELLED && (t & DROPPED) == 0 && (t & 0x0f) == BLOCK_RULES;
  };
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::uint8_t t = target[i];
    if (t == BADFILTER || t == CANCELLED) continue;
    NetworkFilter& rule = *rules[i];
    if ((t & REDIRECT_COPY) != 0) lists[REDIRECT_RULES].rules.push_back(rule);
    if ((t & DROPPED) == 0 && (t & 0x0f) != BLOCK_RULES) lists[t & 0x0f].rules.push_back(std::move(rule));
  }
  for_each_side_by_side(pieces.size(), [&](std::size_t p) {
    std::vector<NetworkFilter>& piece = pieces[p];
    std::size_t kept = 0;  // piece[0, kept) is the blocking list's part of this piece so far, in order
    for (std::size_t j = 0; j < piece.size(); ++j) {
      if (!blocking_rule(target[piece_first[p] + j])) continue;
      if (kept != j) piece[kept] = std::move(piece[j]);
      ++kept;
    }
    piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(kept), piece.end());
  });
  // The first piece holds the list's first rules; the others follow it where they are.
  NetworkListInput& blocking = lists[BLOCK_RULES];
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    if (p == 0) {
      blocking.rules = std::move(pieces[0]);
    } else if (!pieces[p].empty()) {
      blocking.more_rules.push_back(std::move(pieces[p]));
    }
  }
  return lists;
}

}  // namespace adblock
