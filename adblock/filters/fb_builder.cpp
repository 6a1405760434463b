#include "adblock/filters/fb_builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "adblock/build_threads.hpp"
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

using flatbuffers::soffset_t;
using flatbuffers::uoffset_t;

// The FlatNetworkFilter slots a rule fills, bit n for slot n, as write_flat_network_filter adds them.
std::uint32_t present_slots(const NetworkFilter& rule) {
  std::uint32_t slots = 0;
  if (rule.mask != 0) slots |= 1u << 0;
  if (rule.include_domains) slots |= 1u << 1;
  if (rule.exclude_domains) slots |= 1u << 2;
  if (rule.pattern.kind != RulePattern::Kind::Empty && !rule.pattern.parts.empty()) slots |= 1u << 3;
  if (rule.option_value) slots |= 1u << 4;
  if (rule.hostname) slots |= 1u << 5;
  if (rule.tag) slots |= 1u << 6;
  if (rule.rule_text) slots |= 1u << 7;
  return slots;
}

// The vtable FlatBufferBuilder::EndTable makes for a FlatNetworkFilter filling `slots`, as its bytes. Every
// field is four bytes, added from the highest slot down, so the lowest slot filled sits 4 bytes into the
// table, the next 8, and so on. The table starts where the rule's last string or vector ended, on a 4-byte
// boundary; a rule with neither starts wherever the writing stands (`start_mod4`), and the padding up to its
// first field counts into the table's size.
struct PlannedVtable {
  std::array<std::uint8_t, 4 + 2 * 8> bytes{};
  std::size_t size = 0;

  static PlannedVtable of(std::uint32_t slots, std::size_t start_mod4) {
    PlannedVtable vt;
    const int highest = std::bit_width(slots) - 1;  // -1: no field
    vt.size = 4 + 2 * static_cast<std::size_t>(highest + 1);
    const auto put = [&](std::size_t at, std::size_t value) {
      vt.bytes[at] = static_cast<std::uint8_t>(value & 0xff);
      vt.bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(0, vt.size);
    const std::size_t start = (slots & ~1u) != 0 ? 0 : start_mod4;
    put(2, (4 - start) % 4 + 4 * static_cast<std::size_t>(std::popcount(slots)) + 4);
    std::size_t rank = 0;
    for (int slot = 0; slot <= highest; ++slot) {
      if (((slots >> slot) & 1u) != 0) put(4 + 2 * static_cast<std::size_t>(slot), 4 * ++rank);
    }
    return vt;
  }
};

// One distinct vtable of a run's tables: its bytes, and the vtable written earlier that the run's tables of
// these bytes share, either one before the run (an offset of the image) or the one the first such rule of
// the run keeps right below its table (that rule's index).
struct RunVtable {
  PlannedVtable vtable;
  bool before_run = false;
  uoffset_t offset = 0;
  std::size_t rule = 0;
};

// What the run's planning fixes for each rule, in order, before any byte is written: its domain positions
// (registered in rule order), its vtable, whether it keeps that vtable below its table (the first rule of the
// run with those bytes, when nothing before the run has them) and where the writing stands, modulo 4, when
// the rule begins.
struct RulePlan {
  std::uint32_t include_first = 0, include_count = 0;
  std::uint32_t exclude_first = 0, exclude_count = 0;
  std::uint16_t vtable = 0;  // into the run's RunVtables
  std::uint8_t start_mod4 = 0;
  bool keeps_vtable = false;
};

// A part of a run written on its own: a FlatBufferBuilder of its own whose first `lead` bytes (dropped when
// the part is laid into the image) bring it to the image's alignment where the part begins, and whose tables
// end with the vtable choice planned for them. All offsets are relative to their own object, so the part's
// bytes are the image's bytes once laid at their place; only the reach from a table to an earlier vtable is
// filled in then.
class PartBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  PartBuilder(std::size_t initial_size, std::size_t lead)
      : flatbuffers::FlatBufferBuilder(initial_size), lead_(lead) {
    buf_.fill(lead);
  }

