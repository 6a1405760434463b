/*
 * Tests how parsed rules are sorted into the eight network lists and how the identity that
 * badfilter cancelling relies on is computed. Most tests parse filter lines with parsed_all, pass
 * the rules to build_network_lists and compare the rule texts that texts_by_list reads back from
 * each list. Others check the optimise flags, compare option_hash and badfilter_hash values
 * directly, or run a request through an engine built from the rules. Each test builds its own
 * rules and lists, so they share no state and can run in any order.
 */
#include "adblock/filters/fb_network_builder.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "adblock/network_testkit.hpp"

namespace adblock {
namespace {

std::vector<NetworkFilter> parsed_all(std::initializer_list<std::string_view> lines) {
  std::vector<NetworkFilter> rules;
  for (std::string_view line : lines) {
    auto rule = NetworkFilter::parse(line, true);
    EXPECT_TRUE(rule.has_value()) << line;
    // The expectation above does not stop the test, so a line that fails to parse is reported and
    // skipped, and the later rules move up by one.
    if (rule) rules.push_back(*std::move(rule));
  }
  return rules;
}

// The rule texts of each list, list by list.
std::vector<std::vector<std::string>> texts_by_list(const NetworkLists& lists) {
  // One entry per list, even an empty one, so the result can be indexed with the list constants.
  std::vector<std::vector<std::string>> texts(NETWORK_LIST_COUNT);
  for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
    // for_each covers `rules` and `more_rules` alike, so the texts do not depend on how a list
    // stores its rules. A rule without text shows up as "?" and fails the comparison.
    lists[i].for_each([&](const NetworkFilter& rule) { texts[i].push_back(rule.rule_text.value_or("?")); });
  }
  return texts;
}

TEST(BuildNetworkLists, EachRuleKindLandsInItsList) {
  struct Case {
    std::string_view line;
    std::vector<std::size_t> lists;  // every list that holds it
  };
  // The combined options pin the precedence: "@@" wins over important, csp wins over "@@", and a
  // blocking redirect wins over a tag, so the rule with both goes to BLOCK_RULES and not
  // TAGGED_RULES.
  const Case cases[] = {
      {"/ad.js", {BLOCK_RULES}},
      {"@@/ad.js", {EXCEPTION_RULES}},
      {"/ad.js$important", {IMPORTANT_RULES}},
      {"@@/ad.js$important", {EXCEPTION_RULES}},
      {"$csp=script-src 'none'", {CSP_RULES}},
      {"@@/ad.js$csp=script-src 'none'", {CSP_RULES}},
      {"@@||example.test^$generichide", {GENERICHIDE_RULES}},
      {"/ad.js$redirect=noop.js", {REDIRECT_RULES, BLOCK_RULES}},
      {"/ad.js$redirect-rule=noop.js", {REDIRECT_RULES}},
      {"/ad.js$redirect-rule=noop.js,important", {IMPORTANT_RULES, REDIRECT_RULES}},
      {"/ad.js$tag=shorts", {TAGGED_RULES}},
      {"/ad.js$tag=shorts,redirect=noop.js", {REDIRECT_RULES, BLOCK_RULES}},
      {"$removeparam=utm_source", {REMOVEPARAM_RULES}},
  };
  for (const Case& c : cases) {
    const NetworkLists lists = build_network_lists(parsed_all({c.line}), true);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
      if (!lists[i].rules.empty()) found.push_back(i);
      // `found` only tells whether a list is empty, so this catches a rule filed twice in one
      // list.
      EXPECT_LE(lists[i].rules.size(), 1u) << c.line;
    }
    std::vector<std::size_t> expected = c.lists;
    // `found` is in ascending index order; sorting lets the table name its lists in any order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.line;
  }
}

TEST(BuildNetworkLists, OptimiseFlagEverywhereButRemoveparam) {
  for (bool optimise : {true, false}) {
    // The vector type is spelled out because a bare {} would fit both overloads and be ambiguous.
    // Even with no rules, each list must carry its flag.
    const NetworkLists lists = build_network_lists(std::vector<NetworkFilter>{}, optimise);
    for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
      EXPECT_TRUE(lists[i].rules.empty());
      EXPECT_EQ(lists[i].optimise, i == REMOVEPARAM_RULES ? false : optimise) << "list " << i;
    }
  }
}

TEST(BuildNetworkLists, BadfilterCancelsExactlyTheSameRuleEverywhere) {
  const NetworkLists lists =
      build_network_lists(parsed_all({"||ads.test^", "/ad.js$script", "||ads.test^", "||ads.test^$badfilter",
                                      "/ad.js$badfilter,image"}),
                          true);
  const auto texts = texts_by_list(lists);
  // Both copies of "||ads.test^" are gone, and the badfilter rules themselves; a badfilter rule whose types
  // differ cancels nothing.
  EXPECT_EQ(texts[BLOCK_RULES], (std::vector<std::string>{"/ad.js$script"}));
  // A badfilter rule that was filed instead of dropped would turn up in one of these lists.
  for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
    if (i != BLOCK_RULES) {
      EXPECT_TRUE(texts[i].empty()) << "list " << i;
    }
  }
}

