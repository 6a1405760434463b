#include "adblock/flatbuffers/hash_index.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace adblock {
namespace {

// The hash is written into the image through the slot positions, so it is pinned by independent values: the
// step function is re-stated here word by word rather than taken from the code under test.
std::uint64_t step(std::uint64_t h, std::uint64_t w) { return (std::rotl(h, 5) ^ w) * 0x517cc1b727220a95ULL; }

TEST(FxHash, MatchesTheStepSequenceForEveryTailLength) {
  struct Case {
    std::string key;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"", step(0, 0xff)},
      // One byte is its own step, then the separate 0xff step (not a 16-bit word 0xff61).
      {"a", step(step(0, 0x61), 0xff)},
      {"ad", 0x50553667d71d0a3cULL},
      {"abc", step(step(step(0, 0x6261), 0x63), 0xff)},
      {"abcd", step(step(0, 0x64636261), 0xff)},
      // 8-byte word, then 4, 2 and 1 byte tails: 15 bytes.
      {"abcdefghijklmno",
       step(step(step(step(step(0, 0x6867666564636261ULL), 0x6c6b6a69), 0x6e6d), 0x6f), 0xff)},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_hash(c.key), c.expected) << c.key;
  EXPECT_EQ(fx_hash("ad") & 3, 0u);
  EXPECT_EQ(fx_hash("ad") & 7, 4u);
}

// Keys whose hash is 0 modulo 32: they share home slot 0 at capacities 4, 8, 16 and 32.
std::vector<std::string> keys_with_home_zero(std::size_t n) {
  std::vector<std::string> out;
  for (int i = 0; out.size() < n; ++i) {
    std::string k = "key" + std::to_string(i);
    if ((fx_hash(k) & 31) == 0) out.push_back(k);
  }
  return out;
}

std::size_t occupied(const HashIndexSet& index) {
  std::size_t n = 0;
  for (const auto& k : index.keys()) n += !k.empty();
  return n;
}

TEST(HashIndex, NewIndexHasFourFreeSlots) {
  HashIndex<std::vector<std::string>> map;
  EXPECT_EQ(map.capacity(), 4u);
  EXPECT_EQ(map.len(), 0u);
  EXPECT_EQ(map.keys(), std::vector<std::string>(4));
  EXPECT_EQ(map.values(), std::vector<std::vector<std::string>>(4));
  EXPECT_FALSE(map.find("ad"));
  EXPECT_FALSE(map.find(""));
}

TEST(HashIndex, SameKeyTwiceIsStoredOnce) {
  HashIndexSet set;
  EXPECT_TRUE(set.insert("ad"));
  EXPECT_FALSE(set.insert("ad"));
  EXPECT_EQ(set.len(), 1u);
  EXPECT_EQ(occupied(set), 1u);
  EXPECT_EQ(set.find("ad"), 0u);  // home slot of "ad" in 4 slots
}

TEST(HashIndex, CapacityDoublesWhenMoreThanHalfFull) {
  struct Case {
    std::size_t keys;
    std::size_t capacity;
  };
  const Case cases[] = {{1, 4}, {2, 4}, {3, 8}, {4, 8}, {5, 16}, {8, 16}, {9, 32}, {17, 64}};
  for (const Case& c : cases) {
    HashIndexSet set;
    for (std::size_t i = 0; i < c.keys; ++i) set.insert("k" + std::to_string(i));
    EXPECT_EQ(set.capacity(), c.capacity) << c.keys;
    EXPECT_EQ(set.len(), c.keys);
    EXPECT_EQ(occupied(set), c.keys);
    for (std::size_t i = 0; i < c.keys; ++i) EXPECT_TRUE(set.find("k" + std::to_string(i)));
  }
}

TEST(HashIndex, CollidingKeysFollowTheTriangularProbeAndGrowInOldSlotOrder) {
  const auto k = keys_with_home_zero(8);
  HashIndexSet set;
  auto slot = [&](const std::string& key) { return set.find(key).value_or(999); };

  set.insert(k[0]);
  set.insert(k[1]);
  EXPECT_EQ(slot(k[0]), 0u);
  EXPECT_EQ(slot(k[1]), 1u);
  // The third key lands at 0+3 (mod 4), then the table grows to 8 and re-places old slots 0, 1, 3 in order.
  set.insert(k[2]);
  ASSERT_EQ(set.capacity(), 8u);
  EXPECT_EQ(slot(k[0]), 0u);
  EXPECT_EQ(slot(k[1]), 1u);
  EXPECT_EQ(slot(k[2]), 3u);
  set.insert(k[3]);
  EXPECT_EQ(slot(k[3]), 6u);
  // The fifth probes 0, 1, 3, 6, then 10 & 7 = 2; growing to 16 re-places old slots 0, 1, 2, 3, 6: the key
  // from old slot 2 (k[4]) now wins slot 3 over the key from old slot 3 (k[2]).
  set.insert(k[4]);
  ASSERT_EQ(set.capacity(), 16u);
  EXPECT_EQ(slot(k[0]), 0u);
  EXPECT_EQ(slot(k[1]), 1u);
  EXPECT_EQ(slot(k[4]), 3u);
  EXPECT_EQ(slot(k[2]), 6u);
  EXPECT_EQ(slot(k[3]), 10u);
  for (std::size_t i = 5; i < 8; ++i) set.insert(k[i]);
  EXPECT_EQ(slot(k[5]), 15u);
  EXPECT_EQ(slot(k[6]), 5u);   // 21 & 15
  EXPECT_EQ(slot(k[7]), 12u);  // 28 & 15
  // The written key vector is probed the same way.
  for (const auto& key : k) EXPECT_EQ(HashIndexSet::find_in(set.keys(), key), set.find(key));
  EXPECT_FALSE(HashIndexSet::find_in(set.keys(), "absent"));
}

TEST(HashIndex, GetOrInsertReturnsTheValueWhereItLivesAfterGrowth) {
  HashIndex<std::vector<std::string>> map;
  map.get_or_insert("a", {}).push_back("1");
  map.get_or_insert("b", {}).push_back("2");
  // The third key triggers growth; the reference must be into the grown table.
  map.get_or_insert("c", {}).push_back("3");
  ASSERT_EQ(map.capacity(), 8u);
  // An existing key returns its list; the given value is discarded.
  map.get_or_insert("a", {"ignored"}).push_back("4");
  struct Case {
    std::string key;
    std::vector<std::string> values;
  };
  const Case cases[] = {{"a", {"1", "4"}}, {"b", {"2"}}, {"c", {"3"}}};
  for (const Case& c : cases) {
    auto slot = map.find(c.key);
    ASSERT_TRUE(slot) << c.key;
    EXPECT_EQ(map.values()[*slot], c.values) << c.key;
  }
  EXPECT_EQ(map.len(), 3u);
}

}  // namespace
}  // namespace adblock
