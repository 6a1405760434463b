#include "adblock/filters/fb_network_builder_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adblock/flatbuffers/containers.hpp"
#include "adblock/network_testkit.hpp"
#include "adblock/utils.hpp"

namespace adblock {
namespace {

using testing::engine_of;
using testing::request_of;

TEST(BestToken, RarestCandidateWins) {
  TokenHistogram histogram = TokenHistogram::seeded();
  const std::uint64_t ads = token_hash("ads");
  const std::uint64_t com = token_hash("com");
  const std::uint64_t fresh = token_hash("fresh");
  const std::uint64_t seen = token_hash("seen");
  histogram.bump(token_key(seen));
  histogram.bump(token_key(seen));
  const std::uint64_t once = token_hash("once");
  histogram.bump(token_key(once));
  const std::uint64_t also_once = token_hash("alsoonce");
  histogram.bump(token_key(also_once));

  struct Case {
    std::vector<std::uint64_t> candidates;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {{ads, fresh}, fresh},      // a BUSY word, then one never filed under: the unseen one
      {{com, ads}, ads},          // BUSIEST then BUSY: the smaller seed count
      {{seen, once}, once},       // plain counts
      {{once, also_once}, once},  // equal counts: the first
      {{0, 0}, 0},                // all zero: the catch-all key
      {{}, 0},
      {{0, com}, com},  // zeros are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(best_token(histogram, c.candidates), c.expected);
}

// The seed counts read back exactly, also after bumps; fresh keys count from 1.
TEST(TokenHistogram, CountsReadBackExactly) {
  TokenHistogram histogram = TokenHistogram::seeded(4);
  const std::uint32_t com = token_key(token_hash("com"));  // one of the busiest words
  const std::uint32_t ads = token_key(token_hash("ads"));  // one of the busy ones
  const std::uint32_t fresh = token_key(token_hash("fresh"));
  EXPECT_EQ(histogram.count(com), 0x7fffffffffffffffull);
  EXPECT_EQ(histogram.count(ads), 0x3fffffffffffffffull);
  EXPECT_EQ(histogram.count(fresh), std::nullopt);
  for (int i = 0; i < 3; ++i) histogram.bump(com);
  histogram.bump(ads);
  // Growing the table (past its first size) keeps every count.
  for (std::uint32_t k = 1; k <= 500; ++k) histogram.bump(k * 7919u);
  histogram.bump(fresh);
  histogram.bump(fresh);
  EXPECT_EQ(histogram.count(com), 0x7fffffffffffffffull + 3);
  EXPECT_EQ(histogram.count(ads), 0x3fffffffffffffffull + 1);
  EXPECT_EQ(histogram.count(fresh), 2u);
  EXPECT_EQ(histogram.count(7919u * 250), 1u);
}

// The keys under which a list files the rule with this text.
std::vector<std::uint32_t> keys_of(const EngineMemory& memory, std::size_t list, std::string_view text) {
  const auto& table = network_list(memory, list);
  const auto keys = uint_view(table.filter_map_index());
  std::vector<std::uint32_t> found;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto* rule = table.filter_map_values()->Get(static_cast<flatbuffers::uoffset_t>(i));
    if (rule->rule_text() != nullptr && rule->rule_text()->string_view() == text) found.push_back(keys[i]);
  }
  return found;
}

TEST(WriteFilterList, RulesAreFiledUnderTheirTokens) {
  const Engine engine = engine_of(
      {"$script,domain=a.test|b.test", "$image,domain=c.test", "/(banner|ad)\\d+/", "||ads.tracker.test^"});
  const EngineMemory& memory = engine.memory();
  // Two include domains and no other token: once under each domain.
  std::vector<std::uint32_t> domains = keys_of(memory, BLOCK_RULES, "$script,domain=a.test|b.test");
  std::sort(domains.begin(), domains.end());
  std::vector<std::uint32_t> expected = {token_key(seahash("a.test")), token_key(seahash("b.test"))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(domains, expected);
  // One include domain: a pattern token.
  EXPECT_EQ(keys_of(memory, BLOCK_RULES, "$image,domain=c.test"),
            (std::vector<std::uint32_t>{token_key(seahash("c.test"))}));
  // A whole regex has no token: the catch-all key.
  EXPECT_EQ(keys_of(memory, BLOCK_RULES, "/(banner|ad)\\d+/"), (std::vector<std::uint32_t>{0}));
  // A host: its rarest label.
  EXPECT_EQ(keys_of(memory, BLOCK_RULES, "||ads.tracker.test^"),
            (std::vector<std::uint32_t>{token_key(token_hash("tracker"))}));
}

TEST(WriteFilterList, RulesKeptApartPrecedeMergedOnesWithinAKey) {
  // All three are filed under "adzone" (the host's words are seeded as common); the host-anchored one is
  // never optimised and comes first.
  const Engine engine = engine_of({"-adzone-a", "||ads.com/adzone/$image", "-adzone-b"});
  const auto& table = network_list(engine.memory(), BLOCK_RULES);
  const auto keys = uint_view(table.filter_map_index());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != token_key(token_hash("adzone"))) continue;
    texts.push_back(
        table.filter_map_values()->Get(static_cast<flatbuffers::uoffset_t>(i))->rule_text()->str());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"||ads.com/adzone/$image", "-adzone-a <+> -adzone-b"}));
  // Without optimisation nothing is merged.
  const Engine plain = engine_of({"-adzone-a", "||ads.com/adzone/$image", "-adzone-b"}, false);
  EXPECT_EQ(network_list(plain.memory(), BLOCK_RULES).filter_map_values()->size(), 3u);
}

