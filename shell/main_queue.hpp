// The main queue: the one FIFO queue through which every thread hands work to the main thread, drained by
// the backend's event loop. Internal to shell/ and its backends.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "shell/types.hpp"

namespace shell {
class Backend;
}

namespace shell::detail {

// The text of every request made after the loop has ended.
inline constexpr std::string_view kEnded = "the application has ended";

class MainQueue {
 public:
  // The constructing thread is the main thread until claim_main_thread says otherwise; `backend` is woken
  // for every item posted.
  explicit MainQueue(Backend& backend);

  bool on_main() const { return std::this_thread::get_id() == main_thread_; }
  void claim_main_thread() { main_thread_ = std::this_thread::get_id(); }  // the thread that runs the loop

  // Platform requests never call program code while they run; program items (post_main, with_native,
  // window events) do. An inline call on main carries out only the queued platform requests first, so no
  // program callback runs inside a platform call (rule 4).
  enum class Kind { platform, program };
  bool post(Kind kind, std::function<void()> fn);  // any thread; false once the loop has ended
  void drain();           // main: everything queued, in order (the event loop's turn)
  void drain_platform();  // main: the queued platform requests, in order

  // Q: inline on main (after the queued platform requests) with its error; otherwise queued, error dropped.
  Result<void> request(std::function<Result<void>()> fn);
  // W: inline on main; otherwise queued and waited for.
  template <class T>
  Result<T> wait(std::function<Result<T>()> fn);

  bool empty();

  // Tear-down, in this order: refuse every later post, then drop what is still queued unrun (its waiters
  // get "the application has ended").
  void stop_accepting();
  void drop_queued();

 private:
  struct Item {
    Kind kind;
    std::function<void()> fn;
  };
  bool take_next(bool platform_only, std::function<void()>& out);

  Backend& backend_;
  std::thread::id main_thread_;

  std::mutex mutex_;
  std::deque<Item> queue_;
  bool accepting_ = true;
};

template <class T>
Result<T> MainQueue::wait(std::function<Result<T>()> fn) {
  if (on_main()) {
    drain_platform();
    return fn();
  }
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  if (!post(Kind::platform, [promise, fn = std::move(fn)] { promise->set_value(fn()); })) {
    return fail(std::string(kEnded));
  }
  try {
    return future.get();
  } catch (const std::future_error&) {  // dropped unrun at the end of the loop
    return fail(std::string(kEnded));
  }
}

}  // namespace shell::detail