  std::size_t lead() const { return lead_; }
  std::size_t content_size() const { return GetSize() - lead_; }
  const std::uint8_t* content() const { return buf_.data(); }

  // Writes one rule as FlatImageBuilder::write_flat_network_filter does; returns its table's offset and, for
  // a kept vtable, its offset in `kept_vtable`.
  uoffset_t write_rule(const NetworkFilter& rule, const RulePlan& plan, const PlannedVtable& vtable,
                       std::span<const std::uint32_t> positions, uoffset_t& kept_vtable) {
    FlatNetworkFilterFields fields;
    fields.mask = rule.mask;
    if (rule.include_domains) {
      fields.include_domains = CreateVector(positions.data() + plan.include_first, plan.include_count);
    }
    if (rule.exclude_domains) {
      fields.exclude_domains = CreateVector(positions.data() + plan.exclude_first, plan.exclude_count);
    }
    if (rule.option_value) fields.option_value = CreateString(*rule.option_value);
    if (rule.hostname) fields.hostname = CreateString(*rule.hostname);
    if (rule.tag) fields.tag = CreateString(*rule.tag);
    if (rule.pattern.kind != RulePattern::Kind::Empty && rule.pattern.parts.size() == 1) {
      const FbString part = CreateString(rule.pattern.parts.front());
      fields.patterns = CreateVector(&part, 1);
    } else if (rule.pattern.kind != RulePattern::Kind::Empty && !rule.pattern.parts.empty()) {
      std::vector<FbString> parts;
      parts.reserve(rule.pattern.parts.size());
      for (const std::string& part : rule.pattern.parts) parts.push_back(CreateString(part));
      fields.patterns = CreateVector(parts);
    }
    if (rule.rule_text) fields.rule_text = CreateString(*rule.rule_text);

    // The fields in write_flat_network_filter_table's order.
    const uoffset_t start = StartTable();
    add_if_present(*this, fb::FlatNetworkFilter::VT_RULE_TEXT, fields.rule_text);
    add_if_present(*this, fb::FlatNetworkFilter::VT_TAG, fields.tag);
    add_if_present(*this, fb::FlatNetworkFilter::VT_HOSTNAME, fields.hostname);
    add_if_present(*this, fb::FlatNetworkFilter::VT_OPTION_VALUE, fields.option_value);
    add_if_present(*this, fb::FlatNetworkFilter::VT_PATTERNS, fields.patterns);
    add_if_present(*this, fb::FlatNetworkFilter::VT_EXCLUDE_DOMAINS, fields.exclude_domains);
    add_if_present(*this, fb::FlatNetworkFilter::VT_INCLUDE_DOMAINS, fields.include_domains);
    AddElement<std::uint32_t>(fb::FlatNetworkFilter::VT_MASK, fields.mask, 0);
    return end_table(start, vtable, plan.keeps_vtable, kept_vtable);
  }

