#include "adblock/cosmetic_filter_cache.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <unordered_map>
#include <vector>

#include "adblock/cosmetic_filter_utils.hpp"
#include "adblock/engine.hpp"
#include "adblock/filters/cosmetic.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"
#include "adblock/resources/resource_storage.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

using StringVector = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;

std::string_view text_of(const flatbuffers::String* s) {
  return s == nullptr ? std::string_view{} : std::string_view(s->c_str(), s->size());
}

// Positions [first, last) of the run of keys equal to `hash` in an ascending key vector.
std::pair<std::size_t, std::size_t> equal_run(std::span<const std::uint64_t> keys, std::uint64_t hash) {
  const auto first = std::lower_bound(keys.begin(), keys.end(), hash);
  auto last = first;
  while (last != keys.end() && *last == hash) ++last;
  return {static_cast<std::size_t>(first - keys.begin()), static_cast<std::size_t>(last - keys.begin())};
}

// The HostnameRules of `hash`, or nullptr; hostname_index holds each hash once.
const fb::HostnameRules* rules_of(const fb::CosmeticFilterTables& tables,
                                  std::span<const std::uint64_t> index, std::uint64_t hash) {
  const auto it = std::lower_bound(index.begin(), index.end(), hash);
  if (it == index.end() || *it != hash) return nullptr;
  return tables.hostname_values()->Get(static_cast<flatbuffers::uoffset_t>(it - index.begin()));
}

void sort_unique(std::vector<std::string_view>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Removes from the sorted `from` every text of the sorted `removed`.
void remove_all_of(std::vector<std::string_view>& from, const std::vector<std::string_view>& removed) {
  if (removed.empty()) return;
  std::vector<std::string_view> kept;
  kept.reserve(from.size());
  std::set_difference(from.begin(), from.end(), removed.begin(), removed.end(), std::back_inserter(kept));
  from = std::move(kept);
}

// A TextSet from texts already ascending and without repeats.
TextSet sorted_set(const std::vector<std::string_view>& texts) {
  std::size_t bytes = 0;
  for (std::string_view t : texts) bytes += t.size();
  TextSet set;
  set.reserve(texts.size(), bytes);
  for (std::string_view t : texts) set.append_ascending(t);
  return set;
}

template <class F>
void for_each_text(const StringVector* list, F&& f) {
  if (list == nullptr) return;
  for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i) f(text_of(list->Get(i)));
}

}  // namespace

