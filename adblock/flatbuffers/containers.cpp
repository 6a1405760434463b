#include "adblock/flatbuffers/containers.hpp"

#include <algorithm>
#include <array>
#include <bit>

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

// The pair sample of a rule table, as the image writer makes it from the parsed rule.
std::uint32_t pair_sample(const fb::FlatNetworkFilter& rule) {
  const flatbuffers::String* host = rule.hostname();
  const auto* patterns = rule.patterns();
  const std::size_t count = patterns == nullptr ? 0 : patterns->size();
  return network_matchers::rule_pair_sample(
      rule.mask(), host != nullptr ? std::optional<std::string_view>(host->string_view()) : std::nullopt,
      count, count > 0 ? patterns->Get(0)->string_view() : std::string_view{});
}

// Whether `host`, A-Z lowered, is the text that follows the first "//" of `url_lower`.
bool host_follows_slashes(std::string_view url_lower, std::string_view host) {
  const std::size_t slashes = url_lower.find("//");
  if (slashes == std::string_view::npos || url_lower.size() - slashes - 2 < host.size()) return false;
  const std::string_view there = url_lower.substr(slashes + 2, host.size());
  if (there == host) return true;  // a host without capitals, as nearly all are
  for (std::size_t i = 0; i < host.size(); ++i) {
    const auto b = static_cast<unsigned char>(host[i]);
    const auto lowered = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
    if (there[i] != lowered) return false;
  }
  return true;
}

}  // namespace

RequestScreen::RequestScreen(const Request& request)
    : mask_test(request), host_bytes(NetworkListAid::byte_set_of(request.hostname)), refused(0) {
  if (const std::optional<std::uint32_t> required = mask_test.required_bits()) {
    refused = (std::uint64_t{*required | mask::BADFILTER} << 32) | ~host_bytes;
  }
  url_pairs.add_lowered(request.url_lower);  // lowered when the request was made
  // The host's pairs are the URL's own when the host stands lowered right after the "//" (as it does in
  // every request Request::parse makes, unless the URL has userinfo); only otherwise are they added.
  if (!host_follows_slashes(request.url_lower, request.hostname)) url_pairs.add(request.hostname);
}

KeyPresence::KeyPresence(std::initializer_list<std::span<const std::uint32_t>> key_sets) {
  std::size_t count = 0;
  for (std::span<const std::uint32_t> keys : key_sets) count += keys.size();
  if (count == 0) return;
  unsigned bits = 10;
  while (bits < 24 && (std::size_t{1} << bits) < 16 * count) ++bits;
  shift_ = 64 - bits;
  bits_.assign((std::size_t{1} << bits) / 64, 0);
  for (std::span<const std::uint32_t> keys : key_sets) {
    for (std::uint32_t key : keys) {
      const std::uint64_t bit = mix(key) >> shift_;
      bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
}

bool KeyPresence::any_probe_key_of(const Request& request) const {
  if (bits_.empty()) return false;
  bool any = false;
  if (request.source_hostname_hashes) {
    for (std::uint64_t hash : *request.source_hostname_hashes)
      any |= may_contain(static_cast<std::uint32_t>(hash));
  }
  for (std::uint64_t token : request.tokens) any |= may_contain(static_cast<std::uint32_t>(token));
  return any;
}

NetworkListAid::NetworkListAid(const fb::NetworkFilterList& list, std::vector<Entry> entries) {
  const std::span<const std::uint32_t> keys = uint_view(list.filter_map_index());
  const auto* values = list.filter_map_values();
  // Entries from the writer are taken as they are; without (or not one per index entry) they are made here.
  if (entries.size() == keys.size() && values->size() == keys.size()) {
    entries_ = std::move(entries);
  } else {
    entries_.reserve(keys.size());
    // The tables are visited in index (key) order, which is scattered over the image: fetch ahead.
    constexpr flatbuffers::uoffset_t AHEAD = 16;
    for (flatbuffers::uoffset_t i = 0; i < values->size(); ++i) {
      if (i + AHEAD < values->size()) __builtin_prefetch(values->Get(i + AHEAD));
      const fb::FlatNetworkFilter* rule = values->Get(i);
      const flatbuffers::String* host = rule->hostname();
      entries_.push_back(entry_of(rule->mask(),
                                  host != nullptr ? std::optional(host->string_view()) : std::nullopt,
                                  pair_sample(*rule)));
    }
  }
  std::size_t run_count = keys.empty() ? 0 : 1;
  for (std::size_t i = 1; i < keys.size(); ++i) run_count += keys[i] != keys[i - 1] ? 1 : 0;
  runs_.reserve(run_count + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i] != keys[i - 1]) runs_.push_back({keys[i], static_cast<std::uint32_t>(i)});
  }
  runs_.push_back({0, static_cast<std::uint32_t>(keys.size())});
  if (keys.empty()) return;
  // Buckets: about two keys per bucket, at most 2^16 buckets; small lists search all their runs and have
  // plain presence bits.
  constexpr std::size_t MIN_BUCKETED_KEYS = 64;
  if (keys.size() < MIN_BUCKETED_KEYS) {
    presence_ = KeyPresence({keys});
    return;
  }
  unsigned bits = 1;
  while (bits < 16 && (std::size_t{1} << bits) < keys.size() / 2) ++bits;
  bucket_shift_ = 32 - bits;
  const std::size_t buckets = std::size_t{1} << bits;
  buckets_.assign(buckets + 1, Bucket{static_cast<std::uint32_t>(run_count), 0});
  // buckets_[b].first_run = first run whose key's bucket is >= b.
  std::size_t run = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    buckets_[b].first_run = static_cast<std::uint32_t>(run);
    while (run < run_count && (runs_[run].key >> bucket_shift_) == b) {
      buckets_[b].present |= std::uint32_t{1} << presence_slot(runs_[run].key);
      ++run;
    }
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

// Inlined into the walks: every screened candidate comes through here.
[[gnu::always_inline]] inline const fb::FlatNetworkFilter* NetworkFilterListView::applying_rule(
    std::size_t i, const Request& request, const TagSet& enabled_tags, RegexManager& regex_manager,
    const UrlPairSet* url_pairs) const {
  const fb::FlatNetworkFilter& rule = *values_->Get(static_cast<flatbuffers::uoffset_t>(i));
  const std::uint32_t mask = rule.mask();
  const auto position = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(&rule) - image_);
  if (!network_matchers::matches({shared_, rule, position, mask, url_pairs}, request, regex_manager)) {
    return nullptr;
  }
  if (const flatbuffers::String* tag = rule.tag(); tag != nullptr) {
    if (!enabled_tags.contains(std::string_view(tag->data(), tag->size()))) return nullptr;
  }
  return &rule;
}

