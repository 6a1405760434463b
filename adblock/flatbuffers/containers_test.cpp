#include "adblock/flatbuffers/containers.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "adblock/filters/fb_builder.hpp"
#include "adblock/filters/network.hpp"

namespace adblock {
namespace {

TEST(EqualRun, RunOfEqualKeys) {
  const std::vector<std::uint64_t> keys = {1, 3, 3, 3, 7, 9};
  struct Case {
    std::uint64_t key;
    std::size_t first;
    std::size_t last;
  };
  const Case cases[] = {{3, 1, 4}, {1, 0, 1}, {9, 5, 6}, {0, 0, 0}, {4, 4, 4}, {10, 6, 6}};
  for (const Case& c : cases) {
    const IndexRun run = equal_run<std::uint64_t>(keys, c.key);
    EXPECT_EQ(run.first, c.first) << c.key;
    EXPECT_EQ(run.last, c.last) << c.key;
  }
  EXPECT_TRUE(equal_run<std::uint64_t>(std::span<const std::uint64_t>{}, 5).empty());
}

// A finished image whose CSP_RULES list (index 0) holds the given (ascending) keys, each with a rule table
// of mask `key`.
SharedEngineMemory image_with_keys(const std::vector<std::uint32_t>& keys) {
  FlatImageBuilder builder;
  auto& fbb = builder.fbb();
  std::vector<FbOffset<fb::FlatNetworkFilter>> rules;
  for (std::uint32_t key : keys) rules.push_back(write_flat_network_filter_table(fbb, {.mask = key}));
  std::vector<FbOffset<fb::NetworkFilterList>> lists;
  lists.push_back(write_network_filter_list_table(fbb, fbb.CreateVector(keys), fbb.CreateVector(rules)));
  for (int i = 1; i < 8; ++i) {
    lists.push_back(
        write_network_filter_list_table(fbb, fbb.CreateVector(std::vector<std::uint32_t>{}),
                                        fbb.CreateVector(std::vector<FbOffset<fb::FlatNetworkFilter>>{})));
  }
  const auto network = fbb.CreateVector(lists);
  const auto cosmetic = write_empty_cosmetic_filter_tables(builder);
  return engine_memory_from_buffer(builder.write_engine_root(network, cosmetic));
}

TEST(NetworkListAid, FindsExactlyTheBinarySearchRuns) {
  std::mt19937 random(7);
  for (std::size_t count : {0u, 5u, 63u, 64u, 1000u, 70000u}) {
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(static_cast<std::uint32_t>(random()));
    // Repeats, and the extreme values.
    if (count >= 64) {
      keys.insert(keys.end(), {0u, 0u, 0xffffffffu, 0xffffffffu, keys[3], keys[3], keys[3]});
    }
    std::sort(keys.begin(), keys.end());
    const SharedEngineMemory memory = image_with_keys(keys);
    const fb::NetworkFilterList& list = network_list(*memory, 0);
    const NetworkListAid aid(list);
    const std::span<const std::uint32_t> view = uint_view(list.filter_map_index());
    std::vector<std::uint32_t> probes = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 500) {
      probes.insert(probes.end(), {keys[i], keys[i] + 1, keys[i] - 1});
    }
    for (std::uint32_t probe : probes) {
      const IndexRun expected = equal_run<std::uint32_t>(view, probe);
      const IndexRun found = aid.find(probe);
      ASSERT_EQ(found.last - found.first, expected.last - expected.first)
          << "count " << count << " key " << probe;
      if (!expected.empty()) {
        EXPECT_EQ(found.first, expected.first) << "count " << count << " key " << probe;
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(aid.mask_at(i), keys[i]);
  }
}

TEST(NetworkListAid, HostByteSetIsANecessaryCondition) {
  const std::uint32_t host = NetworkListAid::byte_set_of("ads.example.com");
  EXPECT_EQ(NetworkListAid::byte_set_of("example.com") & ~host, 0u);
  EXPECT_EQ(NetworkListAid::byte_set_of("") & ~host, 0u);
  EXPECT_NE(NetworkListAid::byte_set_of("tracker.net") & ~host,
            0u);  // 'k', 'r', 'n', 't' are not in the host
}

// A rule's host is looked for in the request host: the screen holds every pair of the host, lowered,
// whether the host stands lowered in the URL (taken from the URL's pairs) or not (userinfo before it, a host
// with capitals, a request made by hand).
TEST(RequestScreen, HoldsThePairsOfTheHost) {
  std::vector<Request> requests;
  for (std::string_view url : {"https://ads.example.com/x.js", "http://Ads.Example.COM/",
                               "https://user:pw@tracker.net/p", "wss://x.io"}) {
    requests.push_back(*Request::parse(url, "https://example.com/", "script"));
  }
  Request by_hand;
  by_hand.url = by_hand.url_lower = "https://example.com/";
  by_hand.hostname = "pixel.quantserve.com";
  static const std::uint64_t only_zero[] = {0};
  by_hand.tokens = only_zero;
  by_hand.is_supported = by_hand.is_https = true;
  requests.push_back(by_hand);
  for (const Request& request : requests) {
    const RequestScreen screen(request);
    const std::string_view host = request.hostname;
    for (std::size_t i = 1; i < host.size(); ++i) {
      EXPECT_TRUE(screen.url_pairs.has(UrlPairSet::slot_of(host[i - 1], host[i])))
          << host.substr(i - 1, 2) << " of " << host;
    }
  }
}

// The screen's one-word test of a rule's mask and host (for every request but a document) lets through
// exactly what the mask test and the host byte test let through, over requests of every type, scheme and
// party and masks with and without each option bit, BADFILTER and EXCEPTION among them.
TEST(RequestScreen, OneWordTestAgreesWithMaskAndHostTests) {
  std::vector<Request> requests;
  for (std::string_view type : {"csp_report", "document", "font", "image", "media", "object", "other", "ping",
                                "script", "stylesheet", "sub_frame", "xhr"}) {
    for (std::string_view url :
         {"http://ads.example.com/a.js", "https://cdn.tracker.net/p", "wss://x.io/s"}) {
      for (std::string_view page : {"https://example.com/", "https://other.org/", ""}) {
        requests.push_back(*Request::parse(url, page, type));
      }
    }
  }
  std::mt19937 random(11);
  std::vector<std::uint32_t> masks = {0u,
                                      0xffffffffu,
                                      mask::BADFILTER,
                                      0x31800u,
                                      0x431800u,
                                      0x31800u | mask::TYPE_SCRIPT,
                                      0x431800u | mask::TYPE_DOCUMENT,
                                      0xffffffffu & ~mask::BADFILTER};
  for (int i = 0; i < 400; ++i) {
    const auto r = static_cast<std::uint32_t>(random());
    masks.push_back(r);
    masks.push_back(r | 0x31800u | 0x7ffu);  // mostly allowed, the random bits deciding the rest
  }
  const std::uint32_t hosts[] = {0u, NetworkListAid::byte_set_of("example.com"),
                                 NetworkListAid::byte_set_of("tracker"), NetworkListAid::byte_set_of("qzjv")};
  int documents = 0;
  for (const Request& request : requests) {
    const RequestScreen screen(request);
    if (request.request_type == RequestType::document) {
      EXPECT_EQ(screen.refused, 0u) << request.url;
      ++documents;
      continue;
    }
    ASSERT_NE(screen.refused, 0u) << request.url;
    for (std::uint32_t mask : masks) {
      for (std::uint32_t host : hosts) {
        const bool expected = screen.mask_test.allows(mask) && (host & ~screen.host_bytes) == 0;
        EXPECT_EQ((NetworkListAid::refusal_of(mask, host) & screen.refused) == 0, expected)
            << request.url << " " << static_cast<int>(request.request_type) << " mask " << mask;
      }
    }
  }
  EXPECT_EQ(documents, 6);  // a wss request is a websocket whatever its type text
}

// The keys of every set are present; a set without keys holds nothing; a request is passed over only when
// none of its probe keys can be there.
TEST(KeyPresence, EveryKeyOfEverySetIsPresent) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> first(300);
  std::vector<std::uint32_t> second(5);
  for (std::uint32_t& key : first) key = static_cast<std::uint32_t>(random());
  for (std::uint32_t& key : second) key = static_cast<std::uint32_t>(random());
  const KeyPresence presence({first, second, {}});
  for (std::uint32_t key : first) EXPECT_TRUE(presence.may_contain(key));
  for (std::uint32_t key : second) EXPECT_TRUE(presence.may_contain(key));
  int absent = 0;
  for (int i = 0; i < 1000; ++i) absent += presence.may_contain(static_cast<std::uint32_t>(random())) ? 0 : 1;
  EXPECT_GT(absent, 900);  // about 16 bits a key: few false "maybe"s

  const KeyPresence nothing({});
  EXPECT_FALSE(nothing.may_contain(0));
  EXPECT_FALSE(nothing.may_contain(first[0]));

  Request request;
  const std::uint64_t tokens[] = {11, 12, 0};
  request.tokens = tokens;
  EXPECT_FALSE(KeyPresence({std::vector<std::uint32_t>{5, 6}}).any_probe_key_of(request));
  EXPECT_TRUE(KeyPresence({std::vector<std::uint32_t>{12}}).any_probe_key_of(request));
  EXPECT_TRUE(KeyPresence({std::vector<std::uint32_t>{0}}).any_probe_key_of(request));
  const std::uint64_t page_hashes[] = {(std::uint64_t{9} << 32) | 77};
  request.source_hostname_hashes = page_hashes;
  EXPECT_TRUE(KeyPresence({std::vector<std::uint32_t>{77}}).any_probe_key_of(request));  // low 32 bits
}

}  // namespace
}  // namespace adblock
