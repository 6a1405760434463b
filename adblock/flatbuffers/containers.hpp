// Sorted-index views over the engine image: an ascending key vector with a parallel values vector, searched
// by lower bound and walked along the run of equal keys. The network rule lists (32-bit token keys) and the
// cosmetic hostname tables (64-bit hashes) are both laid out this way.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "adblock/filters/network_matchers.hpp"
#include "adblock/flatbuffers/engine_generated.h"
#include "adblock/flatbuffers/unsafe_tools.hpp"
#include "adblock/regex_manager.hpp"
#include "adblock/request.hpp"
#include "adblock/url_pairs.hpp"

namespace adblock {

// Positions [first, last) of the entries equal to `key` in an ascending key vector (empty when none).
struct IndexRun {
  std::size_t first = 0;
  std::size_t last = 0;
  bool empty() const { return first == last; }
};

template <typename Key>
IndexRun equal_run(std::span<const Key> keys, Key key) {
  const auto begin = std::lower_bound(keys.begin(), keys.end(), key);
  auto end = begin;
  while (end != keys.end() && *end == key) ++end;
  return {static_cast<std::size_t>(begin - keys.begin()), static_cast<std::size_t>(end - keys.begin())};
}

// What the lookups of one check screen candidate entries with before they open a rule's table, made once per
// check and shared by all its list lookups: the mask test, the request host's byte set, and the pairs of the
// lowered URL and of the request host (a rule host is looked for in the host, its patterns in the URL).
struct RequestScreen {
  explicit RequestScreen(const Request& request);
  network_matchers::MaskTest mask_test;
  std::uint32_t host_bytes;
  // For a request of one type bit: the mask and host tests in one, against an entry's refusal word (see
  // NetworkListAid): high half the mask bits the rule must have and BADFILTER, low half the bytes the host
  // lacks. Zero (and the two tests made apart) for a document.
  std::uint64_t refused;
  UrlPairSet url_pairs;
};

// Presence bits over a set of 32-bit keys: about 16 per key (a few per cent false positives, at least 1,024
// bits, so that small sets hardly ever answer "maybe"). False means no key of the set is `key`.
class KeyPresence {
 public:
  KeyPresence() = default;
  // Over every key of every span.
  explicit KeyPresence(std::initializer_list<std::span<const std::uint32_t>> key_sets);

  bool may_contain(std::uint32_t key) const {
    if (bits_.empty()) return false;
    const std::uint64_t bit = mix(key) >> shift_;
    return ((bits_[bit / 64] >> (bit % 64)) & 1u) != 0;
  }
  // Whether some key a lookup probes for the request (the page host's hashes, the URL's tokens) may be in
  // the set.
  bool any_probe_key_of(const Request& request) const;

 private:
  static std::uint64_t mix(std::uint32_t key) { return key * 0x9e3779b97f4a7c15ull; }

  unsigned shift_ = 64;
  std::vector<std::uint64_t> bits_;  // indexed by the top bits of a mixed key; empty for no keys
};

// Lookup aids over one NetworkFilterList, built once in memory when the Blocker is made (read-only after):
// - where each range of keys sharing their top bits starts, so a lookup searches one small bucket instead of
//   the whole key vector (the plain-rule list has ~100,000 keys and every request probes it a dozen times);
// - a presence bitmap of the keys, so most probes of keys the list lacks end after one bit test;
// - each entry's mask, so rules whose type, scheme or party bits rule the request out are passed over
//   without reading their table;
// - for "||" rules, the set of bytes of the rule host (folded to 32 bits), so a rule whose host holds a byte
//   the request host lacks (and so cannot occur in it) is passed over the same way;
// - up to four byte pairs (hashed to 8 bits each) that the lowered URL must hold for the rule to match, taken
//   from the texts the rule needs to find in it (its host, its one pattern or that pattern's literal pieces),
//   so most rules whose pattern is not in the URL are passed over without reading their table either.
// Lookups through the aid give exactly the runs and hits of the plain binary search.
class NetworkListAid {
 public:
  // One per index entry, in index order: what a probe reads before it decides to open the rule's table
  // (its key is its run's, in runs_). Twelve bytes: the refusal word's two halves side by side, low first.
  struct Entry {
    std::uint32_t host_bytes;   // 0 for rules without a host; the refusal word's low half
    std::uint32_t turned_mask;  // the refusal word's high half: the mask with every bit but BADFILTER turned
    std::uint32_t pairs;        // four UrlPairSet slots, one per byte; 0 for rules with nothing to find

