// The history database at the size a long-used browser reaches: 100,000 visits over 5,000 hosts, spread
// over half a year, in a real file in a temporary folder. Measured: recording one visit (`logg_besok`),
// the history page's listing of 500 with a search word and without one (`hent_historikk`), and the figures
// (`historikk_stat`). Each benchmark runs in several repetitions and reports their mean, median, min and
// max.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "src/bibliotek/historikk.hpp"

namespace {

constexpr int BESOK = 100'000;
constexpr int VERTER = 5'000;
constexpr std::int64_t HALVT_AAR_MS = 180LL * 86'400'000;

const char* const EMNER[] = {"nyheter", "oppskrift", "fjelltur",      "fotball", "været",
                             "bilder",  "kart",      "dokumentasjon", "forum",   "butikk"};

// The generated file, made once for the whole program and removed at its end.
struct Fil {
  Fil() {
    std::string mal = (std::filesystem::temp_directory_path() / "tarvo-history-bench-XXXXXX").string();
    if (::mkdtemp(mal.data()) == nullptr) std::abort();
    mappe = mal;
    sti = mappe / tarvo::HISTORIKK_FILNAVN;
    // The schema as the program makes it, then the rows in one transaction of a connection of our own.
    if (!tarvo::HistorikkDatabase::aapne(sti)) std::abort();
    sqlite3* db = nullptr;
    if (sqlite3_open(sti.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO besok (url, tittel, besokt_ms) VALUES (?1, ?2, ?3)", -1, &s, nullptr);
    const std::int64_t naa = tarvo::naa_ms();
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < BESOK; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const int vert = static_cast<int>(x % VERTER);
      const char* emne = EMNER[(x >> 20) % std::size(EMNER)];
      const std::string url =
          "https://vert" + std::to_string(vert) + ".example/" + emne + "/" + std::to_string(i);
      const std::string tittel =
          std::string(emne) + " – side " + std::to_string(i) + " hos vert " + std::to_string(vert);
      // Oldest first, as visits arrive.
      const std::int64_t tid = naa - HALVT_AAR_MS + HALVT_AAR_MS * i / BESOK;
      sqlite3_bind_text(s, 1, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, tittel.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 3, tid);
      if (sqlite3_step(s) != SQLITE_DONE) std::abort();
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto apnet = tarvo::HistorikkDatabase::aapne(sti);
    if (!apnet) std::abort();
    handle = *apnet;
  }
  ~Fil() {
    handle.reset();
    std::error_code ec;
    std::filesystem::remove_all(mappe, ec);
  }
  std::filesystem::path mappe;
  std::filesystem::path sti;
  std::shared_ptr<tarvo::HistorikkDatabase> handle;
};

Fil& fil() {
  static Fil f;
  return f;
}

void LoggBesok(benchmark::State& state) {
  auto& db = *fil().handle;
  std::uint64_t n = 0;
  for (auto _ : state) {
    // A new address each time: the newest-row check, then an insert.
    const std::string url = "https://ny.example/side/" + std::to_string(n++);
    auto r = db.logg_besok(url, "Ny side");
    if (!r) state.SkipWithError(r.error().c_str());
  }
  // The rows added stay until the file is removed; nothing is measured after this.
}

void HentMedSok(benchmark::State& state) {
  auto& db = *fil().handle;
  std::size_t treff = 0;
  for (auto _ : state) {
    auto r = db.hent(std::string("fjelltur"), 500);
    if (!r) state.SkipWithError(r.error().c_str());
    treff = r ? r->size() : 0;
    benchmark::DoNotOptimize(treff);
  }
  state.counters["rader"] = static_cast<double>(treff);
}

void HentMedSjeldentOrd(benchmark::State& state) {
  auto& db = *fil().handle;
  std::size_t treff = 0;
  for (auto _ : state) {
    // Few rows match: the whole table is read.
    auto r = db.hent(std::string("vert4321."), 500);
    if (!r) state.SkipWithError(r.error().c_str());
    treff = r ? r->size() : 0;
    benchmark::DoNotOptimize(treff);
  }
  state.counters["rader"] = static_cast<double>(treff);
}

void HentMedMiddelsOrd(benchmark::State& state) {
  auto& db = *fil().handle;
  std::size_t treff = 0;
  for (auto _ : state) {
    // About one visit in fifty matches (hosts 12, 120-129 and 1200-1299): the list fills a good way down.
    auto r = db.hent(std::string("vert12"), 500);
    if (!r) state.SkipWithError(r.error().c_str());
    treff = r ? r->size() : 0;
    benchmark::DoNotOptimize(treff);
  }
  state.counters["rader"] = static_cast<double>(treff);
}

void HentUtenSok(benchmark::State& state) {
  auto& db = *fil().handle;
  std::size_t treff = 0;
  for (auto _ : state) {
    auto r = db.hent(std::nullopt, 500);
    if (!r) state.SkipWithError(r.error().c_str());
    treff = r ? r->size() : 0;
    benchmark::DoNotOptimize(treff);
  }
  state.counters["rader"] = static_cast<double>(treff);
}

void Stat(benchmark::State& state) {
  auto& f = fil();
  for (auto _ : state) {
    auto r = f.handle->stat(f.sti);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

double minst(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double storst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

#define TARVO_HISTORIKK_BENCH(navn)      \
  BENCHMARK(navn)                        \
      ->Unit(benchmark::kMillisecond)    \
      ->Repetitions(7)                   \
      ->ComputeStatistics("min", minst)  \
      ->ComputeStatistics("max", storst) \
      ->ReportAggregatesOnly(true)

// The readers first: the recording adds rows (newer than all others), which would stand in front of every
// listing.
TARVO_HISTORIKK_BENCH(HentMedSok);
TARVO_HISTORIKK_BENCH(HentMedSjeldentOrd);
TARVO_HISTORIKK_BENCH(HentMedMiddelsOrd);
TARVO_HISTORIKK_BENCH(HentUtenSok);
TARVO_HISTORIKK_BENCH(Stat);
TARVO_HISTORIKK_BENCH(LoggBesok);

}  // namespace

BENCHMARK_MAIN();
