#include "adblock/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adblock/build_threads.hpp"
#include "adblock/network_testkit.hpp"

namespace adblock {
namespace {

std::optional<std::string> read_list(const std::string& name) {
  std::ifstream in(std::filesystem::path(TARVO_DATA_DIR) / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The engine the program builds: the three bundled lists in their order, optimised. Built once for the suite.
class BundledListsEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FilterCollection collection(true);
    for (const char* name : {"norsk_liste.txt", "easylist.txt", "easyprivacy.txt"}) {
      const std::optional<std::string> text = read_list(name);
      if (!text) {
        ASSERT_STRNE(name, "easylist.txt") << "missing " << name;
        ASSERT_STRNE(name, "easyprivacy.txt") << "missing " << name;
        continue;
      }
      collection.add_list(*text, ListParseOptions{});
    }
    engine_ = std::make_unique<Engine>(Engine::build(std::move(collection), true));
  }
  static void TearDownTestSuite() { engine_.reset(); }

  static std::unique_ptr<Engine> engine_;
};

std::unique_ptr<Engine> BundledListsEngine::engine_;

// The lists parsed side by side (as the program does) give the very same image, byte for byte.
TEST_F(BundledListsEngine, ListsParsedSideBySideGiveTheSameImage) {
  std::vector<std::string> texts;
  for (const char* name : {"norsk_liste.txt", "easylist.txt", "easyprivacy.txt"}) {
    if (std::optional<std::string> text = read_list(name)) texts.push_back(std::move(*text));
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const Engine engine = Engine::build(parse_lists(views, true, ListParseOptions{}), true);
  const std::span<const std::uint8_t> expected = engine_->memory().memory().data();
  const std::span<const std::uint8_t> got = engine.memory().memory().data();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

// Built from the pieces the side-by-side parsing leaves (as the program builds it), without joining them
// first, the image is the same, byte for byte.
TEST_F(BundledListsEngine, ListsBuiltFromTheirParsedPiecesGiveTheSameImage) {
  std::vector<std::string> texts;
  for (const char* name : {"norsk_liste.txt", "easylist.txt", "easyprivacy.txt"}) {
    if (std::optional<std::string> text = read_list(name)) texts.push_back(std::move(*text));
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  ParsedPieces pieces = parse_lists_in_pieces(views, true, ListParseOptions{});
  ASSERT_GT(pieces.pieces.size(), 2u);  // the bundled lists are long enough to be cut
  const Engine engine = Engine::build(std::move(pieces), true);
  const std::span<const std::uint8_t> expected = engine_->memory().memory().data();
  const std::span<const std::uint8_t> got = engine.memory().memory().data();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

// While the build leaves every core but one to other work (the platform's start, on a small machine), each
// step runs on the calling thread alone; the image is still the same, byte for byte, and once that ends the
// steps take their threads again.
TEST_F(BundledListsEngine, OneThreadWhileCoresAreLeftGivesTheSameImage) {
  std::vector<std::string> texts;
  for (const char* name : {"norsk_liste.txt", "easylist.txt", "easyprivacy.txt"}) {
    if (std::optional<std::string> text = read_list(name)) texts.push_back(std::move(*text));
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::size_t all = build_thread_count();
  LeaveCores others(usable_cores());
  EXPECT_EQ(build_thread_count(), 1u);
  const Engine engine = Engine::build(parse_lists_in_pieces(views, true, ListParseOptions{}), true);
  others.end();
  EXPECT_EQ(build_thread_count(), all);
  EXPECT_EQ(all, std::min<std::size_t>(usable_cores(), 5));
  const std::span<const std::uint8_t> expected = engine_->memory().memory().data();
  const std::span<const std::uint8_t> got = engine.memory().memory().data();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

TEST_F(BundledListsEngine, KnownRequests) {
  struct Case {
    std::string_view url;
    std::string_view page;
    std::string_view type;
    bool blocked;
    std::string_view exception_prefix;  // when not empty: the exception rule that let the request pass
  };
  const Case cases[] = {
      // easyprivacy.txt:3528 "||googletagmanager.com^"
      {"https://www.googletagmanager.com/gtm.js?id=GTM-ABC123", "https://www.theguardian.com/world", "script",
       true, ""},
      // easyprivacy.txt:54348 "@@||googletagmanager.com/gtm.js$domain=...|independent.co.uk|..."
      {"https://www.googletagmanager.com/gtm.js?id=GTM-ABC123", "https://www.independent.co.uk/news",
       "script", false, "@@||googletagmanager.com/gtm.js$domain="},
      // The site's own script: no rule names www.theguardian.com/assets.
      {"https://www.theguardian.com/assets/javascripts/app.js", "https://www.theguardian.com/world", "script",
       false, ""},
      // easyprivacy.txt:14996 "||ophan.theguardian.com^": blocked although first-party.
      {"https://ophan.theguardian.com/img/1?platform=next-gen", "https://www.theguardian.com/world", "image",
       true, ""},
      // easyprivacy.txt:4735 "||google-analytics.com^$script,third-party,xmlhttprequest"
      {"https://www.google-analytics.com/analytics.js", "https://edition.cnn.com/", "script", true, ""},
      // easyprivacy.txt:54350 "@@||google-analytics.com/analytics.js$domain=...|vox.de|..."
      {"https://www.google-analytics.com/analytics.js", "https://www.vox.de/cms/index.html", "script", false,
       "@@||google-analytics.com/analytics.js$domain="},
      // easylist.txt:17014 "||adnxs.com^"
      {"https://ib.adnxs.com/ut/v3/prebid", "https://edition.cnn.com/", "xhr", true, ""},
      // easylist.txt:57141 "||g.doubleclick.net^"
      {"https://securepubads.g.doubleclick.net/tag/js/gpt.js", "https://www.dagbladet.no/", "script", true,
       ""},
      // easyprivacy.txt:11836 "||taboola.com^$third-party"
      {"https://cdn.taboola.com/libtrc/cnn-cnn/loader.js", "https://edition.cnn.com/", "script", true, ""},
      // easyprivacy.txt:54501 "@@||taboola.com/libtrc/$script,domain=...|welt.de|..."
      {"https://cdn.taboola.com/libtrc/welt/loader.js", "https://www.welt.de/politik/", "script", false,
       "@@||taboola.com/libtrc/$script,domain="},
      // Plain first-party content.
      {"https://www.vg.no/images/logo.png", "https://www.vg.no/", "image", false, ""},
      {"https://www.nrk.no/nyheter/", "https://www.nrk.no/", "subdocument", false, ""},
  };
  for (const Case& c : cases) {
    const NetworkCheckResult result = engine_->check_request(testing::request_of(c.url, c.page, c.type));
    EXPECT_EQ(result.matched, c.blocked)
        << c.url << " on " << c.page << " (blocking rule: " << result.blocking_rule.value_or("-")
        << ", exception: " << result.exception_rule.value_or("-") << ")";
    if (!c.exception_prefix.empty()) {
      EXPECT_TRUE(result.exception_rule.value_or("").starts_with(c.exception_prefix)) << c.url;
      EXPECT_TRUE(result.blocking_rule.has_value()) << c.url;
    }
    // With the empty resource storage no request is ever redirected.
    EXPECT_FALSE(result.redirect_address.has_value()) << c.url;
  }
}

TEST_F(BundledListsEngine, NorwegianListRules) {
  if (!read_list("norsk_liste.txt")) GTEST_SKIP() << "norsk_liste.txt not present";
  // norsk_liste.txt "||delivery.adnuntius.com^$script,image,xmlhttprequest,subdocument"
  const NetworkCheckResult result = engine_->check_request(
      testing::request_of("https://delivery.adnuntius.com/adn.js", "https://www.vg.no/", "script"));
  EXPECT_TRUE(result.matched) << result.blocking_rule.value_or("-");
}

// The Blocker's lookup aids (key buckets, presence bits, masks and host byte sets) must never change a
// lookup: compare every list's hits through them with the plain binary search over the image.
TEST_F(BundledListsEngine, LookupAidsGiveThePlainLookupsHits) {
  const std::string_view pages[] = {"https://www.theguardian.com/world", "https://www.vg.no/", "",
                                    "https://www.welt.de/"};
  const std::string_view urls[] = {
      "https://www.googletagmanager.com/gtm.js?id=GTM-ABC123",
      "https://securepubads.g.doubleclick.net/gampad/ads?iu=/1234/front&sz=300x250",
      "https://cdn.taboola.com/libtrc/welt/loader.js",
      "https://ophan.theguardian.com/img/1?platform=next-gen&utm_source=x",
      "https://api.mapbox.com/styles/v1/mapbox/streets-v12/tiles/512/5/16/9@2x?access_token=pk",
      "https://www.vg.no/annonser/banner.jpg",
      "https://static.criteo.net/js/ld/publishertag.prebid.js",
      "https://s3.amazonaws.com/0123456789abcdef0123456789abcdef0123456789abcdef/abc12345",
      "wss://realtime.ably.io/?key=abc",
      "http://104.154.1.2/"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
      "aaaaaaa",
  };
  const std::string_view types[] = {"script", "image", "xhr", "subdocument", "document", "ping"};
  RegexManager regex_manager;
  const TagSet no_tags;
  for (std::size_t index = 0; index < 8; ++index) {
    const NetworkFilterListView aided = engine_->blocker().network_list(index);
    const NetworkFilterListView plain(engine_->memory(), network_list(engine_->memory(), index));
    for (std::string_view page : pages) {
      for (std::string_view url : urls) {
        for (std::string_view type : types) {
          const Request request = testing::request_of(url, page, type);
          EXPECT_EQ(aided.find_all(request, no_tags, regex_manager),
                    plain.find_all(request, no_tags, regex_manager))
              << "list " << index << ": " << url << " on " << page << " as " << type;
        }
      }
    }
  }
}

TEST_F(BundledListsEngine, EveryListIsPresentAndIndexed) {
  const auto* lists = engine_->memory().root().network_rules();
  ASSERT_EQ(lists->size(), 8u);
  // Plain blocking rules and exceptions are by far the largest lists.
  EXPECT_GT(lists->Get(5)->filter_map_values()->size(), 50000u);
  EXPECT_GT(lists->Get(1)->filter_map_values()->size(), 500u);
  EXPECT_GT(engine_->memory().root().unique_domains_hashes()->size(), 1000u);
}

}  // namespace
}  // namespace adblock
