/*
 * Builds small engines from a few rule lines, sends single requests through them and compares the
 * results with hand-written ones. Requests go through the engine's own check_request where only
 * the rules matter, and through the blocker's check where a test must supply its own resource
 * storage or set the flags for an earlier match and a forced exception lookup. Query splitting and
 * rule reports are tested directly, without an engine. Each test builds the engines it uses, so
 * none depends on the order of the tests.
 */
#include "adblock/blocker.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "adblock/network_testkit.hpp"

namespace adblock {
namespace {

using testing::engine_of;
using testing::request_of;

constexpr std::string_view PAGE = "https://news.test/article";

// The engine lives only for this call; the result can outlive it because its texts are strings of
// its own.
NetworkCheckResult check(std::initializer_list<std::string_view> rules, std::string_view url,
                         std::string_view type = "script") {
  return engine_of(rules).check_request(request_of(url, PAGE, type));
}

TEST(BlockerCheck, PriorityOfImportantBlockingAndExceptionRules) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> rules;
    NetworkCheckResult expected;
  };
  const std::string url = "https://ads.test/banner.js";
  // A field left out of an expected value must be empty or false in the result. An exception
  // therefore clears `matched` but leaves the overridden blocking rule in the report, while an
  // exception with nothing to override is not reported at all.
  const Case cases[] = {
      {"plain rule only", {"/banner.js"}, {.blocking_rule = "/banner.js", .matched = true}},
      {"plain rule and exception",
       {"/banner.js", "@@||ads.test^$script"},
       {.exception_rule = "@@||ads.test^$script", .blocking_rule = "/banner.js", .matched = false}},
      {"important rule beats exception",
       {"/banner.js$important", "@@||ads.test^$script"},
       {.blocking_rule = "/banner.js$important", .matched = true, .important_rule = true}},
      {"exception alone is not looked up", {"@@||ads.test^$script"}, {}},
      {"tagged rule never matches", {"/banner.js$tag=extra"}, {}},
      {"csp rule never blocks", {"||ads.test^$csp=script-src 'none'"}, {}},
      {"generichide excepts nothing here",
       {"/banner.js", "@@||ads.test^$generichide"},
       {.blocking_rule = "/banner.js", .matched = true}},
      {"redirect-rule alone does not block", {"/banner.js$redirect-rule=noop.js"}, {}},
      {"redirect blocks, no resource to redirect to",
       {"/banner.js$redirect=noop.js"},
       {.blocking_rule = "/banner.js$redirect=noop.js", .matched = true}},
  };
  for (const Case& c : cases) {
    const Engine engine = Engine::build(
        [&] {
          FilterCollection collection(true);
          std::string text;
          // The newline keeps each rule on a line of its own in the joined list text.
          for (std::string_view line : c.rules) text += std::string(line) + "\n";
          collection.add_list(text, {});
          return collection;
        }(),
        true);
    EXPECT_EQ(engine.check_request(request_of(url, PAGE, "script")), c.expected) << c.name;
  }
}

// With previously_matched set, the tagged and plain lists are skipped, so the outcome rests on the
// exception lookup alone.
TEST(BlockerCheck, PreviouslyMatchedAndForcedExceptionLookup) {
  const Engine engine = engine_of({"@@||ads.test^", "/other.js"});
  const Request request = request_of("https://ads.test/x.js", PAGE, "script");
  const ResourceStorage& storage = engine.resource_store();
  // Something elsewhere already matched: the exception is looked up and wins.
  NetworkCheckResult result = engine.blocker().check(request, storage, true, false);
  EXPECT_FALSE(result.matched);
  EXPECT_EQ(result.exception_rule, "@@||ads.test^");
  // Forced lookup without any block: exception reported, nothing matched.
  result = engine.blocker().check(request, storage, false, true);
  EXPECT_FALSE(result.matched);
  EXPECT_EQ(result.exception_rule, "@@||ads.test^");
  // A previous match with no exception stays matched.
  const Request other = request_of("https://cdn.test/x.js", PAGE, "script");
  // Matched without a blocking rule of its own: the exception names another host, so the caller's
  // earlier match stands.
  EXPECT_TRUE(engine.blocker().check(other, storage, true, false).matched);
}

