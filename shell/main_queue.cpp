/*
 * Any thread appends closures under one mutex, and the main thread takes them out singly and runs
 * each with the lock released, so a running closure may itself post or drain.
 */
#include "shell/main_queue.hpp"

#include "shell/backend.hpp"

namespace shell::detail {

MainQueue::MainQueue(Backend& backend) : backend_(backend), main_thread_(std::this_thread::get_id()) {}

bool MainQueue::post(Kind kind, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return false;
    queue_.push_back(Item{kind, std::move(fn)});
  }
  backend_.wake_main();
  return true;
}

bool MainQueue::take_next(bool platform_only, std::function<void()>& out) {
  std::lock_guard lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // Skipped program items keep their place: from program A, platform B, program C, this takes B
    // and leaves A, C.
    if (platform_only && it->kind != Kind::platform) continue;
    out = std::move(it->fn);
    queue_.erase(it);
    return true;
  }
  return false;
}

void MainQueue::drain() {
  std::function<void()> fn;
  while (take_next(false, fn)) {
    fn();
    // Destroys the captures while unlocked; otherwise the next take would do it holding mutex_,
    // and a destructor that posts would deadlock.
    fn = nullptr;
  }
}

void MainQueue::drain_platform() {
  std::function<void()> fn;
  while (take_next(true, fn)) {
    fn();
    fn = nullptr;
  }
}

bool MainQueue::empty() {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

Result<void> MainQueue::request(std::function<Result<void>()> fn) {
  if (on_main()) {
    // Platform requests queued earlier run first, so this inline one cannot overtake them.
    drain_platform();
    return fn();
  }
  if (!post(Kind::platform, [fn = std::move(fn)] { (void)fn(); })) return fail(std::string(kEnded));
  return {};
}

void MainQueue::stop_accepting() {
  std::lock_guard lock(mutex_);
  accepting_ = false;
}

void MainQueue::drop_queued() {
  // Taken out under the lock, destroyed after its release (declared first): waiters see a broken promise.
  std::deque<Item> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

}  // namespace shell::detail