TEST(FindFirst, PageDomainKeysBeforeUrlTokensAndCatchAllLast) {
  // All three match the request; which one is found first depends only on the probe order.
  const Engine engine =
      engine_of({"/(track)/$image", "/pixel.$image", "$image,domain=news.test|news.example"});
  const Request request = request_of("https://cdn.test/pixel.gif", "https://www.news.test/", "image");
  const NetworkFilterListView list = engine.blocker().network_list(BLOCK_RULES);
  RegexManager regex_manager;
  const auto first = list.find_first(request, TagSet{}, regex_manager);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->rule_text, "$image,domain=news.test|news.example");
  const auto all = list.find_all(request, TagSet{}, regex_manager);
  ASSERT_EQ(all.size(), 2u);  // the regex rule does not match "pixel"
  EXPECT_EQ(all[1].rule_text, "/pixel.$image");

  const Engine catch_all = engine_of({"$image,third-party", "/pixel.$image"});
  const auto hit = catch_all.blocker().network_list(BLOCK_RULES).find_first(request, TagSet{}, regex_manager);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->rule_text, "/pixel.$image");
}

TEST(FindFirst, TaggedRulesNeedTheirTagEnabled) {
  const Engine engine = engine_of({"/ad.js$tag=shorts"});
  const Request request = request_of("https://x.test/ad.js", "", "script");
  const NetworkFilterListView list = engine.blocker().network_list(TAGGED_RULES);
  RegexManager regex_manager;
  EXPECT_FALSE(list.find_first(request, TagSet{}, regex_manager).has_value());
  EXPECT_FALSE(list.find_first(request, TagSet{"other"}, regex_manager).has_value());
  EXPECT_TRUE(list.find_first(request, TagSet{"shorts"}, regex_manager).has_value());
  // The engine enables no tag.
  EXPECT_FALSE(engine.check_request(request).matched);
}

TEST(FindFirst, EmptyListFindsNothing) {
  const Engine engine = engine_of({});
  RegexManager regex_manager;
  for (std::size_t i = 0; i < NETWORK_LIST_COUNT; ++i) {
    const auto list = engine.blocker().network_list(i);
    EXPECT_FALSE(list.find_first(request_of("https://x.test/", "", "image"), TagSet{}, regex_manager));
  }
}

}  // namespace
}  // namespace adblock

namespace adblock {
namespace {

// The pair samples the writer hands to the lookup aids are the ones the aids would make from the written
// tables: for every kind of rule, merged ones included, and in index order.
TEST(WriteFilterLists, AidEntriesAgreeWithTheTables) {
  const std::string_view lines[] = {
      "/banner/ad.js",
      "/banner/top.js",
      "||ads.example.com^",
      "||cdn.example.com/ads/*/img^",
      "/track*pixel^",
      "/a\\d/x*y",
      "/^https?:\\/\\/x\\.test\\//",
      "||tracker.test^$domain=a.no|b.no",
      "@@||ok.test^",
      "/ads/",
      "/ads/$image",
      "$ping,third-party",
      "||Mixed.Case^",
      "/promo/*.gif",
      "/promo/*.png",
  };
  for (const bool optimise : {false, true}) {
    FilterCollection collection = testing::collection_of({});
    std::string text;
    for (std::string_view line : lines) (text += line) += '\n';
    collection.add_list(text, ListParseOptions{});
    FlatImageBuilder builder;
    std::vector<std::vector<NetworkListAid::Entry>> entries;
    const auto network =
        write_filter_lists(build_network_lists(std::move(collection.network), optimise), builder, &entries);
    const auto cosmetic = write_empty_cosmetic_filter_tables(builder);
    const SharedEngineMemory memory = engine_memory_from_buffer(builder.write_engine_root(network, cosmetic));
    ASSERT_EQ(entries.size(), 8u);
    std::size_t nonzero = 0;
    std::size_t with_host = 0;
    for (std::size_t list = 0; list < 8; ++list) {
      const NetworkListAid from_tables(network_list(*memory, list));
      ASSERT_EQ(entries[list].size(), uint_view(network_list(*memory, list).filter_map_index()).size());
      for (std::size_t i = 0; i < entries[list].size(); ++i) {
        EXPECT_EQ(entries[list][i], from_tables.entry_at(i)) << "list " << list << " entry " << i;
        nonzero += entries[list][i].pairs != 0 ? 1 : 0;
        with_host += entries[list][i].host_bytes != 0 ? 1 : 0;
      }
    }
    EXPECT_GE(nonzero, 5u);    // most of these rules have texts to screen with
    EXPECT_GE(with_host, 3u);  // and the "||" ones a host
  }
}

}  // namespace
}  // namespace adblock