template <typename OnHit>
void NetworkFilterListView::scan(const Request& request, const TagSet& enabled_tags,
                                 RegexManager& regex_manager, const RequestScreen* screen,
                                 OnHit&& on_hit) const {
  if (keys_.empty()) return;
  if (aid_ != nullptr) {
    if (screen != nullptr) return scan_aided(request, enabled_tags, regex_manager, *screen, on_hit);
    const RequestScreen own(request);
    return scan_aided(request, enabled_tags, regex_manager, own, on_hit);
  }
  const UrlPairSet* pairs = screen != nullptr ? &screen->url_pairs : nullptr;
  const auto visit = [&](std::uint64_t token) {
    const IndexRun run = equal_run<std::uint32_t>(keys_, static_cast<std::uint32_t>(token));
    for (std::size_t i = run.first; i < run.last; ++i) {
      const fb::FlatNetworkFilter* rule = applying_rule(i, request, enabled_tags, regex_manager, pairs);
      if (rule != nullptr && !on_hit(*rule, rule->mask())) return false;
    }
    return true;
  };
  if (request.source_hostname_hashes) {
    for (std::uint64_t hash : *request.source_hostname_hashes) {
      if (!visit(hash)) return;
    }
  }
  for (std::uint64_t token : request.tokens) {
    if (!visit(token)) return;
  }
}

template <typename OnHit>
void NetworkFilterListView::scan_aided(const Request& request, const TagSet& enabled_tags,
                                       RegexManager& regex_manager, const RequestScreen& screen,
                                       OnHit&& on_hit) const {
  bool stop = false;
  // The entries at base + each set bit of `passed`, which the screen left: their tables lie apart in the
  // image, so all are asked for first, then tested in order.
  const auto test_all = [&](std::size_t base, std::uint64_t passed) {
    for (std::uint64_t left = passed; left != 0; left &= left - 1) {
      __builtin_prefetch(values_->Get(static_cast<flatbuffers::uoffset_t>(base + std::countr_zero(left))));
    }
    for (; passed != 0 && !stop; passed &= passed - 1) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(passed));
      const fb::FlatNetworkFilter* rule =
          applying_rule(i, request, enabled_tags, regex_manager, &screen.url_pairs);
      if (rule != nullptr) stop = !on_hit(*rule, rule->mask());
    }
  };
  // The key's run, screened 64 entries at a time.
  const auto probe = [&](std::uint32_t key) {
    const IndexRun run = aid_->find_present(key);
    for (std::size_t chunk = run.first; chunk < run.last && !stop; chunk += 64) {
      const std::size_t end = std::min(run.last, chunk + 64);
      std::uint64_t passed = 0;
      for (std::size_t i = chunk; i < end; ++i)
        passed |= std::uint64_t{aid_->passes(i, screen)} << (i - chunk);
      test_all(chunk, passed);
    }
  };
  // Most keys are absent from most lists: their presence bits are taken 64 keys at a time, and only the
  // keys that may be there are probed, in order.
  const auto probe_all = [&](std::span<const std::uint64_t> keys) {
    for (std::size_t block = 0; block < keys.size() && !stop; block += 64) {
      const std::size_t end = std::min(keys.size(), block + 64);
      std::uint64_t present = 0;
      for (std::size_t i = block; i < end; ++i) {
        present |= std::uint64_t{aid_->may_contain(static_cast<std::uint32_t>(keys[i]))} << (i - block);
      }
      for (; present != 0 && !stop; present &= present - 1) {
        probe(static_cast<std::uint32_t>(keys[block + static_cast<std::size_t>(std::countr_zero(present))]));
      }
    }
  };
  if (request.source_hostname_hashes) probe_all(*request.source_hostname_hashes);
  if (!stop) probe_all(request.tokens);
}

std::optional<NetworkRuleHit> NetworkFilterListView::find_first(const Request& request,
                                                                const TagSet& enabled_tags,
                                                                RegexManager& regex_manager,
                                                                const RequestScreen* screen) const {
  std::optional<NetworkRuleHit> first;
  scan(request, enabled_tags, regex_manager, screen,
       [&](const fb::FlatNetworkFilter& rule, std::uint32_t mask) {
         first = hit_of(rule, mask);
         return false;
       });
  return first;
}

std::vector<NetworkRuleHit> NetworkFilterListView::find_all(const Request& request,
                                                            const TagSet& enabled_tags,
                                                            RegexManager& regex_manager,
                                                            const RequestScreen* screen) const {
  std::vector<NetworkRuleHit> hits;
  scan(request, enabled_tags, regex_manager, screen,
       [&](const fb::FlatNetworkFilter& rule, std::uint32_t mask) {
         hits.push_back(hit_of(rule, mask));
         return true;
       });
  return hits;
}

}  // namespace adblock
