#include "adblock/optimizer.hpp"

#include <algorithm>
#include <unordered_map>

namespace adblock {

bool is_optimizable(const NetworkFilter& rule) {
  constexpr std::uint32_t NEVER_MERGED = mask::ANCHOR_HOST | mask::CSP | mask::REDIRECT;  // 0x4a00000
  return !rule.include_domains && !rule.exclude_domains && (rule.mask & NEVER_MERGED) == 0;
}

std::string group_key(const NetworkFilter& rule) {
  // Binary digits, most significant first, without leading zeros ("0" for a zero mask).
  char digits[32];
  std::size_t first = sizeof(digits);
  std::uint32_t m = rule.mask;
  do {
    digits[--first] = (m & 1u) != 0 ? '1' : '0';
    m >>= 1;
  } while (m != 0);
  std::string key(digits + first, sizeof(digits) - first);
  key += (rule.mask & mask::WHOLE_REGEX) != 0 ? ":true" : ":false";
  return key;
}

NetworkFilter merge_group(std::vector<NetworkFilter>&& group) {
  NetworkFilter merged = group.front();
  // Pattern: an Empty member already matches everything the shared conditions allow.
  const bool any_empty = std::any_of(group.begin(), group.end(), [](const NetworkFilter& r) {
    return r.pattern.kind == RulePattern::Kind::Empty;
  });
  if (any_empty) {
    merged.pattern = RulePattern::empty();
  } else {
    std::vector<std::string> texts;
    for (NetworkFilter& member : group) {
      for (std::string& text : member.pattern.parts) texts.push_back(std::move(text));
    }
    merged.pattern = texts.size() == 1 ? RulePattern::single(std::move(texts.front()))
                                       : RulePattern::alternatives(std::move(texts));
  }
  // The two pattern-kind bits from all members (the masks are equal, so this keeps the base's).
  const auto any_has = [&](std::uint32_t bit) {
    return std::any_of(group.begin(), group.end(),
                       [bit](const NetworkFilter& r) { return (r.mask & bit) != 0; });
  };
  for (std::uint32_t bit : {mask::HAS_WILDCARD, mask::WHOLE_REGEX}) {
    merged.mask = any_has(bit) ? (merged.mask | bit) : (merged.mask & ~bit);
  }
  // The texts of all members, only when the base kept its own.
  if (merged.rule_text) {
    std::string joined;
    bool first = true;
    for (const NetworkFilter& member : group) {
      if (!member.rule_text) continue;
      if (!first) joined += " <+> ";
      joined += *member.rule_text;
      first = false;
    }
    merged.rule_text = std::move(joined);
  }
  return merged;
}

std::vector<NetworkFilter> optimize(std::vector<NetworkFilter> rules) {
  std::vector<NetworkFilter> rest;
  // Groups in order of first appearance; the final sort makes the visiting order irrelevant anyway.
  std::vector<std::vector<NetworkFilter>> groups;
  // Keyed by the mask itself: two rules have the same group_key text exactly when their masks are equal.
  std::unordered_map<std::uint32_t, std::size_t> group_of_key;
  group_of_key.reserve(rules.size());
  for (NetworkFilter& rule : rules) {
    if (!is_optimizable(rule)) {
      rest.push_back(std::move(rule));
      continue;
    }
    const auto [it, inserted] = group_of_key.try_emplace(rule.mask, groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(std::move(rule));
  }
  std::vector<NetworkFilter> result;
  result.reserve(groups.size() + rest.size());
  for (auto& group : groups) {
    if (group.size() == 1) {
      rest.push_back(std::move(group.front()));
    } else {
      result.push_back(merge_group(std::move(group)));
    }
  }
  for (NetworkFilter& rule : rest) result.push_back(std::move(rule));
  std::stable_sort(result.begin(), result.end(),
                   [](const NetworkFilter& a, const NetworkFilter& b) { return a.id < b.id; });
  return result;
}

}  // namespace adblock
