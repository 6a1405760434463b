// Delayed work for the main thread: each item is handed to the main queue once its time has come. One thread
// of its own waits for the earliest time, so no worker of the pool sleeps for a delay. Internal to shell/.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "shell/main_queue.hpp"

namespace shell::detail {

class MainTimer {
 public:
  explicit MainTimer(MainQueue& queue);
  ~MainTimer();  // as stop()
  MainTimer(const MainTimer&) = delete;
  MainTimer& operator=(const MainTimer&) = delete;

  // Any thread: `fn` is posted to the main queue (as program work) at `when` or soon after; items due at
  // the same time keep the order they were given in. Dropped once stopping.
  void post_at(std::chrono::steady_clock::time_point when, std::function<void()> fn);
  // Drops what is still waiting and ends the thread.
  void stop();

 private:
  void run(std::stop_token stop);

  MainQueue& queue_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
  bool stopping_ = false;
  std::jthread thread_;
};

}  // namespace shell::detail
