// A gate for values a page can change without limit (its title, its address by pushState): the first change
// passes at once, later ones within an interval wait, and at the interval's end only the newest is passed on.
// However fast a page changes them, the program hears of them a few times a second, the last value always.
// Pure and clock-free: the caller gives the time and runs `due` when `deadline` says.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

namespace shell::qt {

template <class T>
class LatestGate {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LatestGate(Clock::duration interval) : interval_(interval) {}

  // A new value at `now`: the value to pass on at once, or none when it waits for the interval's end.
  std::optional<T> offer(T value, Clock::time_point now) {
    if (!open_until_ || now >= *open_until_) {
      if (!pending_) {
        open_until_ = now + interval_;
        return value;
      }
    }
    pending_ = std::move(value);
    return std::nullopt;
  }

  // The waiting value at once, before the interval's end (a new document has begun, and its address must
  // not wait behind its predecessor's moves); a new interval begins with it. None when nothing waits.
  std::optional<T> flush(Clock::time_point now) {
    if (!pending_) return std::nullopt;
    open_until_ = now;
    return due(now);
  }

  // When `due` must run next: the end of the interval while a value waits, else none.
  std::optional<Clock::time_point> deadline() const {
    if (!pending_) return std::nullopt;
    return open_until_;
  }

  // At or after the deadline: the waiting value (a new interval begins with it), or none.
  std::optional<T> due(Clock::time_point now) {
    if (!pending_ || (open_until_ && now < *open_until_)) return std::nullopt;
    std::optional<T> out = std::move(pending_);
    pending_.reset();
    open_until_ = now + interval_;
    return out;
  }

  // The document the values belonged to is gone: a waiting value is forgotten, and the next one (the new
  // document's first) passes at once.
  void drop() {
    pending_.reset();
    open_until_.reset();
  }

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> open_until_;
  std::optional<T> pending_;
};

}  // namespace shell::qt
