// The asynchronous runtime's workers: a fixed pool of threads taking tasks in order. Tasks block on waited
// shell calls and on the network, so the pool has several threads; the main thread is never one of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell::detail {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 4);
  ~WorkerPool();  // lets the running tasks end, drops the queued ones, joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);  // any thread; dropped once stopping
  bool idle() const;                       // no task queued or running
  void stop();                             // as the destructor, callable earlier

 private:
  void work(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace shell::detail
