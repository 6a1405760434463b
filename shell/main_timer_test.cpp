// Delayed posts to the main thread: they run there, not before their delay, in the order of their times,
// with no worker of the pool waiting for them; those still waiting at the end are dropped.
#include "shell/main_timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "shell/headless/driver.hpp"
#include "shell/runtime.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;
using headless::HeadlessDriver;

TEST(MainTimer, DelayedPostsRunOnMainInTheOrderOfTheirTimes) {
  auto d = HeadlessDriver::start(AppBuilder(), PagePolicy{});
  App app = d->app();
  std::mutex m;
  std::vector<std::string> order;
  std::vector<bool> on_main;
  std::vector<std::chrono::steady_clock::duration> waited;
  const auto start = std::chrono::steady_clock::now();
  auto post = [&](std::chrono::milliseconds delay, std::string name) {
    app.post_main_after(delay, [&, delay, name] {
      std::lock_guard lock(m);
      order.push_back(name);
      on_main.push_back(app.on_main_thread());
      waited.push_back(std::chrono::steady_clock::now() - start - delay);
    });
  };
  post(150ms, "late");
  post(30ms, "early");
  post(30ms, "early, second");
  post(0ms, "now");
  // Waiting is the timer's: the pool's workers stay free, and the driver counts the posts as work to come.
  EXPECT_TRUE(d->runtime().idle_workers());
  d->idle();
  std::lock_guard lock(m);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "early, second", "late"}));
  EXPECT_EQ(on_main, (std::vector<bool>{true, true, true, true}));
  for (const auto w : waited) EXPECT_GE(w, 0ms);
}

TEST(MainTimer, PostsStillWaitingAtTheEndAreDropped) {
  detail::MainTimer* timer = nullptr;
  bool ran = false;
  {
    auto d = HeadlessDriver::start(AppBuilder(), PagePolicy{});
    d->app().post_main_after(1h, [&] { ran = true; });
    timer = &d->runtime().timer();
    EXPECT_FALSE(timer->idle());
    timer->stop();
    EXPECT_TRUE(timer->idle());
    // Once stopping, new posts are dropped too.
    d->app().post_main_after(0ms, [&] { ran = true; });
    d->idle();
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace shell
