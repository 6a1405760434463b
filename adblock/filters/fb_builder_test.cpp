#include "adblock/filters/fb_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adblock/filters/fb_network_builder.hpp"
#include "adblock/filters/network.hpp"
#include "adblock/network_test_support.hpp"
#include "adblock/utils.hpp"

namespace adblock {
namespace {

using testing::engine_of;

// Reads back one rule written alone into a finished image.
struct SingleRuleImage {
  SharedEngineMemory memory;
  const fb::FlatNetworkFilter* rule = nullptr;
};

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
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(slot);
}

std::vector<std::string> strings_of(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  if (v != nullptr) {
    for (const auto* s : *v) out.emplace_back(s->str());
  }
  return out;
}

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
  EXPECT_EQ(uint_view(first->exclude_domains())[0], 1u);
  EXPECT_EQ(uint_view(second->include_domains())[0], 1u);
}

TEST(EngineImage, EngineWithoutRulesHasEveryRequiredPart) {
  const Engine engine = engine_of({});
  const fb::EngineRoot& root = engine.memory().root();
  ASSERT_NE(root.network_rules(), nullptr);
  EXPECT_EQ(root.network_rules()->size(), NETWORK_LIST_COUNT);
  for (const auto* list : *root.network_rules()) {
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
    EXPECT_TRUE(has_field(root.cosmetic_filters(), slot)) << "slot " << slot;
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.memory().memory().data().data()) % MIN_ALIGNMENT, 0u);
}

TEST(EngineImage, IndexKeysAscendWithOneValuePerKey) {
  const Engine engine = engine_of({"||ads.example^", "/banner/*", "&adzone=", "-ad-slot-",
                                   "||tracker.example^$script", "/x$domain=a.b|c.d"});
  const auto& list = network_list(engine.memory(), BLOCK_RULES);
  const auto keys = uint_view(list.filter_map_index());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), list.filter_map_values()->size());
  // The two-domain rule is filed under each domain: one table, two entries.
  EXPECT_EQ(keys.size(), 7u);
}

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
  EXPECT_DEATH(
      {
        flatbuffers::FlatBufferBuilder fbb;
        CosmeticFilterTablesFields fields;
        fields.simple_class_rules = fbb.CreateVector(std::vector<FbString>{});
        write_cosmetic_filter_tables(fbb, fields);
      },
      "missing required field simple_id_rules");
}

}  // namespace
}  // namespace adblock
