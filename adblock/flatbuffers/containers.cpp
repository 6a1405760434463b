#include "adblock/flatbuffers/containers.hpp"

#include "adblock/filters/network.hpp"
#include "adblock/filters/network_matchers.hpp"

namespace adblock {

namespace {

std::optional<std::string> copy_of(const flatbuffers::String* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text->data(), text->size());
}

NetworkRuleHit hit_of(const fb::FlatNetworkFilter& rule, std::uint32_t mask) {
  return {copy_of(rule.option_value()), copy_of(rule.rule_text()), mask};
}

}  // namespace

NetworkListAid::NetworkListAid(const fb::NetworkFilterList& list) {
  const std::span<const std::uint32_t> keys = uint_view(list.filter_map_index());
  const auto* values = list.filter_map_values();
  entries_.reserve(keys.size());
  // The tables are visited in index (key) order, which is scattered over the image: fetch ahead.
  constexpr flatbuffers::uoffset_t AHEAD = 16;
  for (flatbuffers::uoffset_t i = 0; i < values->size(); ++i) {
    if (i + AHEAD < values->size()) __builtin_prefetch(values->Get(i + AHEAD));
    const fb::FlatNetworkFilter* rule = values->Get(i);
    // Only a host-anchored rule's host is tested against the request host.
    const flatbuffers::String* host = rule->hostname();
    const bool anchored = (rule->mask() & mask::ANCHOR_HOST) != 0;
    entries_.push_back(
        {keys[i], rule->mask(), anchored && host != nullptr ? byte_set_of(host->string_view()) : 0});
  }
  if (keys.empty()) return;
  // Presence bits: about 16 per key (a few per cent false positives), so most probes of a key the list lacks
  // end after one bit test.
  unsigned filter_bits = 6;
  while (filter_bits < 24 && (std::size_t{1} << filter_bits) < 16 * keys.size()) ++filter_bits;
  filter_shift_ = 64 - filter_bits;
  filter_.assign((std::size_t{1} << filter_bits) / 64, 0);
  for (std::uint32_t key : keys) {
    const std::uint64_t bit = mix(key) >> filter_shift_;
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // Buckets: about two keys per bucket, at most 2^16 buckets; small lists search all their entries.
  constexpr std::size_t MIN_BUCKETED_KEYS = 64;
  if (keys.size() < MIN_BUCKETED_KEYS) return;
  unsigned bits = 1;
  while (bits < 16 && (std::size_t{1} << bits) < keys.size() / 2) ++bits;
  bucket_shift_ = 32 - bits;
  const std::size_t buckets = std::size_t{1} << bits;
  bucket_starts_.assign(buckets + 1, static_cast<std::uint32_t>(keys.size()));
  // bucket_starts_[b] = first position whose key's bucket is >= b.
  std::size_t position = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    while (position < keys.size() && (keys[position] >> bucket_shift_) < b) ++position;
    bucket_starts_[b] = static_cast<std::uint32_t>(position);
  }
}

NetworkFilterListView::NetworkFilterListView(const EngineMemory& shared, const fb::NetworkFilterList& list,
                                             const NetworkListAid* aid)
    : shared_(shared),
      image_(shared.memory().data().data()),
      keys_(uint_view(list.filter_map_index())),
      values_(list.filter_map_values()),
      aid_(aid) {
  if (list.filter_map_index() == nullptr) fatal("missing required field filter_map_index");
  if (values_ == nullptr) fatal("missing required field filter_map_values");
}

template <typename OnHit>
void NetworkFilterListView::scan(const Request& request, const TagSet& enabled_tags,
                                 RegexManager& regex_manager, OnHit&& on_hit) const {
  if (keys_.empty()) return;
  const std::uint8_t* image = image_;
  const network_matchers::MaskTest mask_test(request);
  // The request host's byte set, made on the first run that needs it (most probes find no entry).
  std::optional<std::uint32_t> request_host_bytes;
  const auto ruled_out = [&](std::size_t i) {
    if (aid_ == nullptr) return false;
    if (!mask_test.allows(aid_->mask_at(i))) return true;
    if (!request_host_bytes) request_host_bytes = NetworkListAid::byte_set_of(request.hostname);
    return !aid_->host_may_occur(i, *request_host_bytes);
  };
  // Returns false when the caller wants no further hits.
  const auto probe = [&](std::uint64_t token) {
    const auto key = static_cast<std::uint32_t>(token);
    const IndexRun run = aid_ != nullptr ? aid_->find(key) : equal_run<std::uint32_t>(keys_, key);
    // The run's tables lie apart in the image: ask for those the masks do not rule out before reading any.
    // The verdicts of the first 64 entries are kept for the walk below, the rest asked again.
    constexpr std::size_t REMEMBERED = 64;
    std::uint64_t passed = 0;
    if (aid_ != nullptr) {
      for (std::size_t i = run.first; i < run.last; ++i) {
        if (ruled_out(i)) continue;
        __builtin_prefetch(values_->Get(static_cast<flatbuffers::uoffset_t>(i)));
        if (i - run.first < REMEMBERED) passed |= std::uint64_t{1} << (i - run.first);
      }
    }
    for (std::size_t i = run.first; i < run.last; ++i) {
      if (aid_ != nullptr) {
        const std::size_t k = i - run.first;
        if (k < REMEMBERED ? ((passed >> k) & 1u) == 0 : ruled_out(i)) continue;
      }
      const fb::FlatNetworkFilter& rule = *values_->Get(static_cast<flatbuffers::uoffset_t>(i));
      const std::uint32_t mask = rule.mask();
      const auto position = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(&rule) - image);
      if (!network_matchers::matches({shared_, rule, position, mask}, request, regex_manager)) continue;
      if (const flatbuffers::String* tag = rule.tag(); tag != nullptr) {
        if (!enabled_tags.contains(std::string_view(tag->data(), tag->size()))) continue;
      }
      if (!on_hit(rule, mask)) return false;
    }
    return true;
  };
  // Most keys are absent from most lists: their presence bit is tested here, before any call.
  const auto absent = [&](std::uint64_t token) {
    return aid_ != nullptr && !aid_->may_contain(static_cast<std::uint32_t>(token));
  };
  if (request.source_hostname_hashes) {
    for (std::uint64_t hash : *request.source_hostname_hashes) {
      if (!absent(hash) && !probe(hash)) return;
    }
  }
  for (std::uint64_t token : request.tokens) {
    if (!absent(token) && !probe(token)) return;
  }
}

std::optional<NetworkRuleHit> NetworkFilterListView::find_first(const Request& request,
                                                                const TagSet& enabled_tags,
                                                                RegexManager& regex_manager) const {
  std::optional<NetworkRuleHit> first;
  scan(request, enabled_tags, regex_manager, [&](const fb::FlatNetworkFilter& rule, std::uint32_t mask) {
    first = hit_of(rule, mask);
    return false;
  });
  return first;
}

std::vector<NetworkRuleHit> NetworkFilterListView::find_all(const Request& request,
                                                            const TagSet& enabled_tags,
                                                            RegexManager& regex_manager) const {
  std::vector<NetworkRuleHit> hits;
  scan(request, enabled_tags, regex_manager, [&](const fb::FlatNetworkFilter& rule, std::uint32_t mask) {
    hits.push_back(hit_of(rule, mask));
    return true;
  });
  return hits;
}

}  // namespace adblock
