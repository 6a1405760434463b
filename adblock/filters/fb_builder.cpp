#include "adblock/filters/fb_builder.hpp"

#include <algorithm>
#include <string>

#include "adblock/cosmetic_filter_cache_builder.hpp"
#include "adblock/filters/network.hpp"

namespace adblock {

namespace {

using flatbuffers::voffset_t;

// The field of a just-ended table is present (what FlatBufferBuilder::Required tests, with a name).
template <typename T>
void require_field(flatbuffers::FlatBufferBuilder& fbb, FbOffset<T> table, voffset_t field,
                   std::string_view name) {
  const auto* bytes = fbb.GetCurrentBufferPointer() + fbb.GetSize() - table.o;
  const auto* view = reinterpret_cast<const flatbuffers::Table*>(bytes);
  if (view->GetOptionalFieldOffset(field) == 0) fatal("missing required field " + std::string(name));
}

template <typename T>
void add_if_present(flatbuffers::FlatBufferBuilder& fbb, voffset_t field, FbOffset<T> offset) {
  if (!offset.IsNull()) fbb.AddOffset(field, offset);
}

// Positions of the hashes in the domain registry, ascending, without repeats.
FbUintVector write_domain_positions(FlatImageBuilder& builder, const std::vector<std::uint64_t>& hashes) {
  std::vector<std::uint32_t> positions;
  positions.reserve(hashes.size());
  for (std::uint64_t hash : hashes) positions.push_back(builder.register_domain(hash));
  if (positions.size() > 1) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  }
  return builder.fbb().CreateVector(positions);
}

}  // namespace

FlatImageBuilder::FlatImageBuilder(std::size_t initial_size) : fbb_(initial_size) {}

std::uint32_t FlatImageBuilder::register_domain(std::uint64_t hash) {
  const auto [it, inserted] =
      domain_positions_.try_emplace(hash, static_cast<std::uint32_t>(domain_hashes_.size()));
  if (inserted) domain_hashes_.push_back(hash);
  return it->second;
}

FbOffset<fb::FlatNetworkFilter> FlatImageBuilder::write_flat_network_filter(const NetworkFilter& rule) {
  FlatNetworkFilterFields fields;
  fields.mask = rule.mask;
  // Include before exclude, so a hash met first in an include list gets the earlier position.
  if (rule.include_domains) fields.include_domains = write_domain_positions(*this, *rule.include_domains);
  if (rule.exclude_domains) fields.exclude_domains = write_domain_positions(*this, *rule.exclude_domains);
  if (rule.option_value) fields.option_value = fbb_.CreateString(*rule.option_value);
  if (rule.hostname) fields.hostname = fbb_.CreateString(*rule.hostname);
  if (rule.tag) fields.tag = fbb_.CreateString(*rule.tag);
  if (rule.pattern.kind != RulePattern::Kind::Empty && rule.pattern.parts.size() == 1) {
    // The common case, one text: no scratch vector.
    const FbString part = fbb_.CreateString(rule.pattern.parts.front());
    fields.patterns = fbb_.CreateVector(&part, 1);
  } else if (rule.pattern.kind != RulePattern::Kind::Empty && !rule.pattern.parts.empty()) {
    std::vector<FbString> parts;
    parts.reserve(rule.pattern.parts.size());
    for (const std::string& part : rule.pattern.parts) parts.push_back(fbb_.CreateString(part));
    fields.patterns = fbb_.CreateVector(parts);
  }
  if (rule.rule_text) fields.rule_text = fbb_.CreateString(*rule.rule_text);
  return write_flat_network_filter_table(fbb_, fields);
}

FbString FlatImageBuilder::push_cosmetic_string(std::string_view text) {
  const FbString offset = fbb_.CreateString(text.data(), text.size());
  cosmetic_string_offsets_.push_back(offset);
  return offset;
}

FlatMemory FlatImageBuilder::write_engine_root(
    FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> network_rules,
    FbOffset<fb::CosmeticFilterTables> cosmetic_filters) {
  const FbUlongVector unique_domains_hashes = fbb_.CreateVector(domain_hashes_);
  const auto root = write_engine_root_table(fbb_, network_rules, unique_domains_hashes, cosmetic_filters);
  // No file identifier, no size prefix; Finish pads to the largest alignment used (8 with [ulong] vectors).
  fbb_.Finish(root);
  return FlatMemory(fbb_.GetBufferPointer(), fbb_.GetSize());
}

