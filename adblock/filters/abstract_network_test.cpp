/*
 * Feeds written lines to the option reader and compares the parts it cuts out.
 * RawNetworkRule::read is tested first for exception mark, anchors, pattern and option count, then
 * for what single options become. collect_domain_entries and is_removeparam_name are called
 * directly, so their edge cases need no rule line around them. An ASSERT failure ends its whole
 * test, while an EXPECT failure lets the next row run.
 */
#include "adblock/filters/abstract_network.hpp"

#include <gtest/gtest.h>

namespace adblock {
namespace {

TEST(RawNetworkRuleRead, CutsTheLine) {
  struct Case {
    std::string_view line;
    std::string_view pattern;
    LeftAnchor start_anchor;
    bool end_anchor;
    bool exception;
    std::optional<std::size_t> option_count;  // nothing: no option list
  };
  // The start anchor is taken before the end anchor: "|||" loses "||" first and the '|' left over
  // is the end anchor, while "||" has nothing left for one.
  const Case cases[] = {
      {"||ads.example.com^", "ads.example.com^", LeftAnchor::host, false, false, std::nullopt},
      {"|https://ads.|", "https://ads.", LeftAnchor::start, true, false, std::nullopt},
      {"@@||example.com^$script,image", "example.com^", LeftAnchor::host, false, true, 2},
      {"@@|x", "x", LeftAnchor::start, false, true, std::nullopt},
      {"/ads/$", "/ads/", LeftAnchor::none, false, false, std::nullopt},  // refused below
      {"$script", "", LeftAnchor::none, false, false, 1},
      {"@@", "", LeftAnchor::none, false, true, std::nullopt},
      {"@", "@", LeftAnchor::none, false, false, std::nullopt},
      {"|||", "", LeftAnchor::host, true, false, std::nullopt},
      {"||", "", LeftAnchor::host, false, false, std::nullopt},
      // Only the last '$' splits.
      {"/a$b/$script", "/a$b/", LeftAnchor::none, false, false, 1},
      {"a|b", "a|b", LeftAnchor::none, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto rule = RawNetworkRule::read(c.line);
    // A refused line yields only an error, so this row's other columns are never compared.
    if (c.line == "/ads/$") {
      ASSERT_FALSE(rule);
      EXPECT_EQ(rule.error(), OptionError::UnknownOption);
      continue;
    }
    ASSERT_TRUE(rule) << c.line;
    EXPECT_EQ(rule->pattern, c.pattern) << c.line;
    EXPECT_EQ(rule->start_anchor, c.start_anchor) << c.line;
    EXPECT_EQ(rule->end_anchor, c.end_anchor) << c.line;
    EXPECT_EQ(rule->exception, c.exception) << c.line;
    EXPECT_EQ(rule->options.has_value(), c.option_count.has_value()) << c.line;
    // The check above records a mismatch and goes on, so both sides are tested before either is
    // dereferenced.
    if (rule->options && c.option_count) {
      EXPECT_EQ(rule->options->size(), *c.option_count) << c.line;
    }
  }
}

TEST(RawNetworkRuleRead, ReadsOptions) {
  auto rule = RawNetworkRule::read("x$~~third-party,domain=a.com|~b.com|/re/,csp=,tag=,redirect=a=b,ghide");
  ASSERT_TRUE(rule);
  const std::vector<RuleOption>& o = *rule->options;
  ASSERT_EQ(o.size(), 6u);
  EXPECT_EQ(o[0].kind, RuleOptionKind::third_party);
  EXPECT_FALSE(o[0].enabled);  // every leading '~' goes, still negated
  EXPECT_EQ(o[1].kind, RuleOptionKind::domains);
  const std::vector<DomainEntry> domains = {{true, "a.com"}, {false, "b.com"}};
  EXPECT_EQ(o[1].domains, domains);
  EXPECT_EQ(o[2].kind, RuleOptionKind::csp);
  EXPECT_FALSE(o[2].value);
  // An empty tag keeps a present but empty value, unlike the empty csp before it.
  EXPECT_EQ(o[3].value, "");
  EXPECT_EQ(o[4].value, "a=b");  // further '=' stay in the value
  EXPECT_EQ(o[5].kind, RuleOptionKind::generichide);
  // A value given to an option without one is ignored.
  auto image = RawNetworkRule::read("x$image=whatever");
  ASSERT_TRUE(image);
  EXPECT_EQ((*image->options)[0].kind, RuleOptionKind::image);
}

TEST(CollectDomainEntries, Cases) {
  struct Case {
    std::string_view value;
    std::vector<DomainEntry> entries;
  };
  // '~' comes off before the slash test, so "~/x/" is skipped like "/x/". A lone "/" serves as
  // both first and last slash. An empty part between two '|' still gives an entry.
  const Case cases[] = {
      {"a.com", {{true, "a.com"}}},
      {"~a.com", {{false, "a.com"}}},
      {"~", {{false, ""}}},
      {"", {{true, ""}}},
      {"a.com||B.com", {{true, "a.com"}, {true, ""}, {true, "B.com"}}},
      {"/a\\.com/", {}},
      {"/", {}},
      {"~/x/|c.com", {{true, "c.com"}}},
      {" a.com ", {{true, " a.com "}}},  // kept as written
  };
  for (const Case& c : cases) EXPECT_EQ(collect_domain_entries(c.value), c.entries) << c.value;
}

TEST(RemoveparamName, Charset) {
  for (std::string_view ok : {"utm_source", "a-b", "X9", "_"}) EXPECT_TRUE(is_removeparam_name(ok)) << ok;
  // "a\n" makes sure the match covers the whole text and does not stop before a final newline.
  for (std::string_view bad : {"", "a.b", "a/b", "a=b", "a b", "å", "a\n"}) {
    EXPECT_FALSE(is_removeparam_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace adblock
