/*
 * Turns short lists of cosmetic rules into a binary image and checks the tables written there
 * field by field. Each test hands rule lines or parsed rules to cosmetic_image, takes the tables
 * from the image root and copies their vectors into standard containers for comparison. The tables
 * come in pairs: a position found in an index vector is the position of its value in the matching
 * values vector. Pointers and references taken from the tables point into the image, so the image
 * has to stay alive while they are used.
 */
#include "adblock/cosmetic_filter_cache_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adblock/cosmetic_image_testkit.hpp"
#include "adblock/flatbuffers/hash_index.hpp"
#include "adblock/utils.hpp"

namespace adblock {
namespace {

using test_support::cosmetic_image;
using StringVector = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
using Strings = std::vector<std::string>;
using Ulongs = std::vector<std::uint64_t>;

// A null vector reads as an empty list, so this cannot tell a list that was left out from one
// written with no entries. Tests that care about the difference check the pointer itself.
Strings strings(const StringVector* v) {
  Strings out;
  if (v == nullptr) return out;
  for (const auto* s : *v) out.emplace_back(s->str());
  return out;
}

Ulongs ulongs(const flatbuffers::Vector<std::uint64_t>* v) {
  const auto view = ulong_view(v);
  return {view.begin(), view.end()};
}

// The keys of a written HashIndex (free slots left out), sorted for comparison.
Strings keys_of(const StringVector* slots) {
  Strings out;
  for (auto& k : strings(slots)) {
    if (!k.empty()) out.push_back(k);
  }
  // Slot order follows the hash, not the text, so sorting gives a stable order to compare with.
  // Repeats stay in: a key sitting in two slots would appear twice and fail the test.
  std::sort(out.begin(), out.end());
  return out;
}

// The selectors filed under `key` in a written complex map, found by probing the written key slots.
Strings complex_values(const StringVector* index,
                       const flatbuffers::Vector<flatbuffers::Offset<fb::SelectorList>>* values,
                       std::string_view key) {
  auto slot = HashIndexSet::find_in(*index, key);
  // The marker keeps a missing key apart from a key whose list is empty, which would come back as
  // {}.
  if (!slot) return {"<absent>"};
  return strings(values->Get(static_cast<flatbuffers::uoffset_t>(*slot))->data());
}

// Looks the host up by its hash and uses the position found to fetch the value. The linear search
// does not depend on the index being sorted. Null means that nothing is filed under exactly this
// host; parent domains are not tried.
const fb::HostnameRules* rules_of(const fb::CosmeticFilterTables& t, std::string_view host) {
  const Ulongs index = ulongs(t.hostname_index());
  auto it = std::find(index.begin(), index.end(), seahash(host));
  if (it == index.end()) return nullptr;
  return t.hostname_values()->Get(static_cast<flatbuffers::uoffset_t>(it - index.begin()));
}

TEST(CosmeticFilterCacheBuilder, NoRulesStillWritesAllThirteenTables) {
  auto image = cosmetic_image(std::initializer_list<std::string_view>{});
  const fb::CosmeticFilterTables& t = *image->root().cosmetic_filters();
  for (const StringVector* keys : {t.simple_class_rules(), t.simple_id_rules(), t.complex_class_rules_index(),
                                   t.complex_id_rules_index()}) {
    ASSERT_NE(keys, nullptr);
    // Parentheses make four empty strings here: an index without keys still has four free slots,
    // not zero.
    EXPECT_EQ(strings(keys), Strings(4));
  }
  for (const auto* values : {t.complex_class_rules_values(), t.complex_id_rules_values()}) {
    ASSERT_NE(values, nullptr);
    // One list per key slot, so that a slot number can serve directly as the position of its list.
    ASSERT_EQ(values->size(), 4u);
    for (const auto* list : *values) {
      // Free slots carry a list with an empty data vector instead of a null one, so code that
      // follows a slot can read data() without a check.
      ASSERT_NE(list->data(), nullptr);
      EXPECT_EQ(list->data()->size(), 0u);
    }
  }
  for (const StringVector* v :
       {t.misc_generic_selectors(), t.hostname_hide_values(), t.hostname_inject_script_values()}) {
    // The vectors must be written even when empty; size() below would otherwise go through a null
    // pointer.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->size(), 0u);
  }
  for (const auto* v : {t.hostname_hide_index(), t.hostname_inject_script_index(), t.hostname_index()}) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->size(), 0u);
  }
  ASSERT_NE(t.hostname_values(), nullptr);
  EXPECT_EQ(t.hostname_values()->size(), 0u);
}

