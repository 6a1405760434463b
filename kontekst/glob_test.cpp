/*
 * Compiles label patterns and runs them against sample texts, and checks that compile turns down
 * an empty pattern and the wildcards it does not support.
 */
#include "kontekst/glob.hpp"

#include <gtest/gtest.h>

namespace kontekst {
namespace {

TEST(GlobPattern, MatchesWholeTextCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Traced for "ab*ba" on "aba": taking the anchored "ab" off the front leaves "a", which cannot
  // end with "ba", so the shared "b" is not counted twice.
  const Case cases[] = {
      {"*-chrome", "main-chrome", true},
      {"*-chrome", "-chrome", true},  // the star matches the empty run
      {"*-chrome", "main-Chrome", false},
      {"*-chrome", "main-chrome-2", false},  // the whole text, not a prefix
      {"*-arkiv-*", "main-2-arkiv-15", true},
      {"*-arkiv-*", "x-arkiv-", true},
      {"*-arkiv-*", "-arkiv", false},
      {"*-arkiv-*", "a/b.c-arkiv-d/e", true},  // the star runs across "/" and "."
      {"bm-popup", "bm-popup", true},
      {"bm-popup", "bm-popupx", false},
      {"bm-popup", "xbm-popup", false},
      {"ab*ba", "aba", false},  // the ends may not overlap
      {"ab*ba", "abba", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "acb", false},
      {"*", "", true},
      {"*", "anything at all", true},
  };
  for (const Case& c : cases) {
    auto g = GlobPattern::compile(c.pattern);
    // Stops the test at a pattern that does not compile, since g-> below needs a value.
    ASSERT_TRUE(g.has_value()) << c.pattern;
    EXPECT_EQ(g->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(GlobPattern, RefusesWildcardsItDoesNotImplement) {
  for (const char* bad : {"", "fane-?", "[ab]-chrome", "{a,b}", "x\\*"}) {
    EXPECT_FALSE(GlobPattern::compile(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kontekst
