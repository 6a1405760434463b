// The threads Engine::build and the list parser share out their work on. The program builds its engine once,
// at start-up, while the main thread starts the platform, so a few threads of its own shorten the wait;
// every piece of work is cut so that the result is the same whatever the number of threads or their timing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>

namespace adblock {

// How many threads, the calling one included, a build step shares its work among: five, or the machine's
// number of cores when it has fewer (at least one).
inline std::size_t build_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores == 0 ? 1 : cores, 1, 5);
}

// Memory the build's threads free goes back to their own allocator arenas, and glibc gives an arena's
// free top back to the system only above its trim threshold, which it raises on its own (up to tens of MiB)
// whenever a large block it had mapped is freed. The engine's build maps and frees many such blocks, so its
// freed rules would stay resident, about 20 MiB of them, for the whole run. Fixing the thresholds at
// glibc's own starting values (done once, for the process) keeps them from rising; the build is no slower.
inline void keep_thresholds_for_freed_memory() {
#if defined(__GLIBC__)
  static const bool fixed = [] {
    constexpr int STARTING_THRESHOLD = 128 * 1024;  // glibc's default for both
    mallopt(M_MMAP_THRESHOLD, STARTING_THRESHOLD);
    mallopt(M_TRIM_THRESHOLD, STARTING_THRESHOLD);
    return true;
  }();
  (void)fixed;
#endif
}

// Asks the kernel to back the whole 2 MiB pages within [data, data + bytes) with huge pages when they are
// first touched (a hint; where the system does not take it, nothing changes). For the build's large arrays
// written once from start to end, such as the parsed rules: one first touch of a huge page instead of 512
// of small ones, each a trip into the kernel. Only pages wholly inside the block are named, so nothing
// beyond it is affected; a huge page the writing only partly fills is held whole until the block is freed.
inline void prefer_huge_pages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Runs task(0), ..., task(count - 1) side by side and returns when all are done: task 0 on the calling
// thread, each other on a thread of its own. A task whose thread cannot be started runs on the calling
// thread after task 0. The tasks must not throw.
template <typename Task>
void side_by_side(std::size_t count, Task&& task) {
  if (count == 0) return;
  keep_thresholds_for_freed_memory();
  std::vector<std::jthread> workers;
  workers.reserve(count - 1);
  std::size_t started = 1;
  try {
    for (; started < count; ++started) workers.emplace_back([&task, i = started] { task(i); });
  } catch (const std::system_error&) {
    // No thread to be had: the rest run here, below.
  }
  task(std::size_t{0});
  for (std::size_t i = started; i < count; ++i) task(i);
}  // the workers are joined here

// Runs task(0), ..., task(count - 1) on up to build_thread_count() threads, the calling one included, each
// thread taking the next task not yet taken; returns when all are done. The tasks must not throw.
template <typename Task>
void for_each_side_by_side(std::size_t count, Task&& task) {
  std::atomic<std::size_t> next{0};
  side_by_side(std::min(count, build_thread_count()), [&](std::size_t) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
  });
}

// The half-open range [first, last) of part `part` when `total` items are cut into `parts` parts of nearly
// equal size, in order.
struct PartRange {
  std::size_t first;
  std::size_t last;
};
inline PartRange part_range(std::size_t total, std::size_t parts, std::size_t part) {
  return {total * part / parts, total * (part + 1) / parts};
}

}  // namespace adblock
