/*
 * Checks the network rule tests at two levels. The host-boundary test and the byte search are
 * called directly on tables of strings, while whole rule lines are run through an engine built
 * from their text, so parsing, lookup, option tests and pattern tests all have to agree. Expected
 * answers are written out by hand, except for the byte search, which is held to the standard
 * library's result. No state passes from one test to another.
 */
#include "adblock/filters/network_matchers.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "adblock/network_testkit.hpp"

namespace adblock {
namespace {

using network_matchers::host_anchor_matches;
using testing::engine_of;
using testing::request_of;

// Rows differ in where the first occurrence lies, because that decides which boundaries are looked
// at. "example.com" is found in "badexample.com" at 3, which is 14 - 11, so only the byte before
// it counts, and 'd' is not a '.'. In "xads.com.ads.com" the occurrence at 1 fails on the 'x', and
// the good one at 9 is never tried. A rule host that itself begins or ends with '.' brings its own
// boundary on that side.
TEST(HostAnchorMatches, LabelBoundaries) {
  struct Case {
    std::string_view rule_host;
    std::string_view request_host;
    bool open_end;
    bool expected;
  };
  const Case cases[] = {
      {"example.com", "example.com", false, true},
      {"example.com", "ads.example.com", false, true},
      {"example.com", "badexample.com", false, false},
      {"example.com", "example.com.evil.net", false,
       true},  // prefix at a '.'; the suffix test rejects it later
      {"b.example", "a.b.example.com", false, true},
      {"ads.com", "xads.com.ads.com", false, false},  // only the first occurrence counts
      {"ads", "ads-cdn.example", false, false},
      {"ads", "ads-cdn.example", true, true},  // "||ads*": no boundary needed after the host
      {"", "anything", false, true},
      {"longer.example.com", "example.com", false, false},
      {"Example.com", "example.com", false, false},  // bytes, not letters
      {".example.com", "cdn.example.com", false, true},
      {"cdn.", "cdn.example.com", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_anchor_matches(c.rule_host, c.request_host, c.open_end), c.expected)
        << c.rule_host << " vs " << c.request_host;
  }
}

// Which search runs depends on the sizes: the SSE2 blocks need a piece of two bytes or more and at
// least 16 start positions, and everything else goes to the memchr search. "ef01" in the 64-byte
// digit text has 61 starts: blocks at 0, 16 and 32, then a tail from 45 with its three lowest bits
// masked off because 45 to 47 were already covered.
TEST(FindBytes, AgreesWithStringFind) {
  // Texts of every length around the sixteen-at-a-time search and its tail, with matches in the first block,
  // across block ends, in the tail and at the very end.
  const std::string_view texts[] = {
      "",
      "a",
      "https://x.test//a/aa/a/ab",
      "/././..//",
      "aaaa",
      "https://ads.example.com/a.js?x=/",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
      "https://cdn.example.com/static/js/ads/banner.js?ref=https%3A%2F%2Fnews.test&s?x",
      "xxxxxxxxxxxxxxx/a/abxxxxxxxxxxxxxxxxxxx/a/ab",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
  };
  // "//" and ".." are all URL punctuation, so the memchr search falls back to their first byte as
  // its anchor; "/a/ab" anchors on the 'a' at index 1. "f0123456789abcdef0" first occurs at 15,
  // the last start of the first block. The 64-byte piece leaves one start at most in these texts,
  // so it takes the memchr search.
  const std::string_view pieces[] = {
      "",        "a",
      "/",       "//",
      "/a/ab",   "..",
      "ab",      "aaaaa",
      "?x=/",    "https://",
      ".js?",    "s?x",
      "ef01",    "cdef",
      "banner.", "f0123456789abcdef0",
      "aab",     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  for (std::string_view text : texts) {
    for (std::string_view piece : pieces) {
      EXPECT_EQ(network_matchers::find_bytes(text, piece), text.find(piece))
          << "'" << piece << "' in '" << text << "'";
    }
  }
}

// One rule line against requests: does the engine block them?
struct MatchCase {
  std::string_view rule;
  std::string_view url;
  // URL of the page making the request. Empty means no page host: a domain= rule then cannot
  // match, and a domain=~ rule excludes nothing.
  std::string_view source;
  std::string_view type;
  bool blocked;
};

// A fresh engine per row keeps one rule from influencing another's result. The message spells out
// the row, since a failure's line number is the same for all of them.
void expect_cases(std::initializer_list<MatchCase> cases) {
  for (const MatchCase& c : cases) {
    const Engine engine = engine_of({c.rule});
    const NetworkCheckResult result = engine.check_request(request_of(c.url, c.source, c.type));
    EXPECT_EQ(result.matched, c.blocked)
        << c.rule << " / " << c.url << " from '" << c.source << "' as " << c.type;
  }
}

TEST(NetworkMatch, HostAnchoredRules) {
  expect_cases({
      {"||example.com^", "https://example.com/x", "https://news.test/", "script", true},
      {"||example.com^", "https://ads.example.com/x", "https://news.test/", "script", true},
      {"||example.com^", "https://example.com./x", "https://news.test/", "script", true},
      {"||example.com^", "https://example.com.evil.net/x", "https://news.test/", "script", false},
      {"||example.com^", "https://badexample.com/x", "https://news.test/", "script", false},
      {"||example.com/ads", "https://example.com/ads/x", "https://news.test/", "image", true},
      {"||example.com/ads", "https://example.com/x/ads", "https://news.test/", "image", false},
      {"||example.com^", "https://EXAMPLE.com/x", "https://news.test/", "script", false},
      {"||cdn.example^*/pixel.gif", "https://cdn.example/a/b/pixel.gif?x=1", "https://news.test/", "image",
       true},
      {"||cdn.example^*/pixel.gif", "https://cdn.example.org/pixel.gif", "https://news.test/", "image",
       false},
      {"||track*/collect", "https://tracker-eu.example/collect", "https://news.test/", "xhr", true},
  });
}

TEST(NetworkMatch, PlainPatternsAnchorsAndWildcards) {
  expect_cases({
      {"/banner/ad.", "https://site.test/banner/ad.png", "https://site.test/", "image", true},
      {"/banner/ad.", "https://site.test/banner/adx", "https://site.test/", "image", false},
      {"|https://site.test/ad", "https://site.test/ad.js", "", "script", true},
      {"|https://site.test/ad", "https://www.site.test/https://site.test/ad", "", "script", false},
      {"/pixel.gif|", "https://a.test/t/pixel.gif", "", "image", true},
      {"/pixel.gif|", "https://a.test/t/pixel.gif?x", "", "image", false},
      {"/ads/*/banner", "https://a.test/ads/300x250/banner.jpg", "", "image", true},
      {"/ads/*/banner", "https://a.test/ads-banner.jpg", "", "image", false},
      {"/adserver^", "https://a.test/adserver?id=1", "", "script", true},
      {"/adserver^", "https://a.test/adserver", "", "script", true},  // "^" at the end also matches the end
      {"/adserver^", "https://a.test/adservers", "", "script", false},
      {"/Banner/Ad.", "https://site.test/BANNER/AD.png", "", "image", true},  // lower-cased on both sides
      // Substring search with many false starts on '/' and a match at the very end.
      {"/a/ab", "https://x.test//a/aa/a/ab", "", "image", true},
      {"/a/ab", "https://x.test//a/aa/a/a", "", "image", false},
      {"/a", "https://x.test/a", "", "image", true},
      {"/aa", "https://x.test/a", "", "image", false},
  });
}

// Backslashes are doubled for C++ only; the rule itself reads \/ and \d. The lookahead row uses a
// URL that the expression would accept, so its false shows that a pattern which fails to compile
// means no match.
TEST(NetworkMatch, RegexRules) {
  expect_cases({
      {"/^https?:\\/\\/[a-z]{8,}\\.test\\/ad/", "https://abcdefghij.test/ad/1", "", "script", true},
      {"/^https?:\\/\\/[a-z]{8,}\\.test\\/ad/", "https://abc.test/ad/1", "", "script", false},
      {"/banner\\d+\\.gif/", "https://x.test/banner42.gif", "", "image", true},
      // Lookahead is outside what RE2 compiles: the rule never matches.
      {"/ad(?=s)/", "https://x.test/ads", "", "image", false},
  });
}

TEST(NetworkMatch, OptionTests) {
  expect_cases({
      // Request types; a document request needs TYPE_DOCUMENT.
      {"/ad.js$script", "https://x.test/ad.js", "https://x.test/", "script", true},
      {"/ad.js$script", "https://x.test/ad.js", "https://x.test/", "image", false},
      {"/ad.js$~script", "https://x.test/ad.js", "https://x.test/", "image", true},
      {"/ad.js", "https://x.test/ad.js", "", "document", false},
      {"||ads.test^", "https://ads.test/", "", "document", true},
      {"/ad.js", "https://x.test/ad.js", "", "csp_report", false},
      // Party.
      {"/ad.js$third-party", "https://x.test/ad.js", "https://x.test/", "script", false},
      {"/ad.js$third-party", "https://x.test/ad.js", "https://news.test/", "script", true},
      {"/ad.js$third-party", "https://x.test/ad.js", "", "script", true},
      {"/ad.js$~third-party", "https://cdn.x.test/ad.js", "https://www.x.test/", "script", true},
      {"/ad.js$3p,1p", "https://x.test/ad.js", "https://x.test/", "script", false},
      // Schemes.
      {"|http://", "http://x.test/a", "", "image", true},
      {"|http://", "https://x.test/a", "", "image", false},
      {"/socket$websocket", "wss://x.test/socket", "", "script", true},
      // Page domains: the page host or any suffix of it.
      {"/ad.js$domain=news.test", "https://cdn.test/ad.js", "https://www.news.test/a", "script", true},
      {"/ad.js$domain=news.test", "https://cdn.test/ad.js", "https://other.test/", "script", false},
      {"/ad.js$domain=news.test", "https://cdn.test/ad.js", "", "script", false},
      {"/ad.js$domain=~news.test", "https://cdn.test/ad.js", "https://m.news.test/", "script", false},
      {"/ad.js$domain=~news.test", "https://cdn.test/ad.js", "https://other.test/", "script", true},
      {"/ad.js$domain=~news.test", "https://cdn.test/ad.js", "", "script", true},
      {"/ad.js$domain=a.test|b.test", "https://cdn.test/ad.js", "https://b.test/", "script", true},
      {"/ad.js$domain=news.test|~sport.news.test", "https://cdn.test/ad.js", "https://sport.news.test/",
       "script", false},
  });
}

TEST(NetworkMatch, UnsupportedSchemesAreNeverMatched) {
  const Engine engine = engine_of({"/x.js"});
  EXPECT_FALSE(engine.check_request(request_of("chrome-extension://abc/x.js", "", "script")).matched);
}

TEST(NetworkMatch, ExceptionLetsDocumentThroughTypeFilter) {
  // An exception without a document type still matches the document request; a blocking rule does not.
  const Engine engine = engine_of({"||ads.test^$document", "@@||ads.test^$image"});
  const NetworkCheckResult result = engine.check_request(request_of("https://ads.test/", "", "document"));
  EXPECT_FALSE(result.matched);
  // Tells a block cancelled by the exception apart from a request that no rule matched, as matched
  // is false in both cases.
  EXPECT_EQ(result.exception_rule, "@@||ads.test^$image");
  // Counterpart without an exception: a document request needs the document or the exception bit,
  // and this rule has neither.
  const Engine plain = engine_of({"||ads.test^$image"});
  EXPECT_FALSE(plain.check_request(request_of("https://ads.test/", "", "document")).matched);
}

}  // namespace
}  // namespace adblock
