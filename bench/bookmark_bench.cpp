// Benchmarks of the bookmark database on a generated bokmerker.db of 5,000 bookmarks in 20 groups, each
// with a 20 KB snapshot: the search (one word, three words, and a word found in most snapshots), adding a
// bookmark, and opening the database once its full-text rows are all in place.
//
// Report medians, minima and maxima: the searches repeat themselves and give all three. Measured on the
// default (RelWithDebInfo) build on a shared, busy machine (load about 18 on 8 cores), median (min-max):
//   search, rare word (94 hits)           23.5 ms (20.7-34.6); as the command runs it 21.3 ms (20.5-26.1)
//   search, middling word (710 hits)       201 ms (191-210);    as the command runs it  171 ms (142-213)
//   search, common word (all 5,000 hits)  1313 ms (1175-1808); as the command runs it 1987 ms (1805-2183)
//   one snapshot of one repeated word: 20 KiB 34 ms, 80 KiB 435 ms, 160 KiB 1629 ms (1566-1735)
// The last line grows with the square of the size: a snapshot at the 1 MiB cap would cost about a
// minute for its single hit, inside one call of snippet() that SQLite cannot interrupt.
//
// Where the time goes (measured on the generated file): in a search, the excerpts: snippet() loads each
// hit's full-text row with its 20 KB snapshot and tokenizes the whole text, some 0.3 ms a hit, so a search
// costs that times its hits on top of a few milliseconds for the query and the scan of every address and
// title. Reading the hit's bm_id, stored after the text, costs nothing more, since the excerpt has loaded
// the row already. The open asks for one snapshot without its full-text row and runs the back-fill only
// when there is one; both read every bm_id through the snapshots' overflow pages (the figure with one row
// missing runs both).
//
// The database is generated once into $TMPDIR/tarvo-bookmark-bench/ (about five minutes) and reused by
// later runs. Report medians, e.g.
//   bookmark_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/bibliotek/bokmerker.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int ANTALL_BOKMERKER = 5000;
constexpr int ANTALL_GRUPPER = 20;
constexpr std::size_t SNAPSHOT_BYTES = 20 * 1024;
// Bumped whenever the generated content changes, so an old file is not reused.
constexpr const char* UTGAVE = "v1";

// A made-up vocabulary: word i is written from syllables, so every word is distinct and tokenizes as one.
std::string ord(std::uint32_t i) {
  static const char* const STAVELSER[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "be", "da",
                                          "fe", "gu", "hi", "jo", "ly", "po", "re", "sy", "to", "ve"};
  std::string ut;
  do {
    ut += STAVELSER[i % 20];
    i /= 20;
  } while (i != 0);
  return ut + "n";
}

constexpr std::uint32_t ORDFORRAD = 20'000;

// Zipf-like word frequencies: common words in every snapshot, rare ones in a few.
std::string snapshot_tekst(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string ut;
  ut.reserve(SNAPSHOT_BYTES + 32);
  while (ut.size() < SNAPSHOT_BYTES) {
    const auto i = static_cast<std::uint32_t>(std::pow(static_cast<double>(ORDFORRAD), u(rng))) - 1;
    ut += ord(i);
    ut += u(rng) < 0.08 ? ".\n\n" : " ";
  }
  return ut;
}

fs::path bench_mappe() { return fs::temp_directory_path() / "tarvo-bookmark-bench"; }
fs::path db_sti() { return bench_mappe() / (std::string("bokmerker-") + UTGAVE + ".db"); }

