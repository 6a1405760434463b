#include "adblock/regex_manager.hpp"

#include <gtest/gtest.h>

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
