#include "adblock/filters/fb_network_builder_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "adblock/build_threads.hpp"
#include "adblock/filters/network_matchers.hpp"
#include "adblock/optimizer.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

constexpr std::uint64_t BUSIEST_COUNT = 0x7fffffffffffffffull;
constexpr std::uint64_t BUSY_COUNT = 0x3fffffffffffffffull;
// How the histogram's 32-bit slots hold the seed counts (see TokenHistogram::Slot).
constexpr std::uint32_t STORED_BUSIEST = 0xc0000000u;
constexpr std::uint32_t STORED_BUSY = 0x80000000u;

std::uint64_t count_of_stored(std::uint32_t stored) {
  if (stored >= STORED_BUSIEST) return BUSIEST_COUNT + (stored - STORED_BUSIEST);
  if (stored >= STORED_BUSY) return BUSY_COUNT + (stored - STORED_BUSY);
  return stored;
}

constexpr std::array<std::string_view, 4> BUSIEST_TOKENS = {"https", "http", "www", "com"};
constexpr std::array<std::string_view, 36> BUSY_TOKENS = {
    "uk",         "net",    "org", "io",   "de",     "fr",      "es",
    "it",         "nl",     "se",  "ru",   "pl",     "co",      "js",
    "css",        "img",    "jpg", "html", "png",    "cdn",     "static",
    "images",     "api",    "wp",  "ad",   "ads",    "content", "doubleclick",
    "analytics",  "assets", "id",  "min",  "amazon", "google",  "googlesyndication",
    "googleapis",
};

struct Filing {
  std::uint32_t key;
  FbOffset<fb::FlatNetworkFilter> rule;
  std::uint32_t pairs;  // the rule's pair sample, for the lookup aids
};

std::uint32_t pair_sample_of(const NetworkFilter& rule) {
  const std::size_t count = rule.pattern.is_empty() ? 0 : rule.pattern.parts.size();
  return network_matchers::rule_pair_sample(
      rule.mask, rule.hostname ? std::optional<std::string_view>(*rule.hostname) : std::nullopt, count,
      count > 0 ? std::string_view(rule.pattern.parts.front()) : std::string_view{});
}

// Stable sort by the 32-bit `key` member: four counting passes over the key's bytes (least significant
// first), each stable, so equal keys keep their order exactly as std::stable_sort would; a pass whose byte is
// the same for every item is skipped. The plain-rule list files ~100,000 entries, where this is several times
// faster than a merge sort, and 256 counters a pass keep the scattering writes within the nearest caches.
template <typename T>
void stable_sort_by_key(std::vector<T>& items) {
  static_assert(std::is_trivially_copyable_v<T>);
  constexpr std::size_t SMALL = 256;
  if (items.size() < SMALL) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.key < b.key; });
    return;
  }
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  for (const T& item : items) {
    for (unsigned byte = 0; byte < 4; ++byte) ++counts[byte][(item.key >> (8 * byte)) & 0xffu];
  }
  const std::unique_ptr<T[]> scratch(new T[items.size()]);  // left uninitialised: every slot is written
  T* from = items.data();
  T* to = scratch.get();
  for (unsigned byte = 0; byte < 4; ++byte) {
    std::array<std::uint32_t, 256>& starts = counts[byte];
    if (std::ranges::find(starts, items.size()) != starts.end()) continue;  // one value: order unchanged
    std::uint32_t next = 0;
    for (std::uint32_t& start : starts) next += std::exchange(start, next);
    for (const T* item = from; item != from + items.size(); ++item) {
      to[starts[(item->key >> (8 * byte)) & 0xffu]++] = *item;
    }
    std::swap(from, to);
  }
  if (from != items.data()) std::memcpy(items.data(), from, items.size() * sizeof(T));
}

}  // namespace

TokenHistogram TokenHistogram::seeded(std::size_t expected_keys) {
  TokenHistogram histogram;
  std::size_t capacity = 64;
  while (capacity < 2 * (expected_keys + BUSIEST_TOKENS.size() + BUSY_TOKENS.size())) capacity *= 2;
  histogram.slots_.assign(capacity, Slot{});
  const auto seed = [&](std::string_view word, std::uint32_t stored) {
    const std::uint32_t key = token_key(token_hash(word));
    Slot& slot = histogram.slots_[histogram.slot_of(key)];
    if (!slot.used()) {
      slot.key = key;
      ++histogram.size_;
    }
    slot.stored = stored;
  };
  for (std::string_view word : BUSIEST_TOKENS) seed(word, STORED_BUSIEST);
  for (std::string_view word : BUSY_TOKENS) seed(word, STORED_BUSY);
  return histogram;
}

std::size_t TokenHistogram::slot_of(std::uint32_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = home_slot(key);
  while (slots_[slot].used() && slots_[slot].key != key) slot = (slot + 1) & mask;
  return slot;
}

