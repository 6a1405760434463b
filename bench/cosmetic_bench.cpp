// Cosmetic side of the filter engine: lookup per page address and the engine build with cosmetic tables,
// from the bundled lists (EasyList, EasyPrivacy and the Norwegian list, embedded).
//
//   cosmetic_bench --benchmark_repetitions=5
//
// The per-page figure is the median over the committed page set (bench/cosmetic_bench_pages.txt), each page's
// time being its median over the benchmark's iterations, so a few heavy pages cannot hide in an average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "adblock/cosmetic_filter_cache.hpp"
#include "adblock/cosmetic_filter_cache_builder.hpp"
#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "embedded_data.hpp"

namespace {

using adblock::Engine;
using adblock::FilterCollection;

FilterCollection parse_bundled_lists() {
  FilterCollection collection(false);
  for (std::string_view list : {tarvo::data::easylist, tarvo::data::easyprivacy, tarvo::data::norsk_liste}) {
    collection.add_list(list, adblock::ListParseOptions{});
  }
  return collection;
}

const Engine& bundled_engine() {
  static const Engine engine = Engine::build(parse_bundled_lists(), true);
  return engine;
}

const std::vector<std::string>& pages() {
  static const std::vector<std::string> list = [] {
    std::ifstream in(TARVO_COSMETIC_BENCH_PAGES);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.front() != '#') out.push_back(line);
    }
    if (out.size() < 200) throw std::runtime_error("the page set needs at least 200 addresses");
    return out;
  }();
  return list;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One iteration looks up every page of the set once; the counters give the distribution over pages.
void BM_CosmeticLookupPerPage(benchmark::State& state) {
  const Engine& engine = bundled_engine();
  const auto& urls = pages();
  std::vector<std::vector<double>> per_page(urls.size());
  std::size_t selectors = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      adblock::CosmeticResources r = engine.cosmetic_resources_for_url(urls[i]);
      const auto end = std::chrono::steady_clock::now();
      selectors += r.hide_selectors.size();
      benchmark::DoNotOptimize(r);
      per_page[i].push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::vector<double> page_medians;
  page_medians.reserve(per_page.size());
  for (auto& times : per_page) page_medians.push_back(median(times));
  std::sort(page_medians.begin(), page_medians.end());
  state.counters["pages"] = static_cast<double>(urls.size());
  state.counters["median_us"] = median(page_medians);
  state.counters["p90_us"] = page_medians[page_medians.size() * 9 / 10];
  state.counters["min_us"] = page_medians.front();
  state.counters["max_us"] = page_medians.back();
  state.counters["selectors_per_page"] =
      static_cast<double>(selectors) / static_cast<double>(state.iterations() * urls.size());
}
BENCHMARK(BM_CosmeticLookupPerPage)->Unit(benchmark::kMillisecond);

// The same lookups round-robin, timed by the benchmark itself (mean per page).
void BM_CosmeticLookup(benchmark::State& state) {
  const Engine& engine = bundled_engine();
  const auto& urls = pages();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.cosmetic_resources_for_url(urls[i]));
    if (++i == urls.size()) i = 0;
  }
}
BENCHMARK(BM_CosmeticLookup)->Unit(benchmark::kMicrosecond);

// The table lookup alone (hosts taken from the page set beforehand): what the page address parse and the
// generic-hide check add comes out as the difference to BM_CosmeticLookup.
void BM_ResourcesForHostname(benchmark::State& state) {
  const Engine& engine = bundled_engine();
  std::vector<std::string> hosts;
  for (const auto& url : pages()) {
    if (auto request = adblock::Request::parse(url, url, "document")) hosts.emplace_back(request->hostname);
  }
  const auto& tables = *engine.cosmetic_tables().root().cosmetic_filters();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(adblock::CosmeticFilterCache::resources_for_hostname(
        tables, engine.resource_store(), hosts[i], false));
    if (++i == hosts.size()) i = 0;
  }
}
BENCHMARK(BM_ResourcesForHostname)->Unit(benchmark::kMicrosecond);

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The whole start-up path: the three lists parsed and the engine (both sides) built.
void BM_BuildFromLists(benchmark::State& state) {
  for (auto _ : state) {
    Engine engine = Engine::build(parse_bundled_lists(), true);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_BuildFromLists)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of)
    ->ReportAggregatesOnly(true);

// Engine::build alone (both sides) from already parsed lists.
void BM_EngineBuild(benchmark::State& state) {
  const FilterCollection parsed = parse_bundled_lists();
  for (auto _ : state) {
    state.PauseTiming();
    FilterCollection copy = parsed;
    state.ResumeTiming();
    Engine engine = Engine::build(std::move(copy), true);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_EngineBuild)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of)
    ->ReportAggregatesOnly(true);

// The cosmetic parser's share of reading the lists: every line the list reader would hand it.
void BM_ParseCosmeticLines(benchmark::State& state) {
  std::vector<std::string_view> lines;
  for (std::string_view list : {tarvo::data::easylist, tarvo::data::easyprivacy, tarvo::data::norsk_liste}) {
    while (!list.empty()) {
      const std::size_t end = std::min(list.find('\n'), list.size());
      std::string_view line = list.substr(0, end);
      list.remove_prefix(std::min(end + 1, list.size()));
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (std::holds_alternative<adblock::CosmeticFilter>(adblock::parse_list_line(line, false, {}))) {
        lines.push_back(line);
      }
    }
  }
  for (auto _ : state) {
    std::size_t accepted = 0;
    for (std::string_view line : lines)
      accepted += adblock::CosmeticFilter::parse(line, false, 0).has_value();
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ParseCosmeticLines)->Unit(benchmark::kMillisecond);

// The cosmetic share of the build: filing the cosmetic rules and writing their thirteen tables.
void BM_CosmeticTables(benchmark::State& state) {
  const FilterCollection parsed = parse_bundled_lists();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<adblock::CosmeticFilter> rules = parsed.cosmetic;
    adblock::FlatImageBuilder image;
    state.ResumeTiming();
    auto tables = adblock::CosmeticFilterCacheBuilder::build(std::move(rules), image).write(image);
    benchmark::DoNotOptimize(tables);
  }
  state.counters["cosmetic_rules"] = static_cast<double>(parsed.cosmetic.size());
}
BENCHMARK(BM_CosmeticTables)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