TEST(CosmeticFilterCacheBuilder, HostnameRulesGoToTheirTableUnderEveryHash) {
  const std::uint64_t ex = seahash("example.com");
  const std::uint64_t shop = seahash("shop.example.com");
  {
    // One Hide entry, nothing generic, no HostnameRules.
    auto image = cosmetic_image({"example.com##.ad"});
    const auto& t = *image->root().cosmetic_filters();
    EXPECT_EQ(ulongs(t.hostname_hide_index()), Ulongs{ex});
    EXPECT_EQ(strings(t.hostname_hide_values()), Strings{".ad"});
    EXPECT_EQ(t.hostname_index()->size(), 0u);
    EXPECT_EQ(t.misc_generic_selectors()->size(), 0u);
    EXPECT_EQ(keys_of(t.simple_class_rules()), Strings{});
  }
  {
    // Hide under the host, Unhide under the excluded subdomain, the text written once per side.
    auto image = cosmetic_image({"example.com,~shop.example.com##.ad"});
    const auto& t = *image->root().cosmetic_filters();
    EXPECT_EQ(ulongs(t.hostname_hide_index()), Ulongs{ex});
    EXPECT_EQ(ulongs(t.hostname_index()), Ulongs{shop});
    const auto* shop_rules = rules_of(t, "shop.example.com");
    ASSERT_NE(shop_rules, nullptr);
    EXPECT_EQ(strings(shop_rules->unhide()), Strings{".ad"});
    // Only the non-empty list is present.
    EXPECT_EQ(shop_rules->uninject_script(), nullptr);
    EXPECT_EQ(shop_rules->procedural(), nullptr);
    EXPECT_EQ(shop_rules->unhide_procedural(), nullptr);
    // Get returns a pointer into the image, so this compares addresses, not characters: the hide
    // side and the unhide side hold separate copies of ".ad".
    EXPECT_NE(t.hostname_hide_values()->Get(0), shop_rules->unhide()->Get(0));
  }
  {
    // Hostname and entity of one rule share one written text.
    auto image = cosmetic_image({"example.com,example.*##.ad"});
    const auto& t = *image->root().cosmetic_filters();
    // The entity "example.*" is filed under the hash of "example", without the ".*".
    Ulongs expected{ex, seahash("example")};
    // The index is written in ascending order of hash, and which of the two hashes is smaller
    // cannot be seen from the names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ulongs(t.hostname_hide_index()), expected);
    EXPECT_EQ(strings(t.hostname_hide_values()), (Strings{".ad", ".ad"}));
    // The same address twice: two entries, one for each hash, refer to a single string.
    EXPECT_EQ(t.hostname_hide_values()->Get(0), t.hostname_hide_values()->Get(1));
  }
}

