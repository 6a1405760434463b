#include "shell/main_timer.hpp"

#include <utility>

namespace shell::detail {

MainTimer::MainTimer(MainQueue& queue) : queue_(queue) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

MainTimer::~MainTimer() { stop(); }

void MainTimer::post_at(std::chrono::steady_clock::time_point when, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    due_.emplace(when, std::move(fn));
  }
  wake_.notify_one();
}

void MainTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    due_.clear();
  }
  thread_.request_stop();
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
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
      // Woken early by a new item (maybe due sooner) or by stop: look again.
      wake_.wait_until(lock, stop, first,
                       [this, first] { return due_.empty() || due_.begin()->first < first; });
      continue;
    }
    auto fn = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    lock.unlock();
    (void)queue_.post(MainQueue::Kind::program, std::move(fn));
    lock.lock();
  }
}

}  // namespace shell::detail
