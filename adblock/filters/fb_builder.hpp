// Writing the engine image: the builder context that lives for one Engine::build, the per-table create
// functions and the serialization of one network rule.
//
// Writing order (Engine::build): the eight network lists (their rules, each NetworkFilterList, then the
// vector of the eight), the cosmetic tables, unique_domains_hashes, EngineRoot. The create functions of the
// tables with required fields are written by hand rather than taken from flatc's builders: each adds its
// fields from the highest slot down to slot 0 and then checks the required ones in ascending slot order,
// stopping the program with "missing required field {name}" (flatc's builders assert without naming the
// field).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "adblock/filters/cosmetic.hpp"
#include "adblock/flatbuffers/engine_generated.h"
#include "adblock/flatbuffers/fatal.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"

namespace adblock {

struct NetworkFilter;

template <typename T>
using FbOffset = flatbuffers::Offset<T>;
using FbString = FbOffset<flatbuffers::String>;
using FbStringVector = FbOffset<flatbuffers::Vector<FbString>>;
using FbUintVector = FbOffset<flatbuffers::Vector<std::uint32_t>>;
using FbUlongVector = FbOffset<flatbuffers::Vector<std::uint64_t>>;

// The image's FlatBufferBuilder, opened up for writing a run of rule tables side by side
// (FlatImageBuilder::write_flat_network_filters): it lists the vtables written so far, makes room for bytes
// written elsewhere, and takes note of the vtables those bytes hold, so later tables share them as ever.
class ImageBufferBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  explicit ImageBufferBuilder(std::size_t initial_size) : flatbuffers::FlatBufferBuilder(initial_size) {}

  // Offsets (GetSize() right after each was written) of every vtable written so far, in writing order.
  // Outside any table or vector only.
  std::vector<flatbuffers::uoffset_t> vtable_offsets() const;
  // The bytes at an offset (as GetSize() counts it).
  const std::uint8_t* bytes_at(flatbuffers::uoffset_t offset) const { return buf_.data_at(offset); }
  // Grows what is written by `size` bytes in front and returns where they start; the caller fills them.
  std::uint8_t* make_room(std::size_t size);
  // A vtable inside bytes added by make_room, for later tables to share.
  void remember_vtable(flatbuffers::uoffset_t offset) { buf_.scratch_push_small(offset); }
  // Writes the texts one after another, to the byte as CreateString writes each (its length, its bytes, a
  // zero, padding to a 4-byte boundary), in one stretch of room; appends their offsets to `out`. Outside any
  // table or vector only.
  void create_strings(std::span<const std::string> texts,
                      std::vector<flatbuffers::Offset<flatbuffers::String>>& out);
};

// The writing context of one image. Created empty by Engine::build, filled by the network writers and then
// the cosmetic writers, finished once by write_engine_root, then dropped. Single-threaded.
class FlatImageBuilder {
 public:
  // `initial_size`: bytes the buffer starts with (it doubles when full); a good guess saves the copies.
  explicit FlatImageBuilder(std::size_t initial_size = 1 << 20);

  flatbuffers::FlatBufferBuilder& fbb() { return fbb_; }

  // Position of `hash` in the domain registry (later unique_domains_hashes); a hash not seen before is
  // appended and gets the old registry length.
  std::uint32_t register_domain(std::uint64_t hash);
  const std::vector<std::uint64_t>& domain_hashes() const { return domain_hashes_; }

  // Serializes one network rule as a FlatNetworkFilter (domain hashes become registry positions, include list
  // first) and returns the table's offset.
  FbOffset<fb::FlatNetworkFilter> write_flat_network_filter(const NetworkFilter& rule);

  // Writes the rules one after another exactly as write_flat_network_filter would, to the byte (domains
  // registered in the same order, vtables shared with everything written before and among themselves), and
  // returns their offsets in order; a long run is written on a few threads, in parts laid end to end.
  std::vector<FbOffset<fb::FlatNetworkFilter>> write_flat_network_filters(
      std::span<const NetworkFilter* const> rules);

