#include "shell/qt/latest_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::qt {
namespace {

using namespace std::chrono_literals;
using Gate = LatestGate<std::string>;

// Plays a stream of (time, value) offers through the gate, running `due` whenever its deadline has come
// before the next offer, and at the end; what was passed on, in order.
std::vector<std::string> spill(Gate& g,
                               const std::vector<std::pair<Gate::Clock::duration, std::string>>& tilbud) {
  const auto t0 = Gate::Clock::time_point{};
  std::vector<std::string> ut;
  auto forfalt = [&](Gate::Clock::time_point naa) {
    while (auto frist = g.deadline()) {
      if (*frist > naa) break;
      if (auto v = g.due(*frist)) ut.push_back(*v);
    }
  };
  for (const auto& [t, v] : tilbud) {
    forfalt(t0 + t);
    if (auto straks = g.offer(v, t0 + t)) ut.push_back(*straks);
  }
  forfalt(t0 + 1h);
  return ut;
}

TEST(LatestGate, PassesTheFirstAtOnceAndOnlyTheNewestOfEachInterval) {
  struct Case {
    const char* hva;
    std::vector<std::pair<Gate::Clock::duration, std::string>> tilbud;
    std::vector<std::string> ut;
  };
  const std::vector<Case> cases = {
      {"one change", {{0ms, "a"}}, {"a"}},
      {"changes far apart all pass", {{0ms, "a"}, {300ms, "b"}, {900ms, "c"}}, {"a", "b", "c"}},
      {"a burst: the first, then the newest",
       {{0ms, "a"}, {10ms, "b"}, {20ms, "c"}, {30ms, "d"}},
       {"a", "d"}},
      {"a change right after a waited one waits again",
       {{0ms, "a"}, {10ms, "b"}, {260ms, "c"}, {270ms, "d"}},
       {"a", "b", "d"}},
  };
  for (const Case& c : cases) {
    Gate g(250ms);
    EXPECT_EQ(spill(g, c.tilbud), c.ut) << c.hva;
  }
}

TEST(LatestGate, AFloodIsPassedOnAFewTimesASecondEndingWithItsLastValue) {
  // 10,000 changes a second for three seconds.
  std::vector<std::pair<Gate::Clock::duration, std::string>> flom;
  for (int i = 0; i < 30000; ++i) flom.emplace_back(std::chrono::microseconds(100 * i), std::to_string(i));
  Gate g(250ms);
  const auto ut = spill(g, flom);
  EXPECT_LE(ut.size(), 14u);
  EXPECT_GE(ut.size(), 12u);
  ASSERT_FALSE(ut.empty());
  EXPECT_EQ(ut.front(), "0");
  EXPECT_EQ(ut.back(), "29999");
}

TEST(LatestGate, DropForgetsTheWaitingValueAndLetsTheNextPassAtOnce) {
  const auto t0 = Gate::Clock::time_point{};
  Gate g(250ms);
  EXPECT_EQ(g.offer("a", t0), "a");
  EXPECT_EQ(g.offer("b", t0 + 5ms), std::nullopt);
  ASSERT_TRUE(g.deadline());
  g.drop();
  EXPECT_EQ(g.deadline(), std::nullopt);
  EXPECT_EQ(g.due(t0 + 1s), std::nullopt);
  // Within what was the interval, the next value does not wait; the one after it does.
  EXPECT_EQ(g.offer("c", t0 + 10ms), "c");
  EXPECT_EQ(g.offer("d", t0 + 20ms), std::nullopt);
  EXPECT_EQ(g.due(t0 + 260ms), "d");
}

TEST(LatestGate, FlushPassesTheWaitingValueAtOnceAndThrottlesWhatFollows) {
  const auto t0 = Gate::Clock::time_point{};
  Gate g(250ms);
  EXPECT_EQ(g.flush(t0), std::nullopt) << "nothing waits";
  EXPECT_EQ(g.offer("a", t0), "a");
  EXPECT_EQ(g.offer("a#1", t0 + 5ms), std::nullopt);
  EXPECT_EQ(g.offer("b", t0 + 10ms), std::nullopt);
  // The new document has begun: its address goes now, not at the interval's end, and only once.
  EXPECT_EQ(g.flush(t0 + 12ms), "b");
  EXPECT_EQ(g.deadline(), std::nullopt);
  EXPECT_EQ(g.due(t0 + 1s), std::nullopt);
  // Its own moves right after it are throttled again, from the flush on.
  EXPECT_EQ(g.offer("b#1", t0 + 20ms), std::nullopt);
  ASSERT_TRUE(g.deadline());
  EXPECT_EQ(*g.deadline(), t0 + 262ms);
  EXPECT_EQ(g.due(t0 + 262ms), "b#1");
}

}  // namespace
}  // namespace shell::qt
