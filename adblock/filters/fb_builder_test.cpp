/*
 * Checks the engine image by reading it back through the generated accessors and by comparing two
 * ways of writing it. The layout tests send one hand-made NetworkFilter through image_of_rule,
 * which puts just enough around it to finish an image; the engine tests build whole engines from
 * rule texts. The death tests leave out a required field and expect its name in the message. The
 * last two tests give the same input to the one-by-one writers and to the batch writers, on
 * separate builders, and demand equal offsets and equal bytes.
 */
#include "adblock/filters/fb_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "adblock/filters/fb_network_builder.hpp"
#include "adblock/filters/network.hpp"
#include "adblock/network_testkit.hpp"
#include "adblock/utils.hpp"

namespace adblock {
namespace {

using testing::engine_of;

// Reads back one rule written alone into a finished image.
struct SingleRuleImage {
  // Keeps the image alive for `rule`, which points into its bytes; a copy of the pointer must not
  // outlive it.
  SharedEngineMemory memory;
  const fb::FlatNetworkFilter* rule = nullptr;
};

// Writes from the inside out, because FlatBuffers refers to children by offsets that must exist
// already: the rule, then the lists, their vector, the cosmetic tables and the root. The rule goes
// into list 0 under key 0, whatever its mask says, since these tests read the table and do not
// match requests.
SingleRuleImage image_of_rule(const NetworkFilter& filter) {
  FlatImageBuilder builder;
  auto& fbb = builder.fbb();
  const auto rule = builder.write_flat_network_filter(filter);
  std::vector<FbOffset<fb::NetworkFilterList>> lists;
  for (int i = 0; i < 8; ++i) {
    const std::vector<std::uint32_t> keys =
        i == 0 ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{};
    const std::vector<FbOffset<fb::FlatNetworkFilter>> values =
        i == 0 ? std::vector<FbOffset<fb::FlatNetworkFilter>>{rule}
               : std::vector<FbOffset<fb::FlatNetworkFilter>>{};
    // Both vectors are complete before the table function runs, as arguments are evaluated first;
    // FlatBuffers cannot write a vector while a table is open.
    lists.push_back(write_network_filter_list_table(fbb, fbb.CreateVector(keys), fbb.CreateVector(values)));
  }
  const auto network = fbb.CreateVector(lists);
  const auto cosmetic = write_empty_cosmetic_filter_tables(builder);
  SingleRuleImage image;
  image.memory = engine_memory_from_buffer(builder.write_engine_root(network, cosmetic));
  image.rule = network_list(*image.memory, 0).filter_map_values()->Get(0);
  return image;
}

// Generated tables inherit flatbuffers::Table privately; the raw presence test reads the vtable directly.
template <typename T>
bool has_field(const T* table, flatbuffers::voffset_t slot) {
  // The slot is a byte position in the vtable. A scalar getter returns the default for an absent
  // field, so only this check tells a mask that was left out from one stored as 0.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(slot);
}

// An absent vector and an empty one both come back as an empty result; a test that must tell them
// apart has to check the pointer itself.
std::vector<std::string> strings_of(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  if (v != nullptr) {
    for (const auto* s : *v) out.emplace_back(s->str());
  }
  return out;
}

// Returns the first table in the list whose rule_text equals `text`, or null, so callers assert on
// the result before using it. Tables without a rule_text are skipped.
const fb::FlatNetworkFilter* rule_with_text(const EngineMemory& memory, std::size_t list,
                                            std::string_view text) {
  const auto* values = network_list(memory, list).filter_map_values();
  for (const auto* rule : *values) {
    if (rule->rule_text() != nullptr && rule->rule_text()->string_view() == text) return rule;
  }
  return nullptr;
}

TEST(FlatNetworkFilterLayout, FieldsAreWrittenOnlyWhenPresent) {
  NetworkFilter filter;  // mask 0, Empty pattern, nothing else
  SingleRuleImage image = image_of_rule(filter);
  // Mask 0 equals the schema default and is not written, yet the getter below still answers 0.
  EXPECT_FALSE(has_field(image.rule, fb::FlatNetworkFilter::VT_MASK));
  EXPECT_EQ(image.rule->mask(), 0u);
  EXPECT_EQ(image.rule->patterns(), nullptr);
  EXPECT_EQ(image.rule->include_domains(), nullptr);
  EXPECT_EQ(image.rule->exclude_domains(), nullptr);
  EXPECT_EQ(image.rule->option_value(), nullptr);
  EXPECT_EQ(image.rule->hostname(), nullptr);
  EXPECT_EQ(image.rule->tag(), nullptr);
  EXPECT_EQ(image.rule->rule_text(), nullptr);

  // A present empty text is an empty string, not an absent field; alternatives keep their order.
  filter.mask = mask::DEFAULT_MASK;
  // The optional is set here although its text is empty, and being set is what decides whether the
  // field is written.
  filter.tag = "";
  filter.pattern = RulePattern::alternatives({"/a/", "/b/", "/c/"});
  image = image_of_rule(filter);
  EXPECT_EQ(image.rule->mask(), mask::DEFAULT_MASK);
  ASSERT_NE(image.rule->tag(), nullptr);
  EXPECT_EQ(image.rule->tag()->str(), "");
  EXPECT_EQ(strings_of(image.rule->patterns()), (std::vector<std::string>{"/a/", "/b/", "/c/"}));
}

TEST(FlatNetworkFilterLayout, DomainsBecomeSortedRegistryPositionsIncludeListFirst) {
  NetworkFilter filter;
  filter.mask = mask::DEFAULT_MASK;
  filter.include_domains = std::vector<std::uint64_t>{500, 100};  // as stored by the parser: hash order
  filter.exclude_domains = std::vector<std::uint64_t>{100, 300};
  const SingleRuleImage image = image_of_rule(filter);
  // The include list is registered first: 500 gets position 0 and 100 gets position 1. The exclude
  // list then finds 100 at position 1 and appends only 300, at position 2, so three hashes serve
  // four mentions.
  const auto hashes = ulong_view(image.memory->root().unique_domains_hashes());
  EXPECT_EQ(std::vector<std::uint64_t>(hashes.begin(), hashes.end()),
            (std::vector<std::uint64_t>{500, 100, 300}));
  const auto include = uint_view(image.rule->include_domains());
  const auto exclude = uint_view(image.rule->exclude_domains());
  EXPECT_EQ(std::vector<std::uint32_t>(include.begin(), include.end()), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(std::vector<std::uint32_t>(exclude.begin(), exclude.end()), (std::vector<std::uint32_t>{1, 2}));
}

TEST(EngineImage, RulesNamingOneDomainShareItsPosition) {
  const Engine engine = engine_of({"/first/$domain=b.example|~a.example", "/second/$domain=a.example"});
  const EngineMemory& memory = engine.memory();
  const auto hashes = ulong_view(memory.root().unique_domains_hashes());
  // Written in list order, include before exclude: b.example first, a.example second.
  EXPECT_EQ(std::vector<std::uint64_t>(hashes.begin(), hashes.end()),
            (std::vector<std::uint64_t>{seahash("b.example"), seahash("a.example")}));
  const auto* first = rule_with_text(memory, BLOCK_RULES, "/first/$domain=b.example|~a.example");
  const auto* second = rule_with_text(memory, BLOCK_RULES, "/second/$domain=a.example");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both rules hold position 1. The first registers a.example through its exclude list, and the
  // second finds it there instead of appending a third hash.
  EXPECT_EQ(uint_view(first->exclude_domains())[0], 1u);
  EXPECT_EQ(uint_view(second->include_domains())[0], 1u);
}

TEST(EngineImage, EngineWithoutRulesHasEveryRequiredPart) {
  const Engine engine = engine_of({});
  const fb::EngineRoot& root = engine.memory().root();
  ASSERT_NE(root.network_rules(), nullptr);
  EXPECT_EQ(root.network_rules()->size(), NETWORK_LIST_COUNT);
  for (const auto* list : *root.network_rules()) {
    // Asserted rather than expected, since the size checks below would go through a null pointer.
    ASSERT_NE(list->filter_map_index(), nullptr);
    ASSERT_NE(list->filter_map_values(), nullptr);
    EXPECT_EQ(list->filter_map_index()->size(), 0u);
    EXPECT_EQ(list->filter_map_values()->size(), 0u);
  }
  ASSERT_NE(root.unique_domains_hashes(), nullptr);
  EXPECT_EQ(root.unique_domains_hashes()->size(), 0u);
  ASSERT_NE(root.cosmetic_filters(), nullptr);
  // All thirteen cosmetic vectors are present even when empty.
  for (flatbuffers::voffset_t slot = 4; slot <= 28; slot += 2) {
    // The first two 2-byte entries of a vtable hold sizes, so fields begin at 4, and slots 4 to 28
    // in steps of 2 are (28 - 4) / 2 + 1 = 13 fields.
    EXPECT_TRUE(has_field(root.cosmetic_filters(), slot)) << "slot " << slot;
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.memory().memory().data().data()) % MIN_ALIGNMENT, 0u);
}

TEST(EngineImage, IndexKeysAscendWithOneValuePerKey) {
  const Engine engine = engine_of({"||ads.example^", "/banner/*", "&adzone=", "-ad-slot-",
                                   "||tracker.example^$script", "/x$domain=a.b|c.d"});
  const auto& list = network_list(engine.memory(), BLOCK_RULES);
  const auto keys = uint_view(list.filter_map_index());
  // Equal neighbours pass this check, so several rules may be filed under one key; each then has
  // its own entry in both vectors.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), list.filter_map_values()->size());
  // The two-domain rule is filed under each domain: one table, two entries.
  EXPECT_EQ(keys.size(), 7u);
}

// EXPECT_DEATH runs each block in a child process and matches the text against what it prints to
// stderr, so the test itself goes on. An offset given as `{}` is null, which the writers take as
// an absent field.
TEST(FlatImageBuilderDeathTest, MissingRequiredFieldIsNamed) {
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        write_network_filter_list_table(fbb, {},
                                        fbb.CreateVector(std::vector<FbOffset<fb::FlatNetworkFilter>>{}));
      },
      "missing required field filter_map_index");
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        write_network_filter_list_table(fbb, fbb.CreateVector(std::vector<std::uint32_t>{}), {});
      },
      "missing required field filter_map_values");
  // The other two fields are given, so the check has to get past them to reach the last one.
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        const auto lists = fbb.CreateVector(std::vector<FbOffset<fb::NetworkFilterList>>{});
        write_engine_root_table(fbb, lists, fbb.CreateVector(std::vector<std::uint64_t>{}), {});
      },
      "missing required field cosmetic_filters");
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        write_selector_list(fbb, {});
      },
      "missing required field data");
  // Only the first of thirteen required fields is set. Twelve are missing, and the message must
  // name the lowest slot among them, which pins the ascending order of the checks.
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        CosmeticFilterTablesFields fields;
        fields.simple_class_rules = fbb.CreateVector(std::vector<FbString>{});
        write_cosmetic_filter_tables(fbb, fields);
      },
      "missing required field simple_id_rules");
}