TEST(CosmeticFilterCacheBuilder, KindsOfHostnameRules) {
  // The rows fill these fields by position, and trailing fields left out stay empty, so a row
  // stops at the last list it expects. Reordering the fields would change what the rows mean.
  struct Case {
    std::string_view line;
    Strings hide = {};
    Strings scripts = {};
    Strings unhide = {};
    Strings uninject = {};
    Strings procedural = {};
    Strings unhide_procedural = {};
  };
  const Case cases[] = {
      {"example.com#@#.ad", {}, {}, {".ad"}},
      // The stored scriptlet entry is the call text plus the permission digits "00".
      {"example.com##+js(demo, ads, 1)", {}, {"demo, ads, 100"}},
      {"example.com#@#+js(demo)", {}, {}, {}, {"demo"}},
      {"example.com#@#+js()", {}, {}, {}, {""}},
      {"example.com##.ad:style(color: red)",
       {},
       {},
       {},
       {},
       {R"({"selector":[{"type":"css-selector","arg":".ad"}],"action":{"type":"style","arg":"color: red"}})"}},
      {"example.com#@#.ad:remove()",
       {},
       {},
       {},
       {},
       {},
       {R"({"selector":[{"type":"css-selector","arg":".ad"}],"action":{"type":"remove"}})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto image = cosmetic_image({c.line});
    const auto& t = *image->root().cosmetic_filters();
    EXPECT_EQ(strings(t.hostname_hide_values()), c.hide);
    EXPECT_EQ(strings(t.hostname_inject_script_values()), c.scripts);
    const auto* rules = rules_of(t, "example.com");
    const bool has_lists =
        !(c.unhide.empty() && c.uninject.empty() && c.procedural.empty() && c.unhide_procedural.empty());
    // A HostnameRules entry must exist exactly when one of its four lists is expected. Rows with
    // just a hide selector or a script to inject expect none.
    ASSERT_EQ(rules != nullptr, has_lists);
    if (!rules) continue;
    // The lists this row leaves empty are null in the image; strings() turns them into {}, which
    // matches the defaults of Case.
    EXPECT_EQ(strings(rules->unhide()), c.unhide);
    EXPECT_EQ(strings(rules->uninject_script()), c.uninject);
    EXPECT_EQ(strings(rules->procedural()), c.procedural);
    EXPECT_EQ(strings(rules->unhide_procedural()), c.unhide_procedural);
  }
  // Exclusions of scriptlet and action rules take the negated kind.
  auto image = cosmetic_image({"a.com,~b.a.com##+js(x)", "a.com,~b.a.com##p:remove()"});
  const auto* rules = rules_of(*image->root().cosmetic_filters(), "b.a.com");
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(strings(rules->uninject_script()), Strings{"x"});
  // The count is enough here, as the JSON text of a negated remove() rule is compared in the table
  // above.
  EXPECT_EQ(strings(rules->unhide_procedural()).size(), 1u);
}

TEST(CosmeticFilterCacheBuilder, EqualHashesKeepFilingOrderAfterTheSort) {
  // The three a.com rules are filed second, fourth and sixth, with other hosts between them. A
  // sort that did not keep equal hashes in order could return .z before .x.
  auto image = cosmetic_image({"b.com##.1", "a.com##.x", "c.com##.2", "a.com##.y", "b.com##.3", "a.com##.z"});
  const auto& t = *image->root().cosmetic_filters();
  const Ulongs index = ulongs(t.hostname_hide_index());
  EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
  const Strings values = strings(t.hostname_hide_values());
  Strings under_a;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i] == seahash("a.com")) under_a.push_back(values[i]);
  }
  EXPECT_EQ(under_a, (Strings{".x", ".y", ".z"}));
}