FbOffset<fb::EngineRoot> write_engine_root_table(
    flatbuffers::FlatBufferBuilder& fbb,
    FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> network_rules,
    FbUlongVector unique_domains_hashes, FbOffset<fb::CosmeticFilterTables> cosmetic_filters) {
  const auto start = fbb.StartTable();
  add_if_present(fbb, fb::EngineRoot::VT_COSMETIC_FILTERS, cosmetic_filters);
  add_if_present(fbb, fb::EngineRoot::VT_UNIQUE_DOMAINS_HASHES, unique_domains_hashes);
  add_if_present(fbb, fb::EngineRoot::VT_NETWORK_RULES, network_rules);
  const FbOffset<fb::EngineRoot> table(fbb.EndTable(start));
  require_field(fbb, table, fb::EngineRoot::VT_NETWORK_RULES, "network_rules");
  require_field(fbb, table, fb::EngineRoot::VT_UNIQUE_DOMAINS_HASHES, "unique_domains_hashes");
  require_field(fbb, table, fb::EngineRoot::VT_COSMETIC_FILTERS, "cosmetic_filters");
  return table;
}

FbOffset<fb::NetworkFilterList> write_network_filter_list_table(
    flatbuffers::FlatBufferBuilder& fbb, FbUintVector filter_map_index,
    FbOffset<flatbuffers::Vector<FbOffset<fb::FlatNetworkFilter>>> filter_map_values) {
  const auto start = fbb.StartTable();
  add_if_present(fbb, fb::NetworkFilterList::VT_FILTER_MAP_VALUES, filter_map_values);
  add_if_present(fbb, fb::NetworkFilterList::VT_FILTER_MAP_INDEX, filter_map_index);
  const FbOffset<fb::NetworkFilterList> table(fbb.EndTable(start));
  require_field(fbb, table, fb::NetworkFilterList::VT_FILTER_MAP_INDEX, "filter_map_index");
  require_field(fbb, table, fb::NetworkFilterList::VT_FILTER_MAP_VALUES, "filter_map_values");
  return table;
}

FbOffset<fb::FlatNetworkFilter> write_flat_network_filter_table(flatbuffers::FlatBufferBuilder& fbb,
                                                                const FlatNetworkFilterFields& fields) {
  const auto start = fbb.StartTable();
  add_if_present(fbb, fb::FlatNetworkFilter::VT_RULE_TEXT, fields.rule_text);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_TAG, fields.tag);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_HOSTNAME, fields.hostname);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_OPTION_VALUE, fields.option_value);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_PATTERNS, fields.patterns);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_EXCLUDE_DOMAINS, fields.exclude_domains);
  add_if_present(fbb, fb::FlatNetworkFilter::VT_INCLUDE_DOMAINS, fields.include_domains);
  // Added last, and omitted when 0 (the builder does not force defaults).
  fbb.AddElement<std::uint32_t>(fb::FlatNetworkFilter::VT_MASK, fields.mask, 0);
  return FbOffset<fb::FlatNetworkFilter>(fbb.EndTable(start));
}

FbOffset<fb::CosmeticFilterTables> write_cosmetic_filter_tables(flatbuffers::FlatBufferBuilder& fbb,
                                                                const CosmeticFilterTablesFields& f) {
  using T = fb::CosmeticFilterTables;
  const auto start = fbb.StartTable();
  add_if_present(fbb, T::VT_HOSTNAME_VALUES, f.hostname_values);
  add_if_present(fbb, T::VT_HOSTNAME_INDEX, f.hostname_index);
  add_if_present(fbb, T::VT_HOSTNAME_INJECT_SCRIPT_VALUES, f.hostname_inject_script_values);
  add_if_present(fbb, T::VT_HOSTNAME_INJECT_SCRIPT_INDEX, f.hostname_inject_script_index);
  add_if_present(fbb, T::VT_HOSTNAME_HIDE_VALUES, f.hostname_hide_values);
  add_if_present(fbb, T::VT_HOSTNAME_HIDE_INDEX, f.hostname_hide_index);
  add_if_present(fbb, T::VT_COMPLEX_ID_RULES_VALUES, f.complex_id_rules_values);
  add_if_present(fbb, T::VT_COMPLEX_ID_RULES_INDEX, f.complex_id_rules_index);
  add_if_present(fbb, T::VT_COMPLEX_CLASS_RULES_VALUES, f.complex_class_rules_values);
  add_if_present(fbb, T::VT_COMPLEX_CLASS_RULES_INDEX, f.complex_class_rules_index);
  add_if_present(fbb, T::VT_MISC_GENERIC_SELECTORS, f.misc_generic_selectors);
  add_if_present(fbb, T::VT_SIMPLE_ID_RULES, f.simple_id_rules);
  add_if_present(fbb, T::VT_SIMPLE_CLASS_RULES, f.simple_class_rules);
  const FbOffset<T> table(fbb.EndTable(start));
  require_field(fbb, table, T::VT_SIMPLE_CLASS_RULES, "simple_class_rules");
  require_field(fbb, table, T::VT_SIMPLE_ID_RULES, "simple_id_rules");
  require_field(fbb, table, T::VT_MISC_GENERIC_SELECTORS, "misc_generic_selectors");
  require_field(fbb, table, T::VT_COMPLEX_CLASS_RULES_INDEX, "complex_class_rules_index");
  require_field(fbb, table, T::VT_COMPLEX_CLASS_RULES_VALUES, "complex_class_rules_values");
  require_field(fbb, table, T::VT_COMPLEX_ID_RULES_INDEX, "complex_id_rules_index");
  require_field(fbb, table, T::VT_COMPLEX_ID_RULES_VALUES, "complex_id_rules_values");
  require_field(fbb, table, T::VT_HOSTNAME_HIDE_INDEX, "hostname_hide_index");
  require_field(fbb, table, T::VT_HOSTNAME_HIDE_VALUES, "hostname_hide_values");
  require_field(fbb, table, T::VT_HOSTNAME_INJECT_SCRIPT_INDEX, "hostname_inject_script_index");
  require_field(fbb, table, T::VT_HOSTNAME_INJECT_SCRIPT_VALUES, "hostname_inject_script_values");
  require_field(fbb, table, T::VT_HOSTNAME_INDEX, "hostname_index");
  require_field(fbb, table, T::VT_HOSTNAME_VALUES, "hostname_values");
  return table;
}

