#include "adblock/filters/fb_network_builder_writer.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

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

// Stable sort by the 32-bit `key` member: two counting passes over 16-bit halves (least significant first),
// each stable, so equal keys keep their order exactly as std::stable_sort would. The plain-rule list files
// ~100,000 entries, where this is several times faster than a merge sort.
template <typename T>
void stable_sort_by_key(std::vector<T>& items) {
  constexpr std::size_t SMALL = 256;
  if (items.size() < SMALL) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.key < b.key; });
    return;
  }
  std::vector<T> scratch(items.size());
  std::vector<std::uint32_t> starts(std::size_t{1} << 16);
  for (const unsigned shift : {0u, 16u}) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const T& item : items) ++starts[(item.key >> shift) & 0xffffu];
    std::uint32_t next = 0;
    for (std::uint32_t& start : starts) next += std::exchange(start, next);
    for (const T& item : items) scratch[starts[(item.key >> shift) & 0xffffu]++] = item;
    items.swap(scratch);
  }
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
  // Token keys are hash bits already; a multiplicative mix spreads keys that differ only in high bits.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & mask;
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

FbOffset<fb::NetworkFilterList> write_filter_list(NetworkListInput input, FlatImageBuilder& builder,
                                                  std::vector<std::uint32_t>* pair_samples) {
  std::vector<Filing> filings;
  filings.reserve(input.rules.size());
  // Rules left for the optimizer: (key, index into input.rules), grouped by key below.
  struct Pending {
    std::uint32_t key;
    std::uint32_t rule;
  };
  std::vector<Pending> pending;
  TokenHistogram histogram = TokenHistogram::seeded(input.rules.size());
  TokenBuffer buffer;

  for (std::size_t index = 0; index < input.rules.size(); ++index) {
    NetworkFilter& rule = input.rules[index];
    const RuleTokens tokens = rule.tokens(buffer);
    // An optimisable rule has no domain list, so it never has domain tokens.
    const bool optimisable =
        input.optimise && is_optimizable(rule) && tokens.kind != RuleTokens::Kind::DomainTokens;
    // A rule the optimizer will not see is written at once, in list order.
    FbOffset<fb::FlatNetworkFilter> written;
    std::uint32_t pairs = 0;
    if (!optimisable) {
      written = builder.write_flat_network_filter(rule);
      pairs = pair_sample_of(rule);
    }
    const auto file_under = [&](std::uint32_t key) {
      if (optimisable) {
        pending.push_back({key, static_cast<std::uint32_t>(index)});
      } else {
        filings.push_back({key, written, pairs});
      }
    };
    switch (tokens.kind) {
      case RuleTokens::Kind::NoTokens:
        file_under(0);
        break;
      case RuleTokens::Kind::DomainTokens:
        for (std::uint64_t domain : tokens.hashes) {
          histogram.bump(token_key(domain));
          file_under(token_key(domain));
        }
        break;
      case RuleTokens::Kind::PatternTokens: {
        const std::uint32_t key = token_key(best_token(histogram, tokens.hashes));
        histogram.bump(key);
        file_under(key);
        break;
      }
    }
  }

  // The optimizer's groups in ascending key order, each in filing order. A group of one comes back from the
  // optimizer unchanged, so it is written directly.
  stable_sort_by_key(pending);
  for (std::size_t first = 0; first < pending.size();) {
    std::size_t last = first + 1;
    while (last < pending.size() && pending[last].key == pending[first].key) ++last;
    const std::uint32_t key = pending[first].key;
    if (last - first == 1) {
      const NetworkFilter& rule = input.rules[pending[first].rule];
      filings.push_back({key, builder.write_flat_network_filter(rule), pair_sample_of(rule)});
    } else {
      std::vector<NetworkFilter> group;
      group.reserve(last - first);
      for (std::size_t i = first; i < last; ++i) group.push_back(std::move(input.rules[pending[i].rule]));
      for (NetworkFilter& rule : optimize(std::move(group))) {
        filings.push_back({key, builder.write_flat_network_filter(rule), pair_sample_of(rule)});
      }
    }
    first = last;
  }

  // Stable: within a key, the rules written at once come first in list order, then the optimizer's.
  stable_sort_by_key(filings);
  std::vector<std::uint32_t> keys;
  std::vector<FbOffset<fb::FlatNetworkFilter>> values;
  keys.reserve(filings.size());
  values.reserve(filings.size());
  if (pair_samples != nullptr) {
    pair_samples->clear();
    pair_samples->reserve(filings.size());
  }
  for (const Filing& filing : filings) {
    keys.push_back(filing.key);
    values.push_back(filing.rule);
    if (pair_samples != nullptr) pair_samples->push_back(filing.pairs);
  }
  auto& fbb = builder.fbb();
  const FbUintVector index = fbb.CreateVector(keys);
  const auto rules = fbb.CreateVector(values);
  return write_network_filter_list_table(fbb, index, rules);
}

FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> write_filter_lists(
    NetworkLists lists, FlatImageBuilder& builder, std::vector<std::vector<std::uint32_t>>* pair_samples) {
  std::vector<FbOffset<fb::NetworkFilterList>> tables;
  tables.reserve(lists.size());
  if (pair_samples != nullptr) pair_samples->assign(lists.size(), {});
  for (std::size_t i = 0; i < lists.size(); ++i) {
    tables.push_back(write_filter_list(std::move(lists[i]), builder,
                                       pair_samples != nullptr ? &(*pair_samples)[i] : nullptr));
  }
  return builder.fbb().CreateVector(tables);
}

}  // namespace adblock