// Rules of every shape the writer meets: each field there or not, texts of every length modulo 4, rules
// with no text at all (whose table starts wherever the writing stands), empty and repeated domain lists.
std::vector<NetworkFilter> rules_of_every_shape(std::size_t count) {
  // A fixed start makes the generator yield the same rules on every run, so a failure can be
  // repeated.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  const auto next = [&] {
    // The multiplication wraps modulo 2^64 as intended. The result is taken from the top 31 bits
    // because the low bits of such a generator repeat after short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  // Lengths run from 0 to 22, which covers present but empty texts and each amount of padding.
  const auto text = [&](char c) { return std::string(next() % 23, c); };
  const auto domains = [&] {
    std::vector<std::uint64_t> hashes;
    // Up to three hashes drawn from only forty names, so domains recur within and between rules
    // and the registry has to reuse positions. A count of 0 gives a list that is present but
    // empty.
    for (std::uint32_t n = next() % 4; n > 0; --n) hashes.push_back(seahash(std::to_string(next() % 40)));
    return hashes;
  };
  std::vector<NetworkFilter> rules(count);
  for (NetworkFilter& rule : rules) {
    // Each of the low eight bits decides one field below. The special quarter keeps bit 0 at most,
    // so those rules have a mask or nothing at all.
    const std::uint32_t slots = next() % 4 == 0 ? next() % 2 : next();  // a quarter without any text
    // Setting the lowest bit keeps the mask from being 0, which would leave the field out although
    // its bit asked for it.
    if ((slots & 1u) != 0) rule.mask = next() | 1u;
    if ((slots & 2u) != 0) rule.include_domains = domains();
    if ((slots & 4u) != 0) rule.exclude_domains = domains();
    if ((slots & 8u) != 0) {
      std::vector<std::string> parts;
      for (std::uint32_t n = next() % 4; n > 0; --n) parts.push_back(text('p'));
      // A lone part goes through either constructor, about half the time each; none, two or three
      // parts go through alternatives.
      rule.pattern = parts.size() == 1 && next() % 2 == 0 ? RulePattern::single(parts.front())
                                                          : RulePattern::alternatives(std::move(parts));
    }
    if ((slots & 16u) != 0) rule.option_value = text('o');
    if ((slots & 32u) != 0) rule.hostname = text('h');
    if ((slots & 64u) != 0) rule.tag = text('t');
    if ((slots & 128u) != 0) rule.rule_text = text('r');
  }
  return rules;
}