void generer(const fs::path& sti) {
  fs::create_directories(sti.parent_path());
  const fs::path tmp = sti.string() + ".tmp";
  for (const char* ende : {"", "-wal", "-shm"}) fs::remove(tmp.string() + ende);
  auto db = tarvo::BokmerkeDb::aapne(tmp);
  if (!db) throw std::runtime_error(db.error());
  std::mt19937 rng(20261216);
  std::vector<std::int64_t> grupper;
  for (int g = 0; g < ANTALL_GRUPPER; ++g)
    grupper.push_back((*db)->lag_gruppe("Gruppe " + std::to_string(g))->id);
  for (int i = 0; i < ANTALL_BOKMERKER; ++i) {
    const std::string url =
        "https://side" + std::to_string(i) + ".example/artikkel/" + ord(i * 7 % ORDFORRAD);
    const std::string tittel =
        ord(i % ORDFORRAD) + " " + ord((i * 13) % ORDFORRAD) + " artikkel " + std::to_string(i);
    auto b = (*db)->legg_til(grupper[i % ANTALL_GRUPPER], url, tittel, "https://side.example/favicon.ico");
    if (!b) throw std::runtime_error(b.error());
    if (auto r = (*db)->sett_snapshot(b->id, snapshot_tekst(rng), 1); !r) throw std::runtime_error(r.error());
  }
  db->reset();
  for (const char* ende : {"-wal", "-shm"}) fs::remove(tmp.string() + ende);
  fs::rename(tmp, sti);
}

std::shared_ptr<tarvo::BokmerkeDb> databasen() {
  static std::shared_ptr<tarvo::BokmerkeDb> db = [] {
    if (!fs::exists(db_sti())) generer(db_sti());
    auto db = tarvo::BokmerkeDb::aapne(db_sti());
    if (!db) throw std::runtime_error(db.error());
    return *db;
  }();
  return db;
}

void sok(benchmark::State& state, const std::string& q) {
  auto db = databasen();
  std::size_t treff = 0;
  for (auto _ : state) {
    auto svar = db->sok(q);
    if (!svar) {
      state.SkipWithError(svar.error().c_str());
      return;
    }
    treff = svar->size();
    benchmark::DoNotOptimize(svar);
  }
  state.counters["hits"] = static_cast<double>(treff);
}

// Word ranks of the Zipf-like vocabulary, with the share of the 5,000 snapshots that hold them on the
// generated file: rank 19,000 about 2 % (94), rank 1,999 about 14 % (710), rank 3 all of them. The cost of
// a search grows with its hits: every hit's excerpt is cut from its 20 KB snapshot.
void BM_Sok_EttSjeldentOrd(benchmark::State& state) { sok(state, ord(19000)); }
void BM_Sok_EttMiddelsOrd(benchmark::State& state) { sok(state, ord(1999)); }
void BM_Sok_EttVanligOrd(benchmark::State& state) { sok(state, ord(3)); }
// Three words that stand together in 5 snapshots, and three common ones that do in about 700.
void BM_Sok_TreOrd(benchmark::State& state) { sok(state, ord(900) + " " + ord(5000) + " " + ord(12000)); }
void BM_Sok_TreVanligeOrd(benchmark::State& state) { sok(state, ord(150) + " " + ord(400) + " " + ord(900)); }
// A title's words: the full-text pass needs both, the address and title pass the whole text.
void BM_Sok_Tittelord(benchmark::State& state) { sok(state, "artikkel 4711"); }

// The three words as the command searches them: on a reading connection of the search's own (kept for
// the next search), in one read transaction, stoppable by a newer search of the page.
void sok_som_kommandoen(benchmark::State& state, const std::string& q) {
  auto db = databasen();
  std::size_t treff = 0;
  for (auto _ : state) {
    auto svar = db->sok(q, *db->ny_sok("bench"));
    if (!svar) {
      state.SkipWithError(svar.error().c_str());
      return;
    }
    treff = svar->size();
    benchmark::DoNotOptimize(svar);
  }
  state.counters["hits"] = static_cast<double>(treff);
}
void BM_SokSomKommandoen_EttSjeldentOrd(benchmark::State& state) { sok_som_kommandoen(state, ord(19000)); }
void BM_SokSomKommandoen_EttMiddelsOrd(benchmark::State& state) { sok_som_kommandoen(state, ord(1999)); }
void BM_SokSomKommandoen_EttVanligOrd(benchmark::State& state) { sok_som_kommandoen(state, ord(3)); }

