/*
 * Pins down how rules of one token group are merged: which may join, what the joined rule carries
 * over from its members, and the order of the result. Rules are parsed from filter lines, in some
 * tests altered by hand, then handed to optimize, or straight to group_key and merge_group where
 * one step is checked alone. Both merging calls consume their input, so a test that needs the
 * rules afterwards keeps a copy.
 */
#include "adblock/optimizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adblock {
namespace {

NetworkFilter parsed(std::string_view line) {
  auto rule = NetworkFilter::parse(line, true);
  EXPECT_TRUE(rule.has_value()) << line;
  // A line that fails to parse is recorded as a failure, yet the test goes on with a default rule
  // instead of dereferencing an empty optional.
  return rule ? *std::move(rule) : NetworkFilter{};
}

std::vector<NetworkFilter> parsed_all(std::initializer_list<std::string_view> lines) {
  std::vector<NetworkFilter> rules;
  for (std::string_view line : lines) rules.push_back(parsed(line));
  return rules;
}

TEST(GroupKey, MaskInBinaryAndRegexFlag) {
  NetworkFilter rule;
  rule.mask = 0b1011;
  EXPECT_EQ(group_key(rule), "1011:false");
  rule.mask = mask::WHOLE_REGEX;
  EXPECT_EQ(group_key(rule), "1" + std::string(24, '0') + ":true");
  rule.mask = 0;
  // A zero mask still gives one digit, not an empty text before the colon.
  EXPECT_EQ(group_key(rule), "0:false");
}

TEST(Optimize, EqualMasksMergeIntoAlternatives) {
  const std::vector<NetworkFilter> out = optimize(parsed_all({"/banner1/", "/banner2/"}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].pattern, RulePattern::alternatives({"/banner1/", "/banner2/"}));
  EXPECT_EQ(out[0].id, parsed("/banner1/").id);
  EXPECT_EQ(out[0].rule_text, "/banner1/ <+> /banner2/");
}

TEST(Optimize, EmptyMemberMakesTheMergedPatternEmpty) {
  std::vector<NetworkFilter> in = parsed_all({"/a1/$image", "/a2/$image", "/a3/$image"});
  // The empty member is in the middle, so a merge that looked only at the base would fail here.
  in[1].pattern = RulePattern::empty();  // same mask, no pattern text
  const std::vector<NetworkFilter> out = optimize(std::move(in));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].pattern.kind, RulePattern::Kind::Empty);
}

TEST(Optimize, RulesThatMayNotMergeComeBackUnchanged) {
  struct Case {
    std::vector<std::string_view> lines;
    std::size_t expected_count;
  };
  // After the first pair, the two lines of each pair carry the same options, so grouping by mask
  // alone could join them; is_optimizable has to keep them out.
  const Case cases[] = {
      {{"/ad1/", "/ad2/$third-party"}, 2},  // masks differ
      {{"||a.test/ad", "||b.test/ad"}, 2},  // host-anchored
      {{"/ad1/$domain=a.test", "/ad2/$domain=a.test"}, 2},
      {{"/ad1/$csp=script-src 'none'", "/ad2/$csp=script-src 'none'"}, 2},
      {{"/ad1/$redirect=noop.js", "/ad2/$redirect=noop.js"}, 2},
      {{"/ad1/"}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::vector<NetworkFilter> in;
    for (std::string_view line : c.lines) in.push_back(parsed(line));
    const std::vector<NetworkFilter> original = in;
    const std::vector<NetworkFilter> out = optimize(std::move(in));
    ASSERT_EQ(out.size(), c.expected_count) << (c.lines.empty() ? "" : c.lines.front());
    // An equal count means nothing was merged. Rules are looked up by value because sorting by id
    // may have moved them.
    if (out.size() == original.size()) {
      for (const NetworkFilter& rule : original) {
        EXPECT_NE(std::find(out.begin(), out.end(), rule), out.end()) << *rule.rule_text;
      }
    }
  }
}

TEST(Optimize, OutputAscendsByIdWhateverTheInputOrder) {
  // Four different type options keep the masks apart, so all four rules survive to be ordered.
  std::vector<NetworkFilter> in = parsed_all({"/z1/$image", "/z2/$script", "/z3/$font", "/z4/$media"});
  std::reverse(in.begin(), in.end());
  const std::vector<NetworkFilter> out = optimize(std::move(in));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(
      std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
}

TEST(MergeGroup, AlternativesAndSingleKeepAllTextsBaseFirst) {
  NetworkFilter base = parsed("/a/");
  // The base already holds a list, so its two texts and the single one must end up as one flat
  // list of three.
  base.pattern = RulePattern::alternatives({"/a/", "/b/"});
  base.rule_text = "/a/ <+> /b/";
  std::vector<NetworkFilter> group = {base, parsed("/c/")};
  const NetworkFilter merged = merge_group(std::move(group));
  EXPECT_EQ(merged.pattern, RulePattern::alternatives({"/a/", "/b/", "/c/"}));
  EXPECT_EQ(merged.rule_text, "/a/ <+> /b/ <+> /c/");
  // Without a base text the merged rule has none.
  std::vector<NetworkFilter> untexted = parsed_all({"/x/", "/y/"});
  // Only the base loses its text; the second rule's own text must not bring one back.
  untexted[0].rule_text.reset();
  EXPECT_FALSE(merge_group(std::move(untexted)).rule_text.has_value());
}

}  // namespace
}  // namespace adblock