  // Writes one cosmetic text and remembers its offset (the interned cosmetic strings). Equal texts are
  // written again, not merged.
  FbString push_cosmetic_string(std::string_view text);
  // push_cosmetic_string of each text in turn, in one stretch.
  void push_cosmetic_strings(std::span<const std::string> texts);
  // CreateString of each text in turn, in one stretch; appends their offsets to `out`.
  void write_strings(std::span<const std::string> texts, std::vector<FbString>& out) {
    fbb_.create_strings(texts, out);
  }
  const std::vector<FbString>& cosmetic_string_offsets() const { return cosmetic_string_offsets_; }

  // Writes unique_domains_hashes and EngineRoot, finishes the buffer without identifier or size prefix and
  // hands its buffer, finished bytes in place, to a FlatMemory. The builder is spent afterwards.
  FlatMemory write_engine_root(FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> network_rules,
                               FbOffset<fb::CosmeticFilterTables> cosmetic_filters);

 private:
  ImageBufferBuilder fbb_;
  std::vector<std::uint64_t> domain_hashes_;
  std::unordered_map<std::uint64_t, std::uint32_t> domain_positions_;
  std::vector<FbString> cosmetic_string_offsets_;
};

// Fields of one FlatNetworkFilter; a null offset (the default) is an absent field, mask 0 is not written.
struct FlatNetworkFilterFields {
  std::uint32_t mask = 0;
  FbUintVector include_domains;
  FbUintVector exclude_domains;
  FbStringVector patterns;
  FbString option_value;
  FbString hostname;
  FbString tag;
  FbString rule_text;
};

// The thirteen vectors of CosmeticFilterTables, in slot order. All are required.
struct CosmeticFilterTablesFields {
  FbStringVector simple_class_rules;
  FbStringVector simple_id_rules;
  FbStringVector misc_generic_selectors;
  FbStringVector complex_class_rules_index;
  FbOffset<flatbuffers::Vector<FbOffset<fb::SelectorList>>> complex_class_rules_values;
  FbStringVector complex_id_rules_index;
  FbOffset<flatbuffers::Vector<FbOffset<fb::SelectorList>>> complex_id_rules_values;
  FbUlongVector hostname_hide_index;
  FbStringVector hostname_hide_values;
  FbUlongVector hostname_inject_script_index;
  FbStringVector hostname_inject_script_values;
  FbUlongVector hostname_index;
  FbOffset<flatbuffers::Vector<FbOffset<fb::HostnameRules>>> hostname_values;
};

// One create function per table. Null offsets are absent fields; a missing required field is fatal.
FbOffset<fb::EngineRoot> write_engine_root_table(
    flatbuffers::FlatBufferBuilder& fbb,
    FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> network_rules,
    FbUlongVector unique_domains_hashes, FbOffset<fb::CosmeticFilterTables> cosmetic_filters);
FbOffset<fb::NetworkFilterList> write_network_filter_list_table(
    flatbuffers::FlatBufferBuilder& fbb, FbUintVector filter_map_index,
    FbOffset<flatbuffers::Vector<FbOffset<fb::FlatNetworkFilter>>> filter_map_values);
FbOffset<fb::FlatNetworkFilter> write_flat_network_filter_table(flatbuffers::FlatBufferBuilder& fbb,
                                                                const FlatNetworkFilterFields& fields);
FbOffset<fb::CosmeticFilterTables> write_cosmetic_filter_tables(flatbuffers::FlatBufferBuilder& fbb,
                                                                const CosmeticFilterTablesFields& fields);
// Each list only when given (HostnameRules writes no empty list).
FbOffset<fb::HostnameRules> write_hostname_rules(flatbuffers::FlatBufferBuilder& fbb, FbStringVector unhide,
                                                 FbStringVector uninject_script, FbStringVector procedural,
                                                 FbStringVector unhide_procedural);
FbOffset<fb::SelectorList> write_selector_list(flatbuffers::FlatBufferBuilder& fbb, FbStringVector data);

// The cosmetic tables of an engine without cosmetic rules: all thirteen vectors present; the class/id key
// vectors are empty hash indexes (four free slots, "" each), the two complex maps four empty SelectorLists.
FbOffset<fb::CosmeticFilterTables> write_empty_cosmetic_filter_tables(FlatImageBuilder& builder);

}  // namespace adblock
