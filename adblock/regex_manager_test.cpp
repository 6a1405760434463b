#include "adblock/regex_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "adblock/filters/network.hpp"

namespace adblock {
namespace {

using namespace std::chrono_literals;

TEST(PatternToRegexText, ReplacementsInOrder) {
  struct Case {
    std::string_view pattern;
    bool end_anchor;
    bool start_anchor;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a.b+c?", false, false, R"(a\.b\+c\?)"},
      {"(x)[y]{z}|$", false, false, R"(\(x\)\[y\]\{z\}\|\$)"},
      {"/ads/*/img", false, false, "/ads/.*/img"},
      {"/ad^x", false, false, R"(/ad(?:[^\w\d\._%-])x)"},
      {"/ad^", false, false, R"(/ad(?:[^\w\d\._%-]|$))"},
      // "^^" at the end: the first pair becomes a separator and a literal '^', which is then the final '^'.
      {"a^^", false, false, R"(a(?:[^\w\d\._%-])(?:[^\w\d\._%-]|$))"},
      {"ad*", true, true, "^ad.*$"},
      {R"(a\d)", false, false, R"(a\d)"},  // backslashes stay as written
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_to_regex_text(c.pattern, c.end_anchor, c.start_anchor), c.expected) << c.pattern;
  }
}

TEST(PatternToRegexText, WholeRegexStripsSlashesAndUnescapes) {
  EXPECT_EQ(whole_regex_text(R"(/^https?:\/\/x\.test\:8080/)"), R"(^https?://x\.test:8080)");
  EXPECT_EQ(whole_regex_text("//"), "");
}

TEST(PatternToRegex, KindsFromPatternCount) {
  const std::vector<std::string_view> none;
  EXPECT_EQ(pattern_to_regex(none, false, false, false).kind(), CompiledRegex::Kind::MatchesAll);
  const std::vector<std::string_view> with_empty = {"a*b", ""};
  EXPECT_EQ(pattern_to_regex(with_empty, false, false, false).kind(), CompiledRegex::Kind::MatchesAll);
  const std::vector<std::string_view> one = {"a*b"};
  const CompiledRegex single = pattern_to_regex(one, false, false, false);
  EXPECT_EQ(single.kind(), CompiledRegex::Kind::Expression);
  EXPECT_TRUE(single.is_match("xxaYYbxx"));
  EXPECT_FALSE(single.is_match("xxbYYaxx"));
  const std::vector<std::string_view> two = {"/one/*.js", "/two^"};
  const CompiledRegex set = pattern_to_regex(two, false, false, false);
  EXPECT_EQ(set.kind(), CompiledRegex::Kind::ExpressionSet);
  EXPECT_TRUE(set.is_match("https://x/one/a.js"));
  EXPECT_TRUE(set.is_match("https://x/two?"));
  EXPECT_FALSE(set.is_match("https://x/three"));
  // One member RE2 refuses voids the whole set.
  const std::vector<std::string_view> bad = {"/ok/", "/(?=x)/"};
  EXPECT_EQ(pattern_to_regex(bad, false, false, true).kind(), CompiledRegex::Kind::Invalid);
}

// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  RegexManager::Clock function() {
    return [this] { return now; };
  }
};

std::function<std::vector<std::string_view>()> patterns_of(std::vector<std::string_view> texts, int* calls) {
  return [texts, calls] {
    ++*calls;
    return texts;
  };
}

TEST(RegexManager, CompilesOnceAndAnswersFromCache) {
  FakeClock clock;
  RegexManager manager(clock.function());
  int calls = 0;
  const auto patterns = patterns_of({"/banner*.gif"}, &calls);
  manager.tick();
  EXPECT_TRUE(manager.is_match(mask::HAS_WILDCARD, 7, "https://x/banner12.gif", patterns));
  EXPECT_FALSE(manager.is_match(mask::HAS_WILDCARD, 7, "https://x/other.gif", patterns));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(manager.compiled_count(), 1u);
  EXPECT_EQ(manager.entry(7)->use_count, 2u);
}

TEST(RegexManager, InvalidRegexNeverMatchesAndIsNotRecompiledPerUse) {
  FakeClock clock;
  RegexManager manager(clock.function());
  int calls = 0;
  const auto patterns = patterns_of({"/ad(?!s)/"}, &calls);
  for (int i = 0; i < 3; ++i) {
    manager.tick();
    EXPECT_FALSE(manager.is_match(mask::WHOLE_REGEX, 1, "https://x/adx", patterns));
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(manager.entry(1)->regex->kind(), CompiledRegex::Kind::Invalid);
}

TEST(RegexManager, CleanupDropsRegexesUnusedForThreeMinutes) {
  FakeClock clock;
  RegexManager manager(clock.function());
  int old_calls = 0;
  int fresh_calls = 0;
  const auto old_rule = patterns_of({"/old*"}, &old_calls);
  const auto fresh_rule = patterns_of({"/fresh*"}, &fresh_calls);
  manager.tick();
  manager.is_match(mask::HAS_WILDCARD, 1, "https://x/old1", old_rule);
  // 150 s later: a cleanup runs (over 30 s since the last one) but nothing is 180 s old yet.
  clock.now += 150s;
  manager.tick();
  manager.is_match(mask::HAS_WILDCARD, 2, "https://x/fresh1", fresh_rule);
  EXPECT_TRUE(manager.entry(1)->regex.has_value());
  // 190 s after the first use, 40 s after the last cleanup: the old rule's regex is dropped, the fresh one
  // kept.
  clock.now += 40s;
  manager.tick();
  EXPECT_FALSE(manager.entry(1)->regex.has_value());
  EXPECT_TRUE(manager.entry(2)->regex.has_value());
  // The entry stays and is compiled again at its next use.
  EXPECT_TRUE(manager.is_match(mask::HAS_WILDCARD, 1, "https://x/old2", old_rule));
  EXPECT_EQ(old_calls, 2);
  EXPECT_EQ(fresh_calls, 1);
  EXPECT_EQ(manager.compiled_count(), 3u);
}

TEST(RegexManager, CleanupRunsAtMostEveryThirtySeconds) {
  FakeClock clock;
  RegexManager manager(clock.function());
  int calls = 0;
  const auto rule = patterns_of({"/a*"}, &calls);
  clock.now += 20s;
  manager.tick();
  manager.is_match(mask::HAS_WILDCARD, 1, "https://x/a", rule);
  clock.now += 181s;
  // Cleanup due (201 s since creation): dropped.
  manager.tick();
  EXPECT_FALSE(manager.entry(1)->regex.has_value());
  manager.is_match(mask::HAS_WILDCARD, 1, "https://x/a", rule);
  // 200 s without use but only 10 s after the last cleanup: kept.
  clock.now += 10s;
  manager.tick();
  EXPECT_TRUE(manager.entry(1)->regex.has_value());
}

}  // namespace
}  // namespace adblock