FbOffset<fb::HostnameRules> write_hostname_rules(flatbuffers::FlatBufferBuilder& fbb, FbStringVector unhide,
                                                 FbStringVector uninject_script, FbStringVector procedural,
                                                 FbStringVector unhide_procedural) {
  const auto start = fbb.StartTable();
  add_if_present(fbb, fb::HostnameRules::VT_UNHIDE_PROCEDURAL, unhide_procedural);
  add_if_present(fbb, fb::HostnameRules::VT_PROCEDURAL, procedural);
  add_if_present(fbb, fb::HostnameRules::VT_UNINJECT_SCRIPT, uninject_script);
  add_if_present(fbb, fb::HostnameRules::VT_UNHIDE, unhide);
  return FbOffset<fb::HostnameRules>(fbb.EndTable(start));
}

FbOffset<fb::SelectorList> write_selector_list(flatbuffers::FlatBufferBuilder& fbb, FbStringVector data) {
  const auto start = fbb.StartTable();
  add_if_present(fbb, fb::SelectorList::VT_DATA, data);
  const FbOffset<fb::SelectorList> table(fbb.EndTable(start));
  require_field(fbb, table, fb::SelectorList::VT_DATA, "data");
  return table;
}

FbOffset<fb::CosmeticFilterTables> write_empty_cosmetic_filter_tables(FlatImageBuilder& builder) {
  auto& fbb = builder.fbb();
  // A fresh hash index has four free slots, each written as "".
  constexpr std::size_t EMPTY_INDEX_CAPACITY = 4;
  const auto free_slots = [&] {
    std::vector<FbString> slots;
    for (std::size_t i = 0; i < EMPTY_INDEX_CAPACITY; ++i) slots.push_back(builder.push_cosmetic_string(""));
    return fbb.CreateVector(slots);
  };
  const auto empty_selector_lists = [&] {
    std::vector<FbOffset<fb::SelectorList>> lists;
    for (std::size_t i = 0; i < EMPTY_INDEX_CAPACITY; ++i) {
      lists.push_back(write_selector_list(fbb, fbb.CreateVector(std::vector<FbString>{})));
    }
    return fbb.CreateVector(lists);
  };
  CosmeticFilterTablesFields f;
  f.simple_class_rules = free_slots();
  f.simple_id_rules = free_slots();
  f.misc_generic_selectors = fbb.CreateVector(std::vector<FbString>{});
  f.complex_class_rules_index = free_slots();
  f.complex_class_rules_values = empty_selector_lists();
  f.complex_id_rules_index = free_slots();
  f.complex_id_rules_values = empty_selector_lists();
  f.hostname_hide_index = fbb.CreateVector(std::vector<std::uint64_t>{});
  f.hostname_hide_values = fbb.CreateVector(std::vector<FbString>{});
  f.hostname_inject_script_index = fbb.CreateVector(std::vector<std::uint64_t>{});
  f.hostname_inject_script_values = fbb.CreateVector(std::vector<FbString>{});
  f.hostname_index = fbb.CreateVector(std::vector<std::uint64_t>{});
  f.hostname_values = fbb.CreateVector(std::vector<FbOffset<fb::HostnameRules>>{});
  return write_cosmetic_filter_tables(fbb, f);
}

FbOffset<fb::CosmeticFilterTables> write_cosmetic_section(FlatImageBuilder& builder,
                                                          std::vector<CosmeticFilter> rules) {
  return CosmeticFilterCacheBuilder::build(std::move(rules), builder).write(builder);
}

}  // namespace adblock