 private:
  // FlatBufferBuilder::EndTable, with the vtable search replaced by the planned choice.
  uoffset_t end_table(uoffset_t start, const PlannedVtable& planned, bool keep, uoffset_t& kept_vtable) {
    const uoffset_t table = PushElement<soffset_t>(0);
    max_voffset_ = std::max<flatbuffers::voffset_t>(
        static_cast<flatbuffers::voffset_t>(max_voffset_ + sizeof(flatbuffers::voffset_t)), 4);
    buf_.fill_big(max_voffset_);
    flatbuffers::WriteScalar<flatbuffers::voffset_t>(buf_.data() + sizeof(flatbuffers::voffset_t),
                                                     static_cast<flatbuffers::voffset_t>(table - start));
    flatbuffers::WriteScalar<flatbuffers::voffset_t>(buf_.data(), max_voffset_);
    for (auto* it = buf_.scratch_end() - num_field_loc * sizeof(FieldLoc); it < buf_.scratch_end();
         it += sizeof(FieldLoc)) {
      const auto* field = reinterpret_cast<const FieldLoc*>(it);
      flatbuffers::WriteScalar<flatbuffers::voffset_t>(
          buf_.data() + field->id, static_cast<flatbuffers::voffset_t>(table - field->off));
    }
    const std::size_t vtable_size = max_voffset_;
    ClearOffsets();
    if (vtable_size != planned.size || std::memcmp(buf_.data(), planned.bytes.data(), planned.size) != 0) {
      fatal("a rule table's vtable differs from its plan");
    }
    if (keep) {
      kept_vtable = GetSize();
      flatbuffers::WriteScalar(buf_.data_at(table),
                               static_cast<soffset_t>(kept_vtable) - static_cast<soffset_t>(table));
    } else {
      buf_.pop(GetSize() - table);  // the reach to the shared vtable is filled in when the part is laid
    }
    nested = false;
    return table;
  }

  std::size_t lead_;
};

// Rough room a rule takes in the image, so that a part's buffer seldom grows.
std::size_t room_for(const NetworkFilter& rule) {
  std::size_t bytes = 96;
  const auto text = [&](const std::optional<std::string>& t) { bytes += t ? t->size() + 8 : 0; };
  text(rule.option_value);
  text(rule.hostname);
  text(rule.tag);
  text(rule.rule_text);
  for (const std::string& part : rule.pattern.parts) bytes += part.size() + 12;
  if (rule.include_domains) bytes += 4 * rule.include_domains->size() + 8;
  if (rule.exclude_domains) bytes += 4 * rule.exclude_domains->size() + 8;
  return bytes;
}

}  // namespace

std::vector<uoffset_t> ImageBufferBuilder::vtable_offsets() const {
  std::vector<uoffset_t> offsets;
  if (buf_.capacity() == 0) return offsets;  // nothing written yet, not even a buffer
  for (const std::uint8_t* it = buf_.scratch_data(); it < buf_.scratch_end(); it += sizeof(uoffset_t)) {
    uoffset_t offset;
    std::memcpy(&offset, it, sizeof offset);
    offsets.push_back(offset);
  }
  return offsets;
}

std::uint8_t* ImageBufferBuilder::make_room(std::size_t size) { return buf_.make_space(size); }

void ImageBufferBuilder::create_strings(std::span<const std::string> texts,
                                        std::vector<flatbuffers::Offset<flatbuffers::String>>& out) {
  if (texts.empty()) return;
  NotNested();
  // Where each string ends as CreateString would leave GetSize(): padding so that length, bytes and zero
  // end on a 4-byte boundary, then the zero, the bytes and the length.
  const std::size_t first = out.size();
  const std::size_t start = GetSize();
  std::size_t size = start;
  for (const std::string& text : texts) {
    size += flatbuffers::PaddingBytes(size + text.size() + 1, sizeof(uoffset_t)) + text.size() + 1 +
            sizeof(uoffset_t);
    out.emplace_back(static_cast<uoffset_t>(size));
  }
  TrackMinAlign(sizeof(uoffset_t));
  const std::size_t end = size;
  std::uint8_t* const room = buf_.make_space(end - start);  // the bytes at offset `end`
  std::size_t previous = start;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    std::uint8_t* const at = room + (end - out[first + i].o);
    flatbuffers::WriteScalar<uoffset_t>(at, static_cast<uoffset_t>(text.size()));
    std::memcpy(at + sizeof(uoffset_t), text.data(), text.size());
    // The zero and the padding up to the string before.
    const std::size_t tail = out[first + i].o - sizeof(uoffset_t) - text.size() - previous;
    std::memset(at + sizeof(uoffset_t) + text.size(), 0, tail);
    previous = out[first + i].o;
  }
}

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

