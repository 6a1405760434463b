// Benchmarks of the filter engine: building it from the three bundled lists, the per-request cost of
// Request::parse + Engine::check_request (median and 99th percentile per request), and the memory the built
// engine keeps resident.
//
// The check is timed over two request sets (bench/data/make_requests.py writes both), each in its own order
// and in a seeded shuffled order:
//   recorded  one page load after another, as a single tab sees them: the page stays the same for 95 % of
//             consecutive requests and about 31 % are blocked;
//   mixed     eight page loads at once, each page with its own address, and more third parties: the page
//             changes on most requests and about 40 % are blocked.
//
// Run on a Release build (-DCMAKE_BUILD_TYPE=Release -DTARVO_E2E=OFF), e.g.
//   engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// EngineMemory measures process RSS, so run it on its own for a clean figure:
//   engine_bench --benchmark_filter=EngineMemory
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"
#include "bench/request_sets.hpp"
#include "embedded_data.hpp"

namespace {

using adblock::Engine;
using adblock::FilterCollection;
using adblock::Request;

FilterCollection bundled_collection() {
  FilterCollection collection(true);
  for (std::string_view list : {tarvo::data::norsk_liste, tarvo::data::easylist, tarvo::data::easyprivacy}) {
    collection.add_list(list, adblock::ListParseOptions{});
  }
  return collection;
}

using tarvo_bench::Order;
using tarvo_bench::request_set;
using tarvo_bench::RequestLine;
using tarvo_bench::Set;

const Engine& bundled_engine() {
  static const Engine engine = Engine::build(bundled_collection(), true);
  return engine;
}

// Start-up work as the program does it: parse the three lists, then build.
void BM_EngineParseAndBuild(benchmark::State& state) {
  for (auto _ : state) {
    Engine engine = Engine::build(bundled_collection(), true);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_EngineParseAndBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// Engine::build alone, from an already parsed collection.
void BM_EngineBuildOnly(benchmark::State& state) {
  const FilterCollection parsed = bundled_collection();
  for (auto _ : state) {
    state.PauseTiming();
    FilterCollection copy = parsed;
    state.ResumeTiming();
    Engine engine = Engine::build(std::move(copy), true);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_EngineBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// Times `one(i)` for every request i of the set, once per iteration, and reports the median, 99th percentile
// and maximum of those per-request times (of the last pass) as counters. An untimed pass first compiles the
// regexes the set needs and brings the image in, as a browser that has been running a while has them.
template <typename One>
void time_each_request(benchmark::State& state, std::size_t count, One&& one) {
  for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(one(i));
  std::vector<double> nanoseconds;
  nanoseconds.reserve(count);
  std::size_t blocked = 0;
  for (auto _ : state) {
    nanoseconds.clear();
    blocked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const bool matched = one(i);
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(matched);
      blocked += matched ? 1 : 0;
      nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
  }
  std::sort(nanoseconds.begin(), nanoseconds.end());
  state.counters["requests"] = static_cast<double>(count);
  state.counters["blocked"] = static_cast<double>(blocked);
  state.counters["median_ns"] = nanoseconds[nanoseconds.size() / 2];
  state.counters["p99_ns"] = nanoseconds[std::min(nanoseconds.size() - 1, nanoseconds.size() * 99 / 100)];
  state.counters["max_ns"] = nanoseconds.back();
}

// What the shield pays per request: Request::parse + Engine::check_request, on each set in each order.
void BM_ParseAndCheckRequest(benchmark::State& state, Set set, Order order) {
  const Engine& engine = bundled_engine();
  const std::vector<RequestLine>& lines = request_set(set, order);
  time_each_request(state, lines.size(), [&](std::size_t i) {
    const RequestLine& line = lines[i];
    auto request = Request::parse(line.url, line.page, line.type);
    return request && engine.check_request(*request).matched;
  });
}
BENCHMARK_CAPTURE(BM_ParseAndCheckRequest, recorded, Set::recorded, Order::as_loaded)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndCheckRequest, recorded_shuffled, Set::recorded, Order::shuffled)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndCheckRequest, mixed, Set::mixed, Order::as_loaded)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndCheckRequest, mixed_shuffled, Set::mixed, Order::shuffled)
    ->Unit(benchmark::kMillisecond);

// The two halves apart: Request::parse alone, and check_request on requests parsed beforehand.
void BM_RequestParse(benchmark::State& state, Set set, Order order) {
  const std::vector<RequestLine>& lines = request_set(set, order);
  time_each_request(state, lines.size(), [&](std::size_t i) {
    const RequestLine& line = lines[i];
    return Request::parse(line.url, line.page, line.type).has_value();
  });
}
BENCHMARK_CAPTURE(BM_RequestParse, recorded, Set::recorded, Order::as_loaded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RequestParse, mixed_shuffled, Set::mixed, Order::shuffled)
    ->Unit(benchmark::kMillisecond);

void BM_CheckRequest(benchmark::State& state, Set set, Order order) {
  const Engine& engine = bundled_engine();
  std::vector<Request> requests;
  for (const RequestLine& line : request_set(set, order)) {
    if (auto request = Request::parse(line.url, line.page, line.type))
      requests.push_back(*std::move(request));
  }
  time_each_request(state, requests.size(),
                    [&](std::size_t i) { return engine.check_request(requests[i]).matched; });
}
BENCHMARK_CAPTURE(BM_CheckRequest, recorded, Set::recorded, Order::as_loaded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckRequest, mixed_shuffled, Set::mixed, Order::shuffled)
    ->Unit(benchmark::kMillisecond);

// Resident set of the process, from /proc/self/status (kB).
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

std::size_t live_heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Memory the built engine keeps, with the parse and build scratch memory freed and handed back to the system
// (malloc_trim): the anonymous resident memory over the figure before the build (RssAnon: the embedded list
// texts are file-backed pages of the program and not counted), the heap bytes still allocated, and the image.
// Also the peak resident set during parse + build.
void BM_EngineMemory(benchmark::State& state) {
  malloc_trim(0);
  const long anon_before = status_kb("RssAnon:");
  const long rss_before = status_kb("VmRSS:");
  const std::size_t heap_before = live_heap_bytes();
  std::unique_ptr<Engine> engine;
  for (auto _ : state) {
    engine = std::make_unique<Engine>(Engine::build(bundled_collection(), true));
  }
  malloc_trim(0);
  constexpr double MIB = 1024.0 * 1024.0;
  state.counters["engine_rss_anon_MiB"] = static_cast<double>(status_kb("RssAnon:") - anon_before) / 1024.0;
  state.counters["engine_rss_total_MiB"] = static_cast<double>(status_kb("VmRSS:") - rss_before) / 1024.0;
  state.counters["engine_heap_MiB"] = static_cast<double>(live_heap_bytes() - heap_before) / MIB;
  state.counters["image_MiB"] = static_cast<double>(engine->memory().memory().size()) / MIB;
  state.counters["peak_rss_MiB"] = static_cast<double>(status_kb("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_EngineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
