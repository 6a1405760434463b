#include "shell/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace shell::detail {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  for (auto& t : threads_) t.request_stop();
  wake_.notify_all();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    // The last handle to the runtime may be dropped by one of our own tasks.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool WorkerPool::idle() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty() && running_ == 0;
}

void WorkerPool::work(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
      if (stop.stop_requested() || tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
    }
    // A task that throws would end the process from a worker with no context; say which layer it was.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[shell] a task ended with an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[shell] a task ended with an exception\n");
    }
    std::lock_guard lock(mutex_);
    --running_;
  }
}

}  // namespace shell::detail
