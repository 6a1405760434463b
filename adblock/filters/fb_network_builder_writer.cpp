#include "adblock/filters/fb_network_builder_writer.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "adblock/optimizer.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

constexpr std::uint64_t BUSIEST_COUNT = 0x7fffffffffffffffull;
constexpr std::uint64_t BUSY_COUNT = 0x3fffffffffffffffull;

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
};

}  // namespace

TokenHistogram TokenHistogram::seeded(std::size_t expected_keys) {
  TokenHistogram histogram;
  std::size_t capacity = 64;
  while (capacity < 2 * (expected_keys + BUSIEST_TOKENS.size() + BUSY_TOKENS.size())) capacity *= 2;
  histogram.keys_.assign(capacity, 0);
  histogram.counts_.assign(capacity, 0);
  histogram.used_.assign(capacity, 0);
  const auto seed = [&](std::string_view word, std::uint64_t count) {
    const std::size_t slot = histogram.slot_of(token_key(token_hash(word)));
    if (!histogram.used_[slot]) {
      histogram.used_[slot] = 1;
      histogram.keys_[slot] = token_key(token_hash(word));
      ++histogram.size_;
    }
    histogram.counts_[slot] = count;
  };
  for (std::string_view word : BUSIEST_TOKENS) seed(word, BUSIEST_COUNT);
  for (std::string_view word : BUSY_TOKENS) seed(word, BUSY_COUNT);
  return histogram;
}

std::size_t TokenHistogram::slot_of(std::uint32_t key) const {
  // Token keys are hash bits already; a multiplicative mix spreads keys that differ only in high bits.
  const std::size_t mask = keys_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & mask;
  while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

std::optional<std::uint64_t> TokenHistogram::count(std::uint32_t key) const {
  const std::size_t slot = slot_of(key);
  if (!used_[slot]) return std::nullopt;
  return counts_[slot];
}

void TokenHistogram::bump(std::uint32_t key) {
  std::size_t slot = slot_of(key);
  if (!used_[slot]) {
    if (2 * (size_ + 1) > keys_.size()) {
      grow();
      slot = slot_of(key);
    }
    used_[slot] = 1;
    keys_[slot] = key;
    ++size_;
  }
  ++counts_[slot];
}

void TokenHistogram::grow() {
  std::vector<std::uint32_t> old_keys = std::move(keys_);
  std::vector<std::uint64_t> old_counts = std::move(counts_);
  std::vector<std::uint8_t> old_used = std::move(used_);
  keys_.assign(old_keys.size() * 2, 0);
  counts_.assign(old_keys.size() * 2, 0);
  used_.assign(old_keys.size() * 2, 0);
  for (std::size_t i = 0; i < old_keys.size(); ++i) {
    if (!old_used[i]) continue;
    const std::size_t slot = slot_of(old_keys[i]);
    used_[slot] = 1;
    keys_[slot] = old_keys[i];
    counts_[slot] = old_counts[i];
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

FbOffset<fb::NetworkFilterList> write_filter_list(NetworkListInput input, FlatImageBuilder& builder) {
  std::vector<Filing> filings;
  filings.reserve(input.rules.size());
  // Rules left for the optimizer, by key; taken in ascending key order below.
  std::map<std::uint32_t, std::vector<NetworkFilter>> groups;
  TokenHistogram histogram = TokenHistogram::seeded(input.rules.size());
  TokenBuffer buffer;

  for (NetworkFilter& rule : input.rules) {
    const bool optimisable = input.optimise && is_optimizable(rule);
    // A rule the optimizer will not see is written at once, in list order.
    FbOffset<fb::FlatNetworkFilter> written;
    if (!optimisable) written = builder.write_flat_network_filter(rule);

    const RuleTokens tokens = rule.tokens(buffer);
    switch (tokens.kind) {
      case RuleTokens::Kind::NoTokens:
        if (optimisable) {
          groups[0].push_back(std::move(rule));
        } else {
          filings.push_back({0, written});
        }
        break;
      case RuleTokens::Kind::DomainTokens:
        // Filed once per include domain; such a rule is never optimisable (it has a domain list).
        for (std::uint64_t domain : tokens.hashes) {
          histogram.bump(token_key(domain));
          if (optimisable) {
            groups[token_key(domain)].push_back(rule);
          } else {
            filings.push_back({token_key(domain), written});
          }
        }
        break;
      case RuleTokens::Kind::PatternTokens: {
        const std::uint32_t key = token_key(best_token(histogram, tokens.hashes));
        histogram.bump(key);
        if (optimisable) {
          groups[key].push_back(std::move(rule));
        } else {
          filings.push_back({key, written});
        }
        break;
      }
    }
  }

  for (auto& [key, group] : groups) {
    for (NetworkFilter& rule : optimize(std::move(group))) {
      filings.push_back({key, builder.write_flat_network_filter(rule)});
    }
  }

  // Stable: within a key, the rules written at once come first in list order, then the optimizer's.
  std::stable_sort(filings.begin(), filings.end(),
                   [](const Filing& a, const Filing& b) { return a.key < b.key; });
  std::vector<std::uint32_t> keys;
  std::vector<FbOffset<fb::FlatNetworkFilter>> values;
  keys.reserve(filings.size());
  values.reserve(filings.size());
  for (const Filing& filing : filings) {
    keys.push_back(filing.key);
    values.push_back(filing.rule);
  }
  auto& fbb = builder.fbb();
  const FbUintVector index = fbb.CreateVector(keys);
  const auto rules = fbb.CreateVector(values);
  return write_network_filter_list_table(fbb, index, rules);
}

FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> write_filter_lists(NetworkLists lists,
                                                                                  FlatImageBuilder& builder) {
  std::vector<FbOffset<fb::NetworkFilterList>> tables;
  tables.reserve(lists.size());
  for (NetworkListInput& list : lists) tables.push_back(write_filter_list(std::move(list), builder));
  return builder.fbb().CreateVector(tables);
}

}  // namespace adblock
