#include "shell/main_timer.hpp"

#include <system_error>
#include <utility>

namespace shell::detail {

void MainTimer::post_after(std::chrono::steady_clock::duration delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  due_.emplace(std::chrono::steady_clock::now() + delay, std::move(fn));
  if (!thread_.joinable()) {
    try {
      thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error&) {
      // No thread to be had: the item goes to the main queue at once, early rather than never.
      auto item = due_.extract(due_.begin());
      queue_.post(MainQueue::Kind::program, std::move(item.mapped()));
      return;
    }
  }
  wake_.notify_all();
}

bool MainTimer::idle() {
  std::lock_guard lock(mutex_);
  return due_.empty() && handing_over_ == 0;
}

void MainTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    due_.clear();
  }
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }
}

void MainTimer::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (due_.empty()) {
      wake_.wait(lock, stop, [this] { return !due_.empty(); });
      continue;
    }
    const auto first = due_.begin()->first;
    if (std::chrono::steady_clock::now() < first) {
      // Woken early by a new item (maybe due sooner) or by the stop; either way the loop looks again.
      wake_.wait_until(lock, stop, first,
                       [this, first] { return due_.empty() || due_.begin()->first < first; });
      continue;
    }
    auto item = due_.extract(due_.begin());
    ++handing_over_;
    lock.unlock();
    queue_.post(MainQueue::Kind::program, std::move(item.mapped()));
    lock.lock();
    --handing_over_;
  }
}

}  // namespace shell::detail