// Texts beyond ASCII and hosts with paths are cancelled as well (the identity counts characters, not bytes),
// and only the rule with the very same texts.
TEST(BuildNetworkLists, BadfilterCancelsRulesWithTextsBeyondAscii) {
  // The escapes spell UTF-8 letters of two bytes each. A hex escape runs on through any hex digit
  // after it, so keep a character such as "/" or "*" behind it. The two plain "a" spellings are
  // near matches that must survive.
  const NetworkLists lists =
      build_network_lists(parsed_all({"/reklame-\xc3\xa6\xc3\xb8/", "/reklame-\xc3\xa6\xc3\xb8/$badfilter",
                                      "/reklame-ae/", "||annonse.test/\xc3\xa5*.js",
                                      "||annonse.test/\xc3\xa5*.js$badfilter", "||annonse.test/a*.js"}),
                          false);
  EXPECT_EQ(texts_by_list(lists)[BLOCK_RULES],
            (std::vector<std::string>{"/reklame-ae/", "||annonse.test/a*.js"}));
}

// Rules handed over in pieces (as the parser leaves them) land in the same lists in the same order as the
// same rules in one piece, a badfilter rule cancelling rules in earlier and later pieces alike; the
// blocking list keeps each piece's rules where they are.
TEST(BuildNetworkLists, RulesInPiecesGiveTheListsOfOnePiece) {
  const std::initializer_list<std::string_view> lines = {"||ads.test^",
                                                         "/ad.js$script",
                                                         "@@/ad.js$domain=a.test",
                                                         "/x.js$redirect=noop.js",
                                                         "||ads.test^",
                                                         "||ads.test^$badfilter",
                                                         "/track$important",
                                                         "/y.js$redirect-rule=noop.js",
                                                         "/banner/*/img",
                                                         "$removeparam=utm_a",
                                                         "||ads.test^",
                                                         "/z.js$tag=t",
                                                         "/ad.js$badfilter",
                                                         "/last.js"};
  const NetworkLists whole = build_network_lists(parsed_all(lines), true);
  // Cut after the given numbers of rules (pieces may be empty).
  const std::vector<std::vector<std::size_t>> cuts = {{},        {0},  {1},  {5, 6},
                                                      {2, 2, 9}, {13}, {14}, {3, 7, 11}};
  // {} leaves one piece, {0} and {14} put an empty piece first or last, {5, 6} isolates the
  // "||ads.test^" badfilter rule, and {2, 2, 9} gives pieces of 2, 0, 7 and 5 rules.
  for (const std::vector<std::size_t>& cut : cuts) {
    std::vector<NetworkFilter> all = parsed_all(lines);
    std::vector<std::vector<NetworkFilter>> pieces;
    std::size_t from = 0;
    for (std::size_t to : cut) {
      // Cut positions must not decrease or exceed the 14 rules, or the iterator range would be
      // invalid.
      pieces.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from),
                          all.begin() + static_cast<std::ptrdiff_t>(to));
      from = to;
    }
    pieces.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    const NetworkLists lists = build_network_lists(std::move(pieces), true);
    EXPECT_EQ(texts_by_list(lists), texts_by_list(whole)) << "cut into " << cut.size() + 1 << " pieces";
    for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
      EXPECT_EQ(lists[i].size(), whole[i].size()) << "list " << i;
      EXPECT_EQ(lists[i].optimise, whole[i].optimise) << "list " << i;
    }
  }
}

TEST(OptionHash, CoversTheIdentityButNotTagTextOrId) {
  const auto hash_of = [](std::string_view line) {
    auto rule = NetworkFilter::parse(line, true);
    EXPECT_TRUE(rule.has_value()) << line;
    return option_hash(*rule);
  };
  EXPECT_EQ(hash_of("/ad.js$tag=a"), hash_of("/ad.js$tag=b"));
  EXPECT_EQ(hash_of("/ad.js$script,image"), hash_of("/ad.js$image,script"));  // same mask, other line
  // Each of these pairs differs in one hashed part: pattern, include domain, hostname, then option
  // value.
  EXPECT_NE(hash_of("/ad.js"), hash_of("/ad.jss"));
  EXPECT_NE(hash_of("/ad.js$domain=a.test"), hash_of("/ad.js$domain=b.test"));
  EXPECT_NE(hash_of("||a.test^"), hash_of("||b.test^"));
  EXPECT_NE(hash_of("/x$redirect=a.js"), hash_of("/x$redirect=b.js"));
  // The hash of a mask alone: (mask ^ 0x2b920) with no further step.
  NetworkFilter bare;
  bare.mask = 0x31800;
  // Here 0x31800 ^ 0x2b920 is 0x1a120. Pinning the exact value catches a change to the hash
  // arithmetic that the comparisons above could miss.
  EXPECT_EQ(option_hash(bare), 0x31800u ^ 0x2b920u);
  bare.mask |= mask::BADFILTER;
  // With BADFILTER now set, the result must equal the hash taken before it was set, which is how a
  // badfilter rule finds its target.
  EXPECT_EQ(badfilter_hash(bare), 0x31800u ^ 0x2b920u);
}

TEST(BuildNetworkLists, BadfilteredRuleNoLongerBlocks) {
  // Checks the cancelling through to a request: the URL is on the host that the first rule names,
  // yet nothing may match.
  const Engine engine = testing::engine_of({"||ads.test^", "||ads.test^$badfilter"});
  EXPECT_FALSE(engine.check_request(testing::request_of("https://ads.test/a.js", "", "script")).matched);
}

}  // namespace
}  // namespace adblock