// Both rules fit this URL apart from its scheme: one would block /x.js, the other would remove
// a=1. An empty result thus shows that the check returned before any list lookup.
TEST(BlockerCheck, UnsupportedRequestGivesTheEmptyResult) {
  const Engine engine = engine_of({"/x.js", "$removeparam=a"});
  EXPECT_EQ(engine.check_request(request_of("chrome-extension://abc/x.js?a=1", PAGE, "script")),
            NetworkCheckResult{});
}

// A storage holding plain-text resources under the given names.
ResourceStorage storage_with(std::initializer_list<std::string_view> names) {
  std::unordered_map<std::string, StoredResource> resources;
  for (std::string_view name : names) {
    // The content repeats the name so that resources differ in their data addresses, and an
    // address tells which one was chosen.
    resources.emplace(std::string(name), StoredResource{.name = std::string(name),
                                                        .content = std::string(name),
                                                        .kind = ResourceKind::TextPlain});
  }
  return ResourceStorage(std::make_unique<MemoryResourceBackend>(
      std::move(resources), std::unordered_map<std::string, std::string>{}));
}

// The dereference relies on the storage having been built with this very name.
std::string data_url_of(std::string_view name) { return *storage_with({name}).redirect_data_url(name); }

TEST(BlockerCheck, RedirectChoice) {
  const ResourceStorage storage = storage_with({"a.txt", "b.txt", "c.txt", "d.txt:x"});
  struct Case {
    std::string_view name;
    std::vector<std::string_view> rules;
    std::optional<std::string> expected;  // the resource chosen, or none
  };
  // The number after the last ':' is the priority, and 0 applies without one: "d.txt:x" is a whole
  // name at priority 0 and so beats a.txt at -1. An exception removes a candidate only when the
  // full values are equal, suffix included: "a.txt:9" drops out and b.txt wins with 0. On a tie
  // the earlier hit stays, since a later one must be strictly higher.
  const Case cases[] = {
      {"higher priority wins",
       {"/r.js$redirect=a.txt:5", "/r.js$redirect-rule=b.txt:10"},
       data_url_of("b.txt")},
      {"equal priority: first in list order",
       {"/r.js$redirect=a.txt:5", "/r.js$redirect=b.txt:5"},
       data_url_of("a.txt")},
      {"non-numeric suffix is part of the name",
       {"/r.js$redirect=d.txt:x", "/r.js$redirect=a.txt:-1"},
       data_url_of("d.txt:x")},
      {"excepted value is never chosen",
       {"/r.js$redirect=a.txt:9", "/r.js$redirect=b.txt", "@@/r.js$redirect-rule=a.txt:9"},
       data_url_of("b.txt")},
      {"missing resource gives no address", {"/r.js$redirect=missing.txt:99"}, std::nullopt},
  };
  for (const Case& c : cases) {
    FilterCollection collection(true);
    std::string text;
    for (std::string_view line : c.rules) text += std::string(line) + "\n";
    collection.add_list(text, {});
    const Engine engine = Engine::build(std::move(collection), true);
    // Calls the blocker directly to pass in the storage filled above.
    const NetworkCheckResult result =
        engine.blocker().check(request_of("https://cdn.test/r.js", PAGE, "script"), storage, false, false);
    EXPECT_EQ(result.redirect_address, c.expected) << c.name;
  }
  // The engine's own storage is empty: never an address.
  EXPECT_FALSE(check({"/r.js$redirect=a.txt"}, "https://cdn.test/r.js").redirect_address.has_value());
}