// One bookmark whose snapshot is one word over and over, `state.range(0)` KiB of it, searched for that
// word: the cost of a single hit's excerpt, which grows with the square of the word's occurrences in the
// snapshot (snippet() scores a window at every occurrence against every other). Measured here at 20, 80
// and 160 KiB; a snapshot at the 1 MiB cap extrapolates to minutes for its one hit, which is why the
// command searches off the main thread and off the worker pool.
void BM_Sok_EttOrdOmIgjenOmIgjen(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1024;
  const fs::path sti = bench_mappe() / ("gjentatt-" + std::to_string(state.range(0)) + ".db");
  for (const char* ende : {"", "-wal", "-shm"}) fs::remove(sti.string() + ende);
  fs::create_directories(bench_mappe());
  auto db = tarvo::BokmerkeDb::aapne(sti);
  if (!db) {
    state.SkipWithError(db.error().c_str());
    return;
  }
  std::string tekst;
  while (tekst.size() < bytes) tekst += "tarvo ord ";
  const auto b = (*db)->legg_til(std::nullopt, "https://gjentatt.example/", "Gjentatt", "");
  if (!b || !(*db)->sett_snapshot(b->id, tekst, 1)) {
    state.SkipWithError("could not store the snapshot");
    return;
  }
  for (auto _ : state) {
    auto svar = (*db)->sok("t");
    benchmark::DoNotOptimize(svar);
  }
}

void BM_LeggTil(benchmark::State& state) {
  auto db = databasen();
  static std::int64_t n = 0;  // new addresses across repetitions
  for (auto _ : state) {
    auto b = db->legg_til(1, "https://ny.example/" + std::to_string(++n), "Ny side", "");
    if (!b) {
      state.SkipWithError(b.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(b);
  }
  // The file stays as generated for the next run.
  (void)db->med_tilkobling([](sqlite3* c) {
    sqlite3_exec(c, "DELETE FROM bokmerker WHERE url LIKE 'https://ny.example/%'", nullptr, nullptr, nullptr);
  });
}

void BM_Aapne(benchmark::State& state) {
  databasen();  // generated and back-filled
  for (auto _ : state) {
    auto db = tarvo::BokmerkeDb::aapne(db_sti());
    if (!db) {
      state.SkipWithError(db.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(db);
  }
}

// An open that finds one full-text row missing, as a snapshot store stopped half-way leaves it, and puts
// it back: the full back-fill.
void BM_Aapne_EnRadMangler(benchmark::State& state) {
  auto db = databasen();
  for (auto _ : state) {
    state.PauseTiming();
    (void)db->med_tilkobling([](sqlite3* c) {
      sqlite3_exec(c, "DELETE FROM bokmerker_fts WHERE bm_id = 1", nullptr, nullptr, nullptr);
    });
    state.ResumeTiming();
    auto ny = tarvo::BokmerkeDb::aapne(db_sti());
    if (!ny) {
      state.SkipWithError(ny.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(ny);
  }
}

double minst(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double storst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The searches report min, median and max over their repetitions (besides the mean).
void med_spredning(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(7)
      ->ComputeStatistics("min", minst)
      ->ComputeStatistics("max", storst);
}

BENCHMARK(BM_Sok_EttSjeldentOrd)->Apply(med_spredning);
BENCHMARK(BM_Sok_EttMiddelsOrd)->Apply(med_spredning);
BENCHMARK(BM_Sok_EttVanligOrd)->Apply(med_spredning);
BENCHMARK(BM_SokSomKommandoen_EttSjeldentOrd)->Apply(med_spredning);
BENCHMARK(BM_SokSomKommandoen_EttMiddelsOrd)->Apply(med_spredning);
BENCHMARK(BM_SokSomKommandoen_EttVanligOrd)->Apply(med_spredning);
BENCHMARK(BM_Sok_TreOrd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sok_TreVanligeOrd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sok_Tittelord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sok_EttOrdOmIgjenOmIgjen)->Arg(20)->Arg(80)->Arg(160)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", minst)->ComputeStatistics("max", storst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeggTil)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Aapne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aapne_EnRadMangler)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