TEST(CosmeticFilterCacheBuilder, GenericRulesByClassIdOrMisc) {
  auto image = cosmetic_image({
      "##.ad",
      "##.ad",
      "##.ad > div",
      "##.ad > div",
      "###top",
      "###\\31 23",
      "##div.ad",
      "##a[href*=ads]",
      "##div.ad",
      "###",
      "##.:not(x)",
      "##ä",
      "##a",
      "##div",
      "##.ad-x .y",
      // Only excluded locations: the hiding part also goes in as generic.
      "~example.com##.pure",
      "~example.com##span.pure",
  });
  const auto& t = *image->root().cosmetic_filters();
  // "##.ad" was given twice but its key is held once. "pure" comes from the rule that has nothing
  // but an exclusion.
  EXPECT_EQ(keys_of(t.simple_class_rules()), (Strings{"ad", "pure"}));
  EXPECT_EQ(keys_of(t.simple_id_rules()), Strings{"top"});
  // The hyphen belongs to the key, so ".ad-x .y" gets its own entry and is not filed under "ad".
  EXPECT_EQ(keys_of(t.complex_class_rules_index()), (Strings{"ad", "ad-x"}));
  // Unlike the simple keys, the selectors in a complex list are not reduced to one: the rule given
  // twice is stored twice.
  EXPECT_EQ(complex_values(t.complex_class_rules_index(), t.complex_class_rules_values(), "ad"),
            (Strings{".ad > div", ".ad > div"}));
  EXPECT_EQ(complex_values(t.complex_class_rules_index(), t.complex_class_rules_values(), "ad-x"),
            Strings{".ad-x .y"});
  // The escaped id differs from its key, so it is a complex rule under the resolved name.
  EXPECT_EQ(keys_of(t.complex_id_rules_index()), Strings{"123"});
  EXPECT_EQ(complex_values(t.complex_id_rules_index(), t.complex_id_rules_values(), "123"),
            Strings{"#\\31 23"});
  // Ascending by bytes, once each; keyless '#'/'.' selectors are dropped.
  EXPECT_EQ(strings(t.misc_generic_selectors()),
            (Strings{"a", "a[href*=ads]", "div", "div.ad", "span.pure", "ä"}));
  // The exclusion becomes an exception under the excluded host.
  const auto* rules = rules_of(t, "example.com");
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(strings(rules->unhide()), (Strings{".pure", "span.pure"}));
}

TEST(CosmeticFilterCacheBuilder, FlaggedGenericRecordsAreNotGlobalSelectors) {
  // Locations of empty parts and regex locations give records without hashes or with only exclusions;
  // none of them may turn into a selector hidden on every page.
  auto image = cosmetic_image({",#@#div.ad", ",##+js(x)", ",##body:style(color: red)", ",##p:remove()",
                               "/ads/,~example.com##div.regex", ",#@#.cls"});
  const auto& t = *image->root().cosmetic_filters();
  // "div.regex" must be missing here although it has an excluded host like "span.pure" in the test
  // above: the regex location keeps it from becoming generic.
  EXPECT_EQ(strings(t.misc_generic_selectors()), Strings{});
  EXPECT_EQ(keys_of(t.simple_class_rules()), Strings{});
  EXPECT_EQ(t.hostname_hide_index()->size(), 0u);
  EXPECT_EQ(t.hostname_inject_script_index()->size(), 0u);
  // The exclusion itself is kept: it can only ever unhide.
  const auto* rules = rules_of(t, "example.com");
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(strings(rules->unhide()), Strings{"div.regex"});
}

TEST(CosmeticFilterCacheBuilder, WrittenClassIndexMatchesTheInMemoryLayout) {
  // The key slots reach the image as they lie: build the same set in memory and compare slot for slot.
  HashIndexSet expected;
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) {
    // Keys go in here in the same order as the rule lines, because the slot a key gets can depend
    // on which keys were there before it.
    expected.insert("c" + std::to_string(i));
    lines.push_back("##.c" + std::to_string(i));
  }
  std::vector<CosmeticFilter> rules;
  for (const auto& l : lines) rules.push_back(*CosmeticFilter::parse(l, false, 0));
  auto image = cosmetic_image(std::move(rules));
  // Compared without keys_of, so the position of every key and of every free slot has to agree.
  EXPECT_EQ(strings(image->root().cosmetic_filters()->simple_class_rules()), expected.keys());
  // Twenty keys in 64 slots leave 44 free. This is well beyond the four slots of an empty index,
  // so the comparison also covers a set that has grown.
  EXPECT_EQ(expected.capacity(), 64u);
}

}  // namespace
}  // namespace adblock