// A run written side by side must be the very bytes of the same rules written one by one, wherever the
// writing stands when the run begins and whatever vtables were written before it or share its own after it.
TEST(FlatNetworkFilterRun, SameBytesAsRulesWrittenOneByOne) {
  const std::vector<NetworkFilter> rules = rules_of_every_shape(9000);
  std::vector<const NetworkFilter*> run;
  // The run holds pointers into `rules`, which must not grow or move from here on.
  for (const NetworkFilter& rule : rules) run.push_back(&rule);
  NetworkFilter mask_only;
  mask_only.mask = 5;
  NetworkFilter with_text;
  with_text.rule_text = "abc";
  // "7" is one of the names the generator draws from, so rules in the run can name a domain that
  // was registered before the run began.
  with_text.include_domains = std::vector<std::uint64_t>{seahash("7")};

  struct Case {
    const char* name;
    std::string lead_text;                     // written first: moves where the run starts
    std::vector<const NetworkFilter*> before;  // rules written one by one before the run
    bool selector_list_before;                 // a table whose vtable rules may share
  };
  const Case cases[] = {
      {"on an empty image", "", {}, false},
      {"after a text of one byte", "x", {}, false},
      {"after tables whose vtables it shares", "xyz", {&mask_only, &with_text}, true},
      {"after a rule without text", "", {&mask_only}, false},
  };
  for (const Case& c : cases) {
    // Writes a whole image with a builder of its own; the flag changes only how the run is
    // written, so a difference between two results comes from there.
    const auto write = [&](bool side_by_side) {
      FlatImageBuilder builder;
      auto& fbb = builder.fbb();
      if (!c.lead_text.empty()) fbb.CreateString(c.lead_text);
      // FlatBuffers shares vtables by their bytes and not by table type, so one written for a
      // selector list can serve a rule.
      if (c.selector_list_before) write_selector_list(fbb, fbb.CreateVector(std::vector<FbString>{}));
      for (const NetworkFilter* rule : c.before) builder.write_flat_network_filter(*rule);
      std::vector<FbOffset<fb::FlatNetworkFilter>> offsets;
      if (side_by_side) {
        offsets = builder.write_flat_network_filters(run);
      } else {
        for (const NetworkFilter* rule : run) offsets.push_back(builder.write_flat_network_filter(*rule));
      }
      // Tables after the run share its vtables.
      builder.write_flat_network_filter(mask_only);
      // This rule was in the run, so its vtable exists already. If the run had not made its
      // vtables known to the builder, a second copy would be written here and the image would
      // differ.
      builder.write_flat_network_filter(rules[17]);
      const auto lists = fbb.CreateVector(std::vector<FbOffset<fb::NetworkFilterList>>{});
      const FlatMemory memory = builder.write_engine_root(lists, write_empty_cosmetic_filter_tables(builder));
      std::vector<std::uint32_t> table_offsets;
      // Offsets count from the end of the buffer, so they stay valid while it grows towards the
      // front and can be compared between images.
      for (const auto offset : offsets) table_offsets.push_back(offset.o);
      // The bytes are copied out below because `memory` ends with this call.
      const auto bytes = memory.data();
      return std::tuple(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), table_offsets,
                        builder.domain_hashes());
    };
    const auto [one_by_one, one_by_one_offsets, one_by_one_domains] = write(false);
    const auto [run_bytes, run_offsets, run_domains] = write(true);
    EXPECT_EQ(run_offsets, one_by_one_offsets) << c.name;
    EXPECT_EQ(run_domains, one_by_one_domains) << c.name;
    // Offsets and domains are checked first without stopping, so they are still reported when the
    // sizes differ and this assertion ends the test.
    ASSERT_EQ(run_bytes.size(), one_by_one.size()) << c.name;
    EXPECT_TRUE(run_bytes == one_by_one) << c.name;
  }
}