namespace adblock {
namespace {

TEST(NecessaryLiterals, WhatEveryMatchHolds) {
  struct Case {
    std::string_view pattern;
    std::vector<std::string> expected;  // in any order; empty: no screen
  };
  const Case cases[] = {
      {R"(^https?://s3\.*\.amazonaws\.com/[a-f0-9]{45,}/)", {"amazonaws.com/", "://s3", "http"}},
      {R"(^https://cdn\.example\.net/npm/[a-z]{4,22}@latest/)", {"https://cdn.example.net/npm/", "@latest/"}},
      {R"((https?://)104\.154\..{100,})", {"104.154.", "://", "http"}},
      // Upper-case literals are found lowered, as the URL is lowered.
      {"ABC[0-9]+", {"abc"}},
      // No literal every match needs.
      {"a|b", {}},
      {R"(^https?://.*\.(club|bid)/)", {"://", "http"}},
      {"[a-z]{30,}", {}},
      // Left unscreened: what the lowered URL may spell differently from RE2's own case folding.
      {"(?i)kelvin", {}},
      {R"(\x{212A}elvin)", {}},
      {"caf\xc3\xa9/menu", {}},
      // A pattern RE2 refuses.
      {"(unclosed", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = necessary_literals(std::string(c.pattern));
    std::vector<std::string> want = c.expected;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.pattern;
  }
}

// The literal screen only answers sooner: over a table of texts, a screened regex gives the answers of the
// same regex unscreened, with and without the texts' pairs.
TEST(CompiledRegexScreen, SameAnswersAsUnscreened) {
  const std::vector<std::vector<std::string>> pattern_sets = {
      {R"(^https?://s3\.*\.amazonaws\.com/[a-f0-9]{8,}/)"},
      {R"((https?://)\w{10,}\.me/\w{5,}\.)", R"(/[0-9a-f]{8}/invoke\.js)"},
      {R"((https?://)104\.154\..{10,})", R"((https?://)130\.211\..{10,})"},
      {R"(^https://cdn\.example\.net/npm/[-a-z_]{4,22}@latest/dist/script\.min\.js$)"},
  };
  const std::string_view texts[] = {
      "https://s3.amazonaws.com/0123456789abcdef/",
      "https://s3...amazonaws.com/0123456789abcdef/",
      "https://s3.amazonaws.com/xyz/",
      "http://abcdefghijklmnop.me/abcdef.js",
      "https://x.test/0123abcd/invoke.js",
      "https://x.test/0123abcd/invoke_js",
      "http://104.154.1.2/aaaaaaaaaaaa",
      "http://130.211.1.2/aaaaaaaaaaaa",
      "http://130.211.1.2/",
      "https://cdn.example.net/npm/some-lib@latest/dist/script.min.js",
      "https://cdn.example.net/npm/some-lib@1.0/dist/script.min.js",
      "",
  };
  for (const auto& patterns : pattern_sets) {
    CompiledRegex plain = patterns.size() == 1 ? CompiledRegex::expression(patterns[0])
                                               : CompiledRegex::expression_set(patterns);
    CompiledRegex screened = plain;
    screened.require_literals(patterns);
    bool matched_some = false;
    for (std::string_view text : texts) {
      const UrlPairSet pairs(text);
      const bool expected = plain.is_match(text);
      matched_some = matched_some || expected;
      EXPECT_EQ(screened.is_match(text), expected) << patterns[0] << " on " << text;
      EXPECT_EQ(screened.is_match(text, &pairs), expected) << patterns[0] << " on " << text;
    }
    EXPECT_TRUE(matched_some) << patterns[0];  // the table reaches both answers for every set
  }
}

// A whole-regex rule without match-case compiled by the manager is screened; its answers are the regex's.
TEST(RegexManagerScreen, WholeRegexRuleAnswersAsItsRegex) {
  RegexManager manager;
  const std::uint32_t whole = mask::WHOLE_REGEX;
  const auto patterns = [] {
    return std::vector<std::string_view>{R"(/^https?:\/\/ads\.[a-z]{3,}\.test\//)"};
  };
  EXPECT_TRUE(manager.is_match(whole, 1, "https://ads.example.test/x", patterns));
  EXPECT_FALSE(manager.is_match(whole, 1, "https://cdn.example.test/x", patterns));
  EXPECT_FALSE(manager.is_match(whole, 1, "https://ads.ex.test/x", patterns));
  // Compiled once, on first use, whatever the screen answered.
  EXPECT_EQ(manager.compiled_count(), 1u);
  EXPECT_EQ(manager.entry(1)->use_count, 3u);
}

}  // namespace
}  // namespace adblock