std::vector<FbOffset<fb::FlatNetworkFilter>> FlatImageBuilder::write_flat_network_filters(
    std::span<const NetworkFilter* const> rules) {
  std::vector<FbOffset<fb::FlatNetworkFilter>> offsets;
  offsets.reserve(rules.size());
  // A short run is not worth the threads.
  constexpr std::size_t RULES_PER_PART = 2048;
  if (rules.size() < 2 * RULES_PER_PART) {
    for (const NetworkFilter* rule : rules) offsets.push_back(write_flat_network_filter(*rule));
    return offsets;
  }

  // The plan, in rule order: domains registered as write_flat_network_filter registers them, and each table's
  // vtable chosen as EndTable would choose it: the first vtable of the same bytes written before (by anything
  // before the run, or by an earlier rule of it), else the rule's own. The vtable depends only on the slots
  // filled and, for a rule without strings and vectors, on where the writing stands modulo 4, which in turn
  // depends only on whether the rule before kept its vtable.
  // The slots each rule fills, read side by side first: the rules lie all over the heap, and the plan itself
  // then goes through a compact array.
  const std::size_t part_count = (rules.size() + RULES_PER_PART - 1) / RULES_PER_PART;
  std::vector<std::uint8_t> slots_of(rules.size());
  for_each_side_by_side(part_count, [&](std::size_t p) {
    const auto [first, last] = part_range(rules.size(), part_count, p);
    for (std::size_t i = first; i < last; ++i)
      slots_of[i] = static_cast<std::uint8_t>(present_slots(*rules[i]));
  });
  constexpr std::uint32_t DOMAIN_SLOTS = (1u << 1) | (1u << 2);

  std::vector<RulePlan> plans(rules.size());
  std::vector<std::uint32_t> positions;
  const std::vector<uoffset_t> before = fbb_.vtable_offsets();
  std::vector<RunVtable> vtables_of_run;
  constexpr std::size_t SIGNATURES = 256 * 5;  // slots, and for rules without strings or vectors, the start
  std::array<std::int16_t, SIGNATURES> vtable_of_signature;
  vtable_of_signature.fill(-1);
  std::size_t mod4 = fbb_.GetSize() % 4;
  const auto add_positions = [&](const std::vector<std::uint64_t>& hashes, std::uint32_t& first,
                                 std::uint32_t& count) {
    first = static_cast<std::uint32_t>(positions.size());
    for (std::uint64_t hash : hashes) positions.push_back(register_domain(hash));
    if (hashes.size() > 1) {
      std::sort(positions.begin() + first, positions.end());
      positions.erase(std::unique(positions.begin() + first, positions.end()), positions.end());
    }
    count = static_cast<std::uint32_t>(positions.size() - first);
  };
  for (std::size_t i = 0; i < rules.size(); ++i) {
    RulePlan& plan = plans[i];
    const std::uint32_t slots = slots_of[i];
    if ((slots & DOMAIN_SLOTS) != 0) {
      const NetworkFilter& rule = *rules[i];
      if (rule.include_domains) add_positions(*rule.include_domains, plan.include_first, plan.include_count);
      if (rule.exclude_domains) add_positions(*rule.exclude_domains, plan.exclude_first, plan.exclude_count);
    }
    plan.start_mod4 = static_cast<std::uint8_t>(mod4);
    const std::size_t signature = (slots & ~1u) != 0 ? slots : slots + 256 * (1 + mod4);
    std::int16_t& known = vtable_of_signature[signature];
    if (known < 0) {
      RunVtable entry{.vtable = PlannedVtable::of(slots, mod4), .rule = i};
      for (uoffset_t offset : before) {
        const std::uint8_t* vt = fbb_.bytes_at(offset);
        if (flatbuffers::ReadScalar<flatbuffers::voffset_t>(vt) == entry.vtable.size &&
            std::memcmp(vt, entry.vtable.bytes.data(), entry.vtable.size) == 0) {
          entry.before_run = true;
          entry.offset = offset;
          break;
        }
      }
      plan.keeps_vtable = !entry.before_run;
      known = static_cast<std::int16_t>(vtables_of_run.size());
      vtables_of_run.push_back(entry);
    }
    plan.vtable = static_cast<std::uint16_t>(known);
    mod4 = plan.keeps_vtable ? vtables_of_run[plan.vtable].vtable.size % 4 : 0;
  }

  // The parts, written side by side: each rule's table offset, and its own vtable's, within its part.
  std::vector<std::unique_ptr<PartBuilder>> parts(part_count);
  std::vector<uoffset_t> tables(rules.size());
  std::vector<uoffset_t> vtables(rules.size());
  for_each_side_by_side(part_count, [&](std::size_t p) {
    const auto [first, last] = part_range(rules.size(), part_count, p);
    std::size_t room = 64;
    for (std::size_t i = first; i < last; ++i) room += room_for(*rules[i]);
    auto part = std::make_unique<PartBuilder>((room + 7) & ~std::size_t{7}, plans[first].start_mod4);
    for (std::size_t i = first; i < last; ++i) {
      tables[i] = part->write_rule(*rules[i], plans[i], vtables_of_run[plans[i].vtable].vtable, positions,
                                   vtables[i]);
    }
    parts[p] = std::move(part);
  });

  // Laid end to end after what is written: part p begins where the parts before it end.
  const std::size_t base = fbb_.GetSize();
  std::vector<std::size_t> starts(part_count + 1, base);
  for (std::size_t p = 0; p < part_count; ++p) starts[p + 1] = starts[p] + parts[p]->content_size();
  const std::size_t total = starts.back() - base;
  std::uint8_t* const room = fbb_.make_room(total);
  const std::size_t end = starts.back();  // the offset of `room`
  const auto image_offset = [&](std::size_t p, uoffset_t local) {
    return static_cast<uoffset_t>(starts[p] + local - parts[p]->lead());
  };
  // The vtables the run keeps (one per distinct vtable), at their place in the image, first: any part's
  // tables may share them.
  std::vector<std::size_t> part_firsts(part_count);
  for (std::size_t p = 0; p < part_count; ++p) part_firsts[p] = part_range(rules.size(), part_count, p).first;
  for (const RunVtable& kept : vtables_of_run) {
    if (kept.before_run) continue;
    const auto p = static_cast<std::size_t>(
        std::upper_bound(part_firsts.begin(), part_firsts.end(), kept.rule) - part_firsts.begin() - 1);
    vtables[kept.rule] = image_offset(p, vtables[kept.rule]);
  }
  for_each_side_by_side(part_count, [&](std::size_t p) {
    const PartBuilder& part = *parts[p];
    std::memcpy(room + (end - starts[p + 1]), part.content(), part.content_size());
    const auto [first, last] = part_range(rules.size(), part_count, p);
    for (std::size_t i = first; i < last; ++i) {
      tables[i] = image_offset(p, tables[i]);
      if (plans[i].keeps_vtable) continue;
      const RunVtable& shared = vtables_of_run[plans[i].vtable];
      const uoffset_t vtable = shared.before_run ? shared.offset : vtables[shared.rule];
      flatbuffers::WriteScalar(room + (end - tables[i]),
                               static_cast<soffset_t>(vtable) - static_cast<soffset_t>(tables[i]));
    }
    parts[p].reset();
  });
  fbb_.TrackMinAlign(sizeof(uoffset_t));
  for (const RunVtable& kept : vtables_of_run) {
    if (!kept.before_run) fbb_.remember_vtable(vtables[kept.rule]);
  }
  for (uoffset_t table : tables) offsets.emplace_back(table);
  return offsets;
}

void FlatImageBuilder::push_cosmetic_strings(std::span<const std::string> texts) {
  fbb_.create_strings(texts, cosmetic_string_offsets_);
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
  // The finished bytes stay where they were written: the builder's block becomes the image's.
  return FlatMemory(fbb_.Release());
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

}  // namespace adblock
