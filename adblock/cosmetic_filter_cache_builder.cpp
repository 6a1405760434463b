#include "adblock/cosmetic_filter_cache_builder.hpp"

#include <algorithm>

#include "adblock/cosmetic_filter_utils.hpp"
#include "adblock/flatbuffers/fatal.hpp"

namespace adblock {

namespace {

std::span<const std::uint64_t> hashes_of(const std::optional<std::vector<std::uint64_t>>& list) {
  if (!list) return {};
  return *list;
}

// The hiding-side kind of a rule before exceptions are applied.
HostnameRule rule_kind(const CosmeticFilter& rule, std::string_view selector) {
  HostnameRule out;
  out.permissions = rule.permissions;
  if (rule.is_scriptlet()) {
    out.kind = HostnameRuleKind::InjectScript;
    out.text = std::string(selector);
  } else if (!rule.action) {
    out.kind = HostnameRuleKind::Hide;
    out.text = std::string(selector);
  } else {
    out.kind = HostnameRuleKind::Procedural;
    out.text = procedural_rule_json(rule);
  }
  if (rule.is_exception()) out.kind = negation(out.kind);
  return out;
}

// The text stored for a kind: the scriptlet entry carries the permission digits, every other kind its text.
std::string stored_text(const HostnameRule& rule) {
  if (rule.kind == HostnameRuleKind::InjectScript)
    return encode_script_permission(rule.text, rule.permissions);
  return rule.text;
}

FbStringVector write_key_slots(FlatImageBuilder& image, const std::vector<std::string>& keys) {
  std::vector<FbString> offsets;
  offsets.reserve(keys.size());
  image.write_strings(keys, offsets);
  return image.fbb().CreateVector(offsets);
}

// A complex map: its key slots, then one SelectorList per slot (a free slot's list is empty).
std::pair<FbStringVector, FbOffset<flatbuffers::Vector<FbOffset<fb::SelectorList>>>> write_complex_map(
    FlatImageBuilder& image, const HashIndex<std::vector<std::string>>& map) {
  auto& fbb = image.fbb();
  FbStringVector index = write_key_slots(image, map.keys());
  std::vector<FbOffset<fb::SelectorList>> lists;
  lists.reserve(map.values().size());
  for (const std::vector<std::string>& selectors : map.values()) {
    std::vector<FbString> data;
    data.reserve(selectors.size());
    image.write_strings(selectors, data);
    lists.push_back(write_selector_list(fbb, fbb.CreateVector(data)));
  }
  return {index, fbb.CreateVector(lists)};
}

// A hostname multimap: stable-sorted by hash, written as the hash vector and the parallel string vector.
std::pair<FbUlongVector, FbStringVector> write_multimap(
    FlatImageBuilder& image, std::size_t text_base,
    std::vector<CosmeticFilterCacheBuilder::HashedString> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint64_t> hashes;
  std::vector<FbString> values;
  hashes.reserve(entries.size());
  values.reserve(entries.size());
  const auto& strings = image.cosmetic_string_offsets();
  for (const auto& [hash, index] : entries) {
    hashes.push_back(hash);
    values.push_back(strings.at(text_base + index));
  }
  auto& fbb = image.fbb();
  FbUlongVector index_vector = fbb.CreateVector(hashes);
  return {index_vector, fbb.CreateVector(values)};
}

FbStringVector write_string_list(FlatImageBuilder& image, std::size_t text_base,
                                 const std::vector<std::uint32_t>& indexes) {
  if (indexes.empty()) return {};
  const auto& strings = image.cosmetic_string_offsets();
  std::vector<FbString> offsets;
  offsets.reserve(indexes.size());
  for (std::uint32_t i : indexes) offsets.push_back(strings.at(text_base + i));
  return image.fbb().CreateVector(offsets);
}

}  // namespace

HostnameRuleKind negation(HostnameRuleKind kind) {
  switch (kind) {
    case HostnameRuleKind::Hide:
      return HostnameRuleKind::Unhide;
    case HostnameRuleKind::Unhide:
      return HostnameRuleKind::Hide;
    case HostnameRuleKind::InjectScript:
      return HostnameRuleKind::UninjectScript;
    case HostnameRuleKind::UninjectScript:
      return HostnameRuleKind::InjectScript;
    case HostnameRuleKind::Procedural:
      return HostnameRuleKind::UnhideProcedural;
    case HostnameRuleKind::UnhideProcedural:
      return HostnameRuleKind::Procedural;
  }
  return kind;
}

CosmeticFilterCacheBuilder CosmeticFilterCacheBuilder::build(std::vector<CosmeticFilter> rules,
                                                             FlatImageBuilder& image) {
  CosmeticFilterCacheBuilder builder = file(std::move(rules));
  builder.write_texts(image);
  return builder;
}

void CosmeticFilterCacheBuilder::write_texts(FlatImageBuilder& image) {
  text_base = image.cosmetic_string_offsets().size();
  image.push_cosmetic_strings(texts);
  texts = {};
}

CosmeticFilterCacheBuilder CosmeticFilterCacheBuilder::file(std::vector<CosmeticFilter> rules) {
  std::vector<std::vector<CosmeticFilter>> pieces;
  pieces.push_back(std::move(rules));
  return file(std::move(pieces));
}

CosmeticFilterCacheBuilder CosmeticFilterCacheBuilder::file(std::vector<std::vector<CosmeticFilter>> pieces) {
  CosmeticFilterCacheBuilder builder;
  for (std::vector<CosmeticFilter>& rules : pieces) {
    for (CosmeticFilter& rule : rules) {
      // Generic rules are filed by selector.
      if (rule.is_generic()) {
        builder.add_generic_rule(std::move(rule));
        continue;
      }
      // Every parsed record has one plain selector; a record without one is not a rule this cache can hold.
      auto selector = rule.simple_selector_text();
      if (!selector) continue;
      // A rule that only excludes locations also hides everywhere else: its generic copy goes first.
      if (auto generic = rule.without_exclusions()) builder.add_generic_rule(std::move(*generic));
      // Its kind (negated for an exception).
      const HostnameRule kind = rule_kind(rule, *selector);
      // Under its hostnames and entities.
      builder.store_hostname_rule(hashes_of(rule.hostname_hashes), hashes_of(rule.entity_hashes), kind);
      // Its exclusions take the negated kind.
      HostnameRule excluded = kind;
      excluded.kind = negation(kind.kind);
      builder.store_hostname_rule(hashes_of(rule.excluded_hostname_hashes),
                                  hashes_of(rule.excluded_entity_hashes), excluded);
    }
  }
  return builder;
}

void CosmeticFilterCacheBuilder::add_generic_rule(CosmeticFilter rule) {
  // A generic record flagged as exception or scriptlet, or carrying an action, only reaches here through a
  // location of empty parts (",#@#div.ad", ",##+js(x)", ",##body:style(...)"); filing it would hide its
  // selector on every page.
  if (rule.is_exception() || rule.is_scriptlet() || rule.action) return;
  auto selector = rule.simple_selector_text();
  if (!selector) return;
  const std::string_view s = *selector;
  if (!s.empty() && (s.front() == '#' || s.front() == '.')) {
    auto key = selector_key(s);
    if (!key) return;  // no usable class or id: dropped
    if (key->size() < 2 || key->front() != s.front()) fatal("selector key lost its leading character");
    const bool id = s.front() == '#';
    std::string name = key->substr(1);
    if (*key == s) {
      (id ? simple_id_rules : simple_class_rules).insert(std::move(name));
    } else {
      (id ? complex_id_rules : complex_class_rules).get_or_insert(std::move(name), {}).emplace_back(s);
    }
    return;
  }
  misc_generic_selectors.emplace(s);
}

void CosmeticFilterCacheBuilder::store_hostname_rule(std::span<const std::uint64_t> first,
                                                     std::span<const std::uint64_t> second,
                                                     const HostnameRule& rule) {
  if (first.empty() && second.empty()) return;
  const auto index = static_cast<std::uint32_t>(texts.size());
  texts.push_back(stored_text(rule));
  auto file = [&](std::uint64_t hash) {
    switch (rule.kind) {
      case HostnameRuleKind::Hide:
        hostname_hide.emplace_back(hash, index);
        break;
      case HostnameRuleKind::InjectScript:
        hostname_inject_script.emplace_back(hash, index);
        break;
      case HostnameRuleKind::Unhide:
        hostname_rules[hash].unhide.push_back(index);
        break;
      case HostnameRuleKind::UninjectScript:
        hostname_rules[hash].uninject_script.push_back(index);
        break;
      case HostnameRuleKind::Procedural:
        hostname_rules[hash].procedural.push_back(index);
        break;
      case HostnameRuleKind::UnhideProcedural:
        hostname_rules[hash].unhide_procedural.push_back(index);
        break;
    }
  };
  for (std::uint64_t h : first) file(h);
  for (std::uint64_t h : second) file(h);
}

FbOffset<fb::CosmeticFilterTables> CosmeticFilterCacheBuilder::write(FlatImageBuilder& image) && {
  auto& fbb = image.fbb();
  CosmeticFilterTablesFields fields;

  // The complex maps: key slots, then one SelectorList per slot.
  std::tie(fields.complex_class_rules_index, fields.complex_class_rules_values) =
      write_complex_map(image, complex_class_rules);
  std::tie(fields.complex_id_rules_index, fields.complex_id_rules_values) =
      write_complex_map(image, complex_id_rules);

  // The hostname multimaps, stable-sorted by hash.
  std::tie(fields.hostname_hide_index, fields.hostname_hide_values) =
      write_multimap(image, text_base, std::move(hostname_hide));
  std::tie(fields.hostname_inject_script_index, fields.hostname_inject_script_values) =
      write_multimap(image, text_base, std::move(hostname_inject_script));

  // The per-hash lists, by ascending hash; empty lists are left out of their table.
  std::vector<std::uint64_t> hashes;
  hashes.reserve(hostname_rules.size());
  for (const auto& entry : hostname_rules) hashes.push_back(entry.first);
  std::sort(hashes.begin(), hashes.end());
  std::vector<FbOffset<fb::HostnameRules>> tables;
  tables.reserve(hashes.size());
  for (std::uint64_t hash : hashes) {
    const HostnameRuleLists& lists = hostname_rules.at(hash);
    FbStringVector unhide = write_string_list(image, text_base, lists.unhide);
    FbStringVector uninject_script = write_string_list(image, text_base, lists.uninject_script);
    FbStringVector procedural = write_string_list(image, text_base, lists.procedural);
    FbStringVector unhide_procedural = write_string_list(image, text_base, lists.unhide_procedural);
    tables.push_back(write_hostname_rules(fbb, unhide, uninject_script, procedural, unhide_procedural));
  }
  fields.hostname_index = fbb.CreateVector(hashes);
  fields.hostname_values = fbb.CreateVector(tables);

  // The simple sets: key slots only.
  fields.simple_class_rules = write_key_slots(image, simple_class_rules.keys());
  fields.simple_id_rules = write_key_slots(image, simple_id_rules.keys());

  // The generic selectors in byte order (std::string compares as unsigned bytes).
  std::vector<std::string> misc(std::make_move_iterator(misc_generic_selectors.begin()),
                                std::make_move_iterator(misc_generic_selectors.end()));
  std::sort(misc.begin(), misc.end());
  std::vector<FbString> misc_offsets;
  misc_offsets.reserve(misc.size());
  image.write_strings(misc, misc_offsets);
  fields.misc_generic_selectors = fbb.CreateVector(misc_offsets);

  // The table itself.
  return write_cosmetic_filter_tables(fbb, fields);
}

}  // namespace adblock