CosmeticResources CosmeticFilterCache::resources_for_hostname(const fb::CosmeticFilterTables& tables,
                                                              const ResourceStorage& resources,
                                                              std::string_view hostname,
                                                              bool generic_hide_off) {
  // The domain: registrable domain, or the whole host when the lookup gives none.
  const std::size_t domain_start = registrable_domain_offset(hostname);
  const std::string_view domain = hostname.substr(domain_start);

  // Entity hashes ("example", "b.example", "a.b.example", "com"), then hostname hashes ("example.com",
  // "b.example.com", "a.b.example.com"). An empty host gives none.
  std::vector<std::uint64_t> hashes = entity_label_hashes(hostname, domain);
  const std::vector<std::uint64_t> host_hashes = label_suffix_hashes(hostname, hostname.size(), domain_start);
  hashes.insert(hashes.end(), host_hashes.begin(), host_hashes.end());

  const std::span<const std::uint64_t> hide_index = ulong_view(tables.hostname_hide_index());
  const std::span<const std::uint64_t> script_index = ulong_view(tables.hostname_inject_script_index());
  const std::span<const std::uint64_t> rules_index = ulong_view(tables.hostname_index());
  const StringVector* hide_values = tables.hostname_hide_values();
  const StringVector* script_values = tables.hostname_inject_script_values();

  // The collections hold views into the image until the result is made; the passes only add to them, and
  // what the second pass removes is taken out once at the end, which is the same as removing it in place
  // because every removal follows every addition.
  std::vector<std::string_view> specific_hide;
  std::vector<std::string_view> procedural;
  std::vector<std::string_view> unhide;
  std::vector<std::string_view> unhide_procedural;
  std::unordered_map<std::string, std::uint8_t> scripts;

  // First pass: what the page's hashes add.
  for (std::uint64_t hash : hashes) {
    const auto [hide_first, hide_last] = equal_run(hide_index, hash);
    for (std::size_t i = hide_first; i < hide_last; ++i) {
      specific_hide.push_back(text_of(hide_values->Get(static_cast<flatbuffers::uoffset_t>(i))));
    }
    const auto [script_first, script_last] = equal_run(script_index, hash);
    for (std::size_t i = script_first; i < script_last; ++i) {
      const ScriptEntry entry =
          decode_script_permission(text_of(script_values->Get(static_cast<flatbuffers::uoffset_t>(i))));
      auto [it, inserted] = scripts.try_emplace(std::string(entry.script), entry.permission);
      if (!inserted) it->second |= entry.permission;
    }
    if (const fb::HostnameRules* rules = rules_of(tables, rules_index, hash)) {
      for_each_text(rules->procedural(), [&](std::string_view t) { procedural.push_back(t); });
    }
  }

  // Second pass: what the page's hashes take away. An empty script exception removes every script for the
  // rest of the lookup, whichever hash it sits under.
  bool all_scripts_excepted = false;
  for (std::uint64_t hash : hashes) {
    const fb::HostnameRules* rules = rules_of(tables, rules_index, hash);
    if (rules == nullptr) continue;
    for_each_text(rules->unhide(), [&](std::string_view t) { unhide.push_back(t); });
    for_each_text(rules->unhide_procedural(), [&](std::string_view t) { unhide_procedural.push_back(t); });
    for_each_text(rules->uninject_script(), [&](std::string_view t) {
      if (t.empty()) {
        scripts.clear();
        all_scripts_excepted = true;
      } else if (!all_scripts_excepted) {
        scripts.erase(std::string(t));
      }
    });
  }
  sort_unique(unhide);
  sort_unique(unhide_procedural);
  sort_unique(specific_hide);
  sort_unique(procedural);
  remove_all_of(specific_hide, unhide);
  remove_all_of(procedural, unhide_procedural);

  CosmeticResources out;
  // Hide selectors: the generic ones that no exception of the page names (unless generic hiding is off),
  // together with the specific ones. misc_generic_selectors is stored ascending and without repeats, so the
  // two sorted runs merge into the result directly.
  std::vector<std::string_view> generic;
  if (!generic_hide_off) {
    const StringVector* misc = tables.misc_generic_selectors();
    generic.reserve(misc->size());
    for_each_text(misc, [&](std::string_view t) {
      if (!std::binary_search(unhide.begin(), unhide.end(), t)) generic.push_back(t);
    });
    // The writer's order is an invariant of the image; a set built from unsorted input would break
    // contains().
    if (!std::is_sorted(generic.begin(), generic.end())) sort_unique(generic);
  }
  std::vector<std::string_view> hide;
  hide.reserve(generic.size() + specific_hide.size());
  std::set_union(generic.begin(), generic.end(), specific_hide.begin(), specific_hide.end(),
                 std::back_inserter(hide));
  out.hide_selectors = sorted_set(hide);
  out.procedural_rules = sorted_set(procedural);
  out.unhide_selectors = sorted_set(unhide);

  // The scriptlets that apply, as one script, and the generic-hiding switch.
  out.inject_script = resources.build_inject_script(scripts);
  out.generic_hide_off = generic_hide_off;
  return out;
}

TextSet::TextSet(std::initializer_list<std::string_view> texts) {
  std::vector<std::string_view> sorted(texts);
  sort_unique(sorted);
  *this = sorted_set(sorted);
}

bool TextSet::contains(std::string_view text) const { return std::binary_search(begin(), end(), text); }

bool TextSet::insert(std::string_view text) {
  const auto at = std::lower_bound(begin(), end(), text);
  if (at != end() && *at == text) return false;
  const Entry entry{static_cast<std::uint32_t>(storage_.size()), static_cast<std::uint32_t>(text.size())};
  storage_.append(text);
  entries_.insert(entries_.begin() + (at - begin()), entry);
  return true;
}

bool TextSet::erase(std::string_view text) {
  const auto at = std::lower_bound(begin(), end(), text);
  if (at == end() || *at != text) return false;
  entries_.erase(entries_.begin() + (at - begin()));
  return true;
}

void TextSet::reserve(std::size_t count, std::size_t bytes) {
  entries_.reserve(count);
  storage_.reserve(bytes);
}

bool TextSet::append_ascending(std::string_view text) {
  if (!entries_.empty() && !(*std::prev(end()) < text)) return false;
  entries_.push_back({static_cast<std::uint32_t>(storage_.size()), static_cast<std::uint32_t>(text.size())});
  storage_.append(text);
  return true;
}

// Declared with the Engine; defined here beside the lookup it drives.
CosmeticResources Engine::cosmetic_resources_for_url(std::string_view page_url) const {
  // The page as a document request to itself; an address that does not parse gives nothing at all.
  auto request = Request::parse(page_url, page_url, "document");
  if (!request) return CosmeticResources::empty();
  // A matching "$generichide" exception switches the generic selectors off (under the Blocker's lock).
  const bool generic_hide_off = blocker_.check_generic_hide(*request);
  // The tables, looked up by the request's host.
  return CosmeticFilterCache::resources_for_hostname(*cosmetic_tables_->root().cosmetic_filters(),
                                                     resource_store_, request->hostname, generic_hide_off);
}

}  // namespace adblock