TEST(BlockerCheck, RemoveparamCleaning) {
  struct Case {
    std::string_view url;
    std::optional<std::string_view> cleaned;
  };
  // No value means that nothing was removed, not that cleaning gave an empty text. In the last
  // case the parts are "a=1", "", "utm_source=2" and "fbclid=3"; the first two stay and are joined
  // again with '&', which leaves the trailing '&'. When no part is left, the '?' goes too, but the
  // fragment is kept.
  const Case cases[] = {
      {"https://x.test/p?utm_source=mail&id=7&ref#top", "https://x.test/p?id=7&ref#top"},
      {"https://x.test/p?utm_source=mail", "https://x.test/p"},
      {"https://x.test/p?utm_source=mail#frag", "https://x.test/p#frag"},
      {"https://x.test/p?utm_source&utm_source=", std::nullopt},  // no '=' / empty value: kept
      {"https://x.test/p?UTM_SOURCE=x", std::nullopt},            // case-sensitive
      {"https://x.test/p", std::nullopt},
      {"https://x.test/p?a=1&&utm_source=2&fbclid=3", "https://x.test/p?a=1&"},
  };
  const Engine engine = engine_of({"$removeparam=utm_source", "$removeparam=fbclid"});
  for (const Case& c : cases) {
    const NetworkCheckResult result = engine.check_request(request_of(c.url, PAGE, "xhr"));
    EXPECT_EQ(result.cleaned_url, c.cleaned) << c.url;
    // A removeparam rule only rewrites the URL; it does not block the request.
    EXPECT_FALSE(result.matched) << c.url;
  }
  // An important block leaves the URL alone.
  const Engine important = engine_of({"$removeparam=utm_source", "||x.test^$important"});
  // The same URL is cleaned in the cases above, so the missing cleaned URL here comes from the
  // important rule.
  const NetworkCheckResult blocked =
      important.check_request(request_of("https://x.test/p?utm_source=mail", PAGE, "xhr"));
  EXPECT_TRUE(blocked.important_rule);
  EXPECT_FALSE(blocked.cleaned_url.has_value());
}

// These exceptions sit in a list that only check_generic_hide searches, which is why the same
// option does not stop a block in the priority test.
TEST(BlockerGenericHide, GenerichideExceptionSwitchesGenericHidingOff) {
  const Engine engine = engine_of({"@@||news.test^$generichide"});
  EXPECT_TRUE(engine.blocker().check_generic_hide(
      request_of("https://news.test/a", "https://news.test/a", "document")));
  EXPECT_FALSE(engine.blocker().check_generic_hide(
      request_of("https://other.test/", "https://other.test/", "document")));
}

TEST(SplitQueryParams, PartsInOrder) {
  // The parts are "a=1", "b", "" and "c=". Only a part with '=' gets a name, so "c=" has a name
  // and an empty value, while "b" has just its whole text.
  const std::vector<QueryParam> params = split_query_params("a=1&b&&c=");
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].name, "a");
  EXPECT_EQ(params[0].value, "1");
  EXPECT_FALSE(params[1].name.has_value());
  EXPECT_EQ(params[1].whole, "b");
  EXPECT_FALSE(params[2].name.has_value());
  EXPECT_EQ(params[2].whole, "");
  EXPECT_EQ(params[3].name, "c");
  EXPECT_EQ(params[3].value, "");
  for (const QueryParam& p : params) EXPECT_TRUE(p.keep);
  // The part is stored before the search for a further '&' ends the loop, so even an empty query
  // gives one empty part.
  EXPECT_EQ(split_query_params("").size(), 1u);
  EXPECT_EQ(split_query_params("x=a=b")[0].value, "a=b");
}

TEST(RuleReport, TextOrMaskInBinary) {
  // The text wins over the mask whenever there is one.
  EXPECT_EQ(rule_report({.rule_text = "/ad.js", .mask = 5}), "/ad.js");
  EXPECT_EQ(rule_report({.mask = 0b101100}), "101100");
  // Leading zeros are dropped, so a zero mask would come out as an empty text without its own
  // case.
  EXPECT_EQ(rule_report({}), "0");
}

}  // namespace
}  // namespace adblock
