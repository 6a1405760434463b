// The threads Engine::build and the list parser share out their work on. The program builds its engine once,
// at start-up, while the main thread starts the platform, so a few threads of its own shorten the wait;
// every piece of work is cut so that the result is the same whatever the number of threads or their timing.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>

#endif
#include <cstdint>

namespace adblock {

// How many cores the process may run on: those of its CPU affinity (a start under `taskset` or in a
// container limited to a few cores gets that few), else the machine's number; at least one.
inline std::size_t usable_cores() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) return static_cast<std::size_t>(count);
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// The cores the build leaves to other work of the process meanwhile: the program builds its engine while
// its main thread starts the platform (the web engine's start), which the window waits for as well; on a
// machine of few cores, build threads on every core would slow that start down. Set before the build
// begins and cleared when the platform is up; each build step reads it when it shares out its work.
inline std::atomic<std::size_t>& cores_left_to_others() {
  static std::atomic<std::size_t> cores{0};
  return cores;
}

// While the build leaves `cores` to other work: from construction to destruction.
class LeaveCores {
 public:
  explicit LeaveCores(std::size_t cores) { cores_left_to_others().store(cores, std::memory_order_relaxed); }
  ~LeaveCores() { end(); }
  LeaveCores(const LeaveCores&) = delete;
  LeaveCores& operator=(const LeaveCores&) = delete;
  // Ends it early: the steps after this use every core again.
  void end() { cores_left_to_others().store(0, std::memory_order_relaxed); }
};

// How many threads, the calling one included, a build step shares its work among: five, or the usable
// cores when there are fewer, less those left to other work (at least one).
inline std::size_t build_thread_count() {
  const std::size_t cores = usable_cores();
  const std::size_t left = cores_left_to_others().load(std::memory_order_relaxed);
  return std::clamp<std::size_t>(cores > left ? cores - left : 1, 1, 5);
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

// Makes room for about `bytes` of small allocations in the calling thread's allocator arena at once. glibc
// grows a thread's arena (not the main one) by just what an allocation lacks, rounded up to a page, each
// step a system call that changes the process's memory map (and holds up the page faults of every other
// thread meanwhile): parsing the lists' ~100,000 rules on a few fresh threads took ~2,200 such steps of one
// page each. The room, once made, stays the arena's (glibc never takes it back, only the pages' contents),
// so blocks just below the mmap threshold taken and given back at once grow it in a few large steps.
inline void reserve_arena_room(std::size_t bytes) {
#if defined(__GLIBC__)
  constexpr std::size_t BLOCK = 120 * 1024;  // below the mmap threshold fixed above: from the arena
  constexpr std::size_t MAX_BLOCKS = 64;
  std::array<void*, MAX_BLOCKS> blocks{};
  const std::size_t count = std::min(MAX_BLOCKS, bytes / BLOCK);
  for (std::size_t i = 0; i < count; ++i) blocks[i] = std::malloc(BLOCK);
  // In order: each block joins the free ones before it, the last all of them to the arena's top.
  for (std::size_t i = 0; i < count; ++i) std::free(blocks[i]);
#else
  (void)bytes;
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