    static Entry of(std::uint64_t refusal, std::uint32_t pairs) {
      return {static_cast<std::uint32_t>(refusal), static_cast<std::uint32_t>(refusal >> 32), pairs};
    }
    std::uint64_t refusal() const {
      if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;  // the two halves in one load
        std::memcpy(&word, this, sizeof word);
        return word;
      } else {
        return (std::uint64_t{turned_mask} << 32) | host_bytes;
      }
    }
    bool operator==(const Entry&) const = default;
  };
  // The entry of a rule of this mask and host (only a host-anchored rule's host is tested against the
  // request host) and pair sample (network_matchers::rule_pair_sample).
  static Entry entry_of(std::uint32_t mask, std::optional<std::string_view> hostname, std::uint32_t pairs) {
    const bool anchored = (mask & mask::ANCHOR_HOST) != 0;
    return Entry::of(refusal_of(mask, anchored && hostname ? byte_set_of(*hostname) : 0), pairs);
  }

  NetworkListAid() = default;
  // `entries`: the image writer's entry of each index entry, in index order, made from the parsed rules
  // (taken over); when absent (or not one per index entry) they are made from the tables.
  explicit NetworkListAid(const fb::NetworkFilterList& list, std::vector<Entry> entries = {});
  const Entry& entry_at(std::size_t i) const { return entries_[i]; }

  // The run of entries filed under `key`: the same positions as equal_run over the list's filter_map_index.
  IndexRun find(std::uint32_t key) const {
    if (!may_contain(key)) return {};
    return find_present(key);
  }
  // `find` for a key whose presence bit is known to be set: the key's run, found among the runs of its
  // bucket (about two in the larger lists) or, in a list without buckets, by a binary search over its runs.
  IndexRun find_present(std::uint32_t key) const {
    if (buckets_.empty()) {
      const auto end = runs_.end() - 1;  // the last run only ends the one before it
      const auto at = std::lower_bound(runs_.begin(), end, key,
                                       [](const KeyRun& run, std::uint32_t k) { return run.key < k; });
      if (at == end || at->key != key) return {};
      return {at->first, (at + 1)->first};
    }
    const std::size_t bucket = key >> bucket_shift_;
    for (std::uint32_t j = buckets_[bucket].first_run; j < buckets_[bucket + 1].first_run; ++j) {
      if (runs_[j].key == key) return {runs_[j].first, runs_[j + 1].first};
    }
    return {};
  }
  // False when no entry has `key` (true may still find none): the presence bit test that `find` starts with,
  // for callers that pass over absent keys before doing any other work.
  bool may_contain(std::uint32_t key) const {
    if (buckets_.empty()) return presence_.may_contain(key);
    return ((buckets_[key >> bucket_shift_].present >> presence_slot(key)) & 1u) != 0;
  }
  // The mask of entry i (the rule's mask, 0 when absent).
  std::uint32_t mask_at(std::size_t i) const { return mask_of(entries_[i]); }
  // Whether the screen leaves entry i to be tested: its mask allows the request, and its host bytes and pair
  // sample could occur in the request (both tests below). Computed without branches but the one on the
  // request's kind, which is the same for every entry.
  bool passes(std::size_t i, const RequestScreen& screen) const {
    const Entry& e = entries_[i];
    const bool options_and_host = screen.refused != 0 ? (e.refusal() & screen.refused) == 0
                                                      : screen.mask_test.allows(mask_of(e)) &
                                                            ((e.host_bytes & ~screen.host_bytes) == 0);
    return options_and_host & screen.url_pairs.has_all(e.pairs);
  }
  // The refusal word of a rule: high half its mask with every bit but BADFILTER turned over (so a bit the
  // rule must have and lacks shows as 1, and so does BADFILTER when it has it), low half its host bytes.
  static std::uint64_t refusal_of(std::uint32_t mask, std::uint32_t host_bytes) {
    return (std::uint64_t{~mask ^ mask::BADFILTER} << 32) | host_bytes;
  }
  static std::uint32_t byte_set_of(std::string_view text) {
    std::uint32_t set = 0;
    for (char c : text) set |= std::uint32_t{1} << (static_cast<unsigned char>(c) & 31u);
    return set;
  }