std::optional<std::uint64_t> TokenHistogram::count(std::uint32_t key) const {
  const Slot& slot = slots_[slot_of(key)];
  if (!slot.used()) return std::nullopt;
  return count_of_stored(slot.stored);
}

void TokenHistogram::bump(std::uint32_t key) {
  std::size_t index = slot_of(key);
  if (!slots_[index].used()) {
    if (2 * (size_ + 1) > slots_.size()) {
      grow();
      index = slot_of(key);
    }
    slots_[index].key = key;
    ++size_;
  }
  ++slots_[index].stored;
}

void TokenHistogram::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    if (slot.used()) slots_[slot_of(slot.key)] = slot;
  }
}

std::uint64_t best_token(const TokenHistogram& histogram, std::span<const std::uint64_t> candidates) {
  std::uint64_t best = 0;
  std::uint64_t best_count = 0;
  bool have_best = false;
  for (std::uint64_t candidate : candidates) {
    if (candidate == 0) continue;
    const std::optional<std::uint64_t> count = histogram.count(token_key(candidate));
    if (!count) return candidate;  // never filed under yet: as rare as it gets
    if (!have_best || *count < best_count) {
      best = candidate;
      best_count = *count;
      have_best = true;
    }
  }
  return best;
}

FbOffset<fb::NetworkFilterList> write_filter_list(NetworkListInput&& input, FlatImageBuilder& builder,
                                                  std::vector<NetworkListAid::Entry>* aid_entries) {
  // The rules by their place in list order (the list's rules may lie in several pieces).
  std::vector<NetworkFilter*> list_rules;
  list_rules.reserve(input.size());
  input.for_each([&](NetworkFilter& rule) { list_rules.push_back(&rule); });
  const std::size_t count = list_rules.size();
  // Each rule's candidate tokens, and whether the optimizer may merge it, side by side in parts: both depend
  // on the rule alone. The rarest-so-far choice below must then go in list order.
  constexpr std::size_t RULES_PER_PART = 4096;
  const std::size_t part_count = std::max<std::size_t>(1, (count + RULES_PER_PART - 1) / RULES_PER_PART);
  struct Candidates {
    RuleTokens::Kind kind = RuleTokens::Kind::NoTokens;
    bool optimisable = false;
    std::uint32_t part = 0;   // whose hashes hold the candidates (PatternTokens only)
    std::uint32_t first = 0;  // into them
    std::uint32_t size = 0;
  };
  std::vector<Candidates> candidates(count);
  std::vector<std::vector<std::uint64_t>> part_hashes(part_count);
  for_each_side_by_side(part_count, [&](std::size_t p) {
    const auto [first, last] = part_range(count, part_count, p);
    std::vector<std::uint64_t>& hashes = part_hashes[p];
    hashes.reserve(4 * (last - first));
    TokenBuffer buffer;
    for (std::size_t index = first; index < last; ++index) {
      const NetworkFilter& rule = *list_rules[index];
      const RuleTokens tokens = rule.tokens(buffer);
      Candidates& c = candidates[index];
      c.kind = tokens.kind;
      // An optimisable rule has no domain list, so it never has domain tokens.
      c.optimisable = input.optimise && is_optimizable(rule) && tokens.kind != RuleTokens::Kind::DomainTokens;
      if (tokens.kind == RuleTokens::Kind::PatternTokens) {
        c.part = static_cast<std::uint32_t>(p);
        c.first = static_cast<std::uint32_t>(hashes.size());
        c.size = static_cast<std::uint32_t>(tokens.hashes.size());
        hashes.insert(hashes.end(), tokens.hashes.begin(), tokens.hashes.end());
      }
    }
  });

  // The rules in the order they are written: every rule the optimizer will not see at once, in list order,
  // then the optimizer's groups in ascending key order. Filings name their rule by its place in that order.
  std::vector<const NetworkFilter*> written;
  written.reserve(count);
  struct Filing {
    std::uint32_t key;
    std::uint32_t rule;  // into `written`
  };
  std::vector<Filing> filings;
  filings.reserve(count);
  // Rules left for the optimizer: (key, place in list order), grouped by key below.
  struct Pending {
    std::uint32_t key;
    std::uint32_t rule;
  };
  std::vector<Pending> pending;
  pending.reserve(count);
  TokenHistogram histogram = TokenHistogram::seeded(count);
  // The histogram is far larger than the nearest caches and its slots are met at random, so the slots of
  // the rule a few places ahead are asked for early.
  constexpr std::size_t AHEAD = 8;
  const auto hashes_of = [&](std::size_t index) {
    const Candidates& c = candidates[index];
    return std::span<const std::uint64_t>(part_hashes[c.part].data() + c.first, c.size);
  };
  for (std::size_t index = 0; index < count; ++index) {
    if (index + AHEAD < count) {
      for (std::uint64_t candidate : hashes_of(index + AHEAD)) histogram.prefetch(token_key(candidate));
    }
    const Candidates& c = candidates[index];
    const NetworkFilter& rule = *list_rules[index];
    std::uint32_t place = 0;
    if (!c.optimisable) {
      place = static_cast<std::uint32_t>(written.size());
      written.push_back(&rule);
    }
    const auto file_under = [&](std::uint32_t key) {
      if (c.optimisable) {
        pending.push_back({key, static_cast<std::uint32_t>(index)});
      } else {
        filings.push_back({key, place});
      }
    };
    switch (c.kind) {
      case RuleTokens::Kind::NoTokens:
        file_under(0);
        break;
      case RuleTokens::Kind::DomainTokens:
        for (std::uint64_t domain : *rule.include_domains) {
          histogram.bump(token_key(domain));
          file_under(token_key(domain));
        }
        break;
      case RuleTokens::Kind::PatternTokens: {
        const std::uint32_t key = token_key(best_token(histogram, hashes_of(index)));
        histogram.bump(key);
        file_under(key);
        break;
      }
    }
  }
  part_hashes.clear();

  // The optimizer's groups in ascending key order, each in filing order. A group of one comes back from the
  // optimizer unchanged, so it is written directly.
  stable_sort_by_key(pending);
  std::vector<std::vector<NetworkFilter>> merged;  // the optimizer's rules; `written` points into them
  for (std::size_t first = 0; first < pending.size();) {
    std::size_t last = first + 1;
    while (last < pending.size() && pending[last].key == pending[first].key) ++last;
    const std::uint32_t key = pending[first].key;
    if (last - first == 1) {
      filings.push_back({key, static_cast<std::uint32_t>(written.size())});
      written.push_back(list_rules[pending[first].rule]);
    } else {
      std::vector<NetworkFilter> group;
      group.reserve(last - first);
      for (std::size_t i = first; i < last; ++i) group.push_back(std::move(*list_rules[pending[i].rule]));
      merged.push_back(optimize(std::move(group)));
      for (const NetworkFilter& rule : merged.back()) {
        filings.push_back({key, static_cast<std::uint32_t>(written.size())});
        written.push_back(&rule);
      }
    }
    first = last;
  }

  // The rule tables, and each written rule's pair sample (from the rule alone), side by side.
  const std::vector<FbOffset<fb::FlatNetworkFilter>> tables = builder.write_flat_network_filters(written);
  std::vector<NetworkListAid::Entry> aid_of_rule;
  if (aid_entries != nullptr) {
    aid_of_rule.resize(written.size());
    const std::size_t aid_parts = std::max<std::size_t>(1, written.size() / RULES_PER_PART);
    for_each_side_by_side(aid_parts, [&](std::size_t p) {
      const auto [first, last] = part_range(written.size(), aid_parts, p);
      for (std::size_t i = first; i < last; ++i) {
        const NetworkFilter& rule = *written[i];
        aid_of_rule[i] = NetworkListAid::entry_of(
            rule.mask, rule.hostname ? std::optional<std::string_view>(*rule.hostname) : std::nullopt,
            pair_sample_of(rule));
      }
    });
  }

  // Stable: within a key, the rules written at once come first in list order, then the optimizer's.
  stable_sort_by_key(filings);
  std::vector<std::uint32_t> keys;
  std::vector<FbOffset<fb::FlatNetworkFilter>> values;
  keys.reserve(filings.size());
  values.reserve(filings.size());
  if (aid_entries != nullptr) {
    aid_entries->clear();
    aid_entries->reserve(filings.size());
  }
  for (const Filing& filing : filings) {
    keys.push_back(filing.key);
    values.push_back(tables[filing.rule]);
    if (aid_entries != nullptr) aid_entries->push_back(aid_of_rule[filing.rule]);
  }
  auto& fbb = builder.fbb();
  const FbUintVector index = fbb.CreateVector(keys);
  const auto rules = fbb.CreateVector(values);
  return write_network_filter_list_table(fbb, index, rules);
}

FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> write_filter_lists(
    NetworkLists&& lists, FlatImageBuilder& builder,
    std::vector<std::vector<NetworkListAid::Entry>>* aid_entries) {
  std::vector<FbOffset<fb::NetworkFilterList>> tables;
  tables.reserve(lists.size());
  if (aid_entries != nullptr) aid_entries->assign(lists.size(), {});
  for (std::size_t i = 0; i < lists.size(); ++i) {
    tables.push_back(write_filter_list(std::move(lists[i]), builder,
                                       aid_entries != nullptr ? &(*aid_entries)[i] : nullptr));
  }
  return builder.fbb().CreateVector(tables);
}

}  // namespace adblock