// Strings written in one stretch are the bytes of CreateString called for each, wherever the writing stands.
TEST(FlatImageStrings, SameBytesAsCreateStringOneByOne) {
  // The lengths cover each remainder modulo 4, and the last text is one character of two bytes, as
  // lengths count bytes. From an aligned start "abc" takes 4 + 3 + 1 = 8 bytes without padding,
  // while "abcd" needs 4 + 4 + 1 = 9 and is padded to 12.
  const std::vector<std::string> texts = {"", "a", "ab", "abc", "abcd", "abcde", "", std::string(37, 'x'),
                                          "é"};
  // With lead 1, the empty first text gets two bytes of padding and its closing zero to reach 4,
  // and its length then ends at 8. Lead 4 is aligned again, but not at the start of the buffer.
  for (const std::size_t lead : {0u, 1u, 2u, 3u, 4u}) {
    const auto write = [&](bool stretch) {
      FlatImageBuilder builder;
      auto& fbb = builder.fbb();
      fbb.Pad(lead);  // the writing stands `lead` bytes past a 4-byte boundary
      // Stale bytes where the strings go, as a dropped vtable leaves them: padding must be written as zeros.
      const std::vector<std::uint8_t> stale(256, 0xab);
      // Popping only moves the writing position back and leaves the 0xab bytes in place. 256 bytes
      // are more than all the strings need (116 from an aligned start), so every padding byte
      // falls on a stale one.
      fbb.PushBytes(stale.data(), stale.size());
      fbb.PopBytes(stale.size());
      std::vector<FbString> offsets;
      if (stretch) {
        builder.write_strings(texts, offsets);
      } else {
        for (const std::string& text : texts) offsets.push_back(fbb.CreateString(text));
      }
      // One more string shows that both ways leave the builder at the same position, ready for
      // ordinary writing.
      fbb.CreateString("after");
      std::vector<std::uint32_t> raw;
      for (const FbString offset : offsets) raw.push_back(offset.o);
      // The buffer is never finished here, so the bytes are read from the current writing
      // position, and they are copied because the builder ends with this call.
      return std::pair(std::vector<std::uint8_t>(fbb.GetCurrentBufferPointer(),
                                                 fbb.GetCurrentBufferPointer() + fbb.GetSize()),
                       raw);
    };
    const auto [one_by_one, one_by_one_offsets] = write(false);
    const auto [stretch, stretch_offsets] = write(true);
    EXPECT_EQ(stretch_offsets, one_by_one_offsets) << "lead " << lead;
    EXPECT_TRUE(stretch == one_by_one) << "lead " << lead;
  }
}

}  // namespace
}  // namespace adblock