 private:
  static_assert(sizeof(Entry) == 12 && offsetof(Entry, turned_mask) == 4);
  static std::uint32_t mask_of(const Entry& e) { return ~e.turned_mask ^ mask::BADFILTER; }

  std::vector<Entry> entries_;
  // Each distinct key with the position of its first entry, in key order, then one more whose position is
  // the number of entries: a key's run ends where the next one starts.
  struct KeyRun {
    std::uint32_t key;
    std::uint32_t first;
  };
  std::vector<KeyRun> runs_;
  // A bucket: its first run, and presence bits of its keys (one of 32, by presence_slot), side by side so
  // that a probe reads one place for both.
  struct Bucket {
    std::uint32_t first_run;
    std::uint32_t present;
  };
  static unsigned presence_slot(std::uint32_t key) { return (key * 0x9e3779b1u) >> 27; }
  unsigned bucket_shift_ = 32;
  std::vector<Bucket> buckets_;  // 2^(32 - bucket_shift_) + 1 (the last one only ends the one before it)
  KeyPresence presence_;         // small lists, which have no buckets
};

// Tag names whose tagged rules may match. Ordered, with transparent lookup by string_view.
using TagSet = std::set<std::string, std::less<>>;

// One accepted rule as a lookup returns it: owned copies of the texts, absent when the rule has none.
struct NetworkRuleHit {
  std::optional<std::string> option_value;
  std::optional<std::string> rule_text;
  std::uint32_t mask = 0;

  bool operator==(const NetworkRuleHit&) const = default;
};

// Read view of one NetworkFilterList of the image. Lookups read the image in place and allocate only the
// hits' texts; the caller holds the Blocker's lock for `regex_manager`.
class NetworkFilterListView {
 public:
  // `aid` (optional, built over this same list) speeds up the lookups; it must outlive the view.
  NetworkFilterListView(const EngineMemory& shared, const fb::NetworkFilterList& list,
                        const NetworkListAid* aid = nullptr);

  // Probe order: the page host's hashes (host first, then each shorter suffix), then the request's URL tokens
  // (ending with the catch-all key 0); each key is the low 32 bits. The first rule that matches and whose tag
  // (if any) is in `enabled_tags`.
  // `screen`, when given, is the request's own (a check makes it once for all its lookups).
  std::optional<NetworkRuleHit> find_first(const Request& request, const TagSet& enabled_tags,
                                           RegexManager& regex_manager,
                                           const RequestScreen* screen = nullptr) const;
  // Every such rule in probe order; a rule reached through two probe keys is returned twice.
  std::vector<NetworkRuleHit> find_all(const Request& request, const TagSet& enabled_tags,
                                       RegexManager& regex_manager,
                                       const RequestScreen* screen = nullptr) const;

  std::size_t size() const { return keys_.size(); }

 private:
  // Calls `on_hit(table, mask)` for every accepted rule in probe order until it returns false.
  template <typename OnHit>
  void scan(const Request& request, const TagSet& enabled_tags, RegexManager& regex_manager,
            const RequestScreen* screen, OnHit&& on_hit) const;
  // Entry i's rule when it applies to the request (it matches, and its tag, if any, is enabled); else null.
  const fb::FlatNetworkFilter* applying_rule(std::size_t i, const Request& request,
                                             const TagSet& enabled_tags, RegexManager& regex_manager,
                                             const UrlPairSet* url_pairs) const;
  // The aided walk of `scan`, with the request's screen.
  template <typename OnHit>
  void scan_aided(const Request& request, const TagSet& enabled_tags, RegexManager& regex_manager,
                  const RequestScreen& screen, OnHit&& on_hit) const;

  const EngineMemory& shared_;
  const std::uint8_t* image_;  // the image's first byte: rule positions are offsets from it
  std::span<const std::uint32_t> keys_;
  const flatbuffers::Vector<flatbuffers::Offset<fb::FlatNetworkFilter>>* values_;
  const NetworkListAid* aid_;
};

}  // namespace adblock
