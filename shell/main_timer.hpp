// Delayed posts to the main thread: one timer thread, started at the first use, that hands each item to the
// main queue when its time has come. Waiting is done here rather than by a task that sleeps on the worker
// pool, whose few threads the program's waited calls need. Internal to shell/.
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
  explicit MainTimer(MainQueue& queue) : queue_(queue) {}
  ~MainTimer() { stop(); }
  MainTimer(const MainTimer&) = delete;
  MainTimer& operator=(const MainTimer&) = delete;

  // Any thread: `fn` is posted to the main queue (as a program item) once `delay` has passed; items due at
  // the same moment keep their order. Dropped once stopping.
  void post_after(std::chrono::steady_clock::duration delay, std::function<void()> fn);
  // Whether no item waits for its time.
  bool idle();
  // Drops the waiting items and joins the thread.
  void stop();

 private:
  void run(std::stop_token stop);

  MainQueue& queue_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
  int handing_over_ = 0;  // items taken from `due_` and not yet in the queue
  bool stopping_ = false;
  std::jthread thread_;
};

}  // namespace shell::detail
