// Writing the network lists into the image. Every rule is filed under one 32-bit token key (the low 32 bits
// of a token hash) so that a request only looks at the rules sharing one of its tokens; the key chosen for a
// rule is its rarest candidate token so far in the list, with common URL words pushed to the end by huge seed
// counts. With the optimise flag, like rules of one key are merged before they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adblock/filters/fb_builder.hpp"
#include "adblock/filters/fb_network_builder.hpp"
#include "adblock/flatbuffers/containers.hpp"

namespace adblock {

// Low 32 bits of a token hash: the key of the token index.
inline std::uint32_t token_key(std::uint64_t token) { return static_cast<std::uint32_t>(token); }

// Filing counts per token key, alive while one list is written. Starts with the seed words: "https", "http",
// "www", "com" at 0x7fffffffffffffff and 36 common URL words at 0x3fffffffffffffff.
// An open-addressing table (linear probing, power-of-two capacity): one list writes ~100,000 keys into it.
class TokenHistogram {
 public:
  // `expected_keys` sizes the table up front (it still grows past it).
  static TokenHistogram seeded(std::size_t expected_keys = 0);

  std::optional<std::uint64_t> count(std::uint32_t key) const;
  // Raises the key's count by one (a new key enters with 1).
  void bump(std::uint32_t key);
  // Starts loading the key's home slot, for a count or bump soon after (a hint; changes nothing).
  void prefetch(std::uint32_t key) const { __builtin_prefetch(&slots_[home_slot(key)]); }

 private:
  std::size_t home_slot(std::uint32_t key) const {
    // Token keys are hash bits already; a multiplicative mix spreads keys that differ only in high bits.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & (slots_.size() - 1);
  }
  std::size_t slot_of(std::uint32_t key) const;
  void grow();

  // Eight bytes a slot, so that the table of a large list stays in the cache: the count is kept in 32 bits,
  // the two seed counts as the top two ranges (at and above 2^31 and 3 * 2^30), each raised from there. A
  // list would need 2^30 rules to reach them (its image could not hold them), so the counts read back are
  // exactly the 64-bit ones. 0: unused.
  struct Slot {
    std::uint32_t key = 0;
    std::uint32_t stored = 0;
    bool used() const { return stored != 0; }
  };
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// The candidate to file a rule under: the first candidate whose key the histogram lacks, else the one with
// the smallest count (the first of equal ones); zero candidates are skipped; 0 when none is left.
std::uint64_t best_token(const TokenHistogram& histogram, std::span<const std::uint64_t> candidates);

// Writes one list: its rule tables, filter_map_index / filter_map_values (stable-sorted by key) and the
// NetworkFilterList table. The rules the optimizer merges are moved out of `input`; the rest stay there, for
// the caller to drop when it suits it. `aid_entries`, when given, receives each index entry's lookup-aid
// entry (its mask, host bytes and pair sample: NetworkListAid::entry_of), in index order: made here from the
// parsed rules, which are at hand, side by side, rather than read back from the scattered tables.
FbOffset<fb::NetworkFilterList> write_filter_list(NetworkListInput&& input, FlatImageBuilder& builder,
                                                  std::vector<NetworkListAid::Entry>* aid_entries = nullptr);

// Writes the eight lists in order and the vector of their tables (EngineRoot.network_rules); `aid_entries`
// receives one vector per list. The lists are left as write_filter_list leaves each.
FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> write_filter_lists(
    NetworkLists&& lists, FlatImageBuilder& builder,
    std::vector<std::vector<NetworkListAid::Entry>>* aid_entries = nullptr);

}  // namespace adblock
