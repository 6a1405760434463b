// The bookmark search over a large library in the real browser (its start-up, state, router, pages on the
// Qt backend), with a driver thread that plays the user. Before the program opens its databases, its
// folder gets a library of 5,000 bookmarks, each with a 20 KB snapshot of made-up words (about one word in
// ten begins with "t"; one snapshot holds the word "sjeldenord"). The driver opens the bookmarks page and
// measures its first drawing of every row, searches for "t" while the chrome page keeps asking the
// program for its state, and lets a newer search supersede an older one. Each check prints one line; the
// exit code is 0 when every check held.
//
//   bokmerke_sok_kjoring
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::js_tekst;
using tarvo::e2e::sjekk;

constexpr int ANTALL = 5000;
constexpr std::size_t SNAPSHOT_BYTES = 20 * 1024;
constexpr int SJELDEN_ID = 4711;

constexpr tarvo::e2e::Eval eval{20s};
constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 20s, .totalt = 120s, .hvile = 100ms}};

// Word i of a made-up vocabulary, written from syllables (two of the twenty begin with "t").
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

// The library, written in one transaction straight into the file the program will open.
bool lag_bibliotek(const std::filesystem::path& sti) {
  auto db = tarvo::BokmerkeDb::aapne(sti);
  if (!db) {
    std::fprintf(stderr, "kunne ikke lage biblioteket: %s\n", db.error().c_str());
    return false;
  }
  bool ok = true;
  (void)(*db)->med_tilkobling([&](sqlite3* c) {
    std::mt19937 rng(22);
    std::uniform_int_distribution<std::uint32_t> velg(0, 7999);
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(c, "INSERT INTO grupper (navn, sortering, opprettet_ms) VALUES ('Arkiv', 1, 1)", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO bokmerker (gruppe_id, url, tittel, favicon, opprettet_ms, endret_ms, "
                       "snapshot, snapshot_ms) VALUES (?1, ?2, ?3, '', ?4, ?4, ?5, 1)",
                       -1, &s, nullptr);
    for (int i = 1; i <= ANTALL; ++i) {
      std::string tekst;
      tekst.reserve(SNAPSHOT_BYTES + 32);
      if (i == SJELDEN_ID) tekst += "sjeldenord ";
      while (tekst.size() < SNAPSHOT_BYTES) tekst += ord(velg(rng)) + (velg(rng) % 12 == 0 ? ".\n\n" : " ");
      const std::string url = "https://side" + std::to_string(i) + ".example/";
      const std::string tittel = "Artikkel nummer " + std::to_string(i);
      sqlite3_reset(s);
      if (i % 4 == 0) {
        sqlite3_bind_null(s, 1);
      } else {
        sqlite3_bind_int64(s, 1, 1);
      }
      sqlite3_bind_text(s, 2, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 3, tittel.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 4, 1'700'000'000'000 + i);
      sqlite3_bind_text(s, 5, tekst.c_str(), static_cast<int>(tekst.size()), SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(c,
                            "INSERT INTO bokmerker_fts(bm_id, tittel, innhold) SELECT id, tittel, snapshot "
                            "FROM bokmerker",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  });
  return ok;
}

std::string median_min_maks(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char buf[128];
  std::snprintf(buf, sizeof buf, "min %.0f ms, median %.0f ms, max %.0f ms", v.front(), v[v.size() / 2],
                v.back());
  return buf;
}

const std::string RADER = "document.querySelectorAll('#liste .rad').length";
const std::string TELLER = "document.querySelector('#teller').textContent";
const std::string TEGNET =
    "(performance.getEntriesByName('bokmerker-tegnet')[0] || {startTime: null}).startTime";

// Types `tekst` into the search field as the user does (the page's input event).
bool skriv_sok(const shell::App& app, const std::string& tekst) {
  return eval(app, "main-bokmerker",
              "(function(){var e=document.querySelector('#sok');e.value=" + js_tekst(tekst) +
                  ";e.dispatchEvent(new Event('input',{bubbles:true}));return true;})()") == "true";
}

void forer(const shell::App& app) {
  auto db = app.try_state<tarvo::BokmerkeDb>();
  sjekk(db != nullptr, "the bookmark database is open");
  if (!db) return;
  sjekk(db->hent_alle(std::nullopt).value_or(std::vector<tarvo::Bokmerke>{}).size() == ANTALL,
        "the library holds 5000 bookmarks");
  sjekk(vent_paa(app, "main-chrome", "document.querySelectorAll('#bokmerke-pills .bm-pill[data-gid]').length", "1"),
        "the chrome page shows the group's pill");

  // The bookmarks page draws every row; its first drawing is measured over five loads.
  const nlohmann::json aapnet =
      tarvo::e2e::kall(
      app, "main-chrome",
      "window.tarvoShell.invoke('aapne_bokmerker_fane', {}).catch((e) => Promise.reject(String(e)))");
  if (aapnet != nlohmann::json({{"ok", nullptr}})) std::printf("     aapne_bokmerker_fane: %s\n", aapnet.dump().c_str());
  sjekk(aapnet == nlohmann::json({{"ok", nullptr}}), "the bookmarks tab opens");
  std::vector<double> tider;
  for (int gang = 0; gang < 5; ++gang) {
    // The old document is marked before the reload, so the waits below see the new one's rows and mark.
    if (gang > 0) (void)eval(app, "main-bokmerker", "window.__gammel = true, location.reload(), true");
    const bool alle = vent_paa(app, "main-bokmerker", "!window.__gammel && " + RADER + " === " +
                                   std::to_string(ANTALL), "true");
    double tid = -1;
    const bool tegnet = tarvo::e2e::vent_til(
        [&] {
          const std::string t = eval(app, "main-bokmerker", "window.__gammel ? null : " + TEGNET).value_or("null");
          char* slutt = nullptr;
          const double v = std::strtod(t.c_str(), &slutt);
          if (t == "null" || slutt == t.c_str()) return false;
          tid = v;
          return true;
        },
        30s);
    if (!alle || !tegnet) {
      sjekk(false, "every row is in the page and drawn (load " + std::to_string(gang + 1) + ")");
      return;
    }
    tider.push_back(tid);
  }
  sjekk(true, "every one of the 5000 rows is in the page at each of 5 loads");
  std::printf("     first drawing of the bookmarks page over 5000 bookmarks: %s\n",
              median_min_maks(tider).c_str());
  sjekk(eval(app, "main-bokmerker", TELLER) == "\"5000 bookmarks\"", "the counter says 5000 bookmarks");

  // Where the first drawing's time goes: the two listing commands as the page calls them, and the page's
  // own work up to its parsed document.
  const auto deler = tarvo::e2e::kall(
      app, "main-bokmerker",
      "(async () => { const t0 = performance.now(); await window.tarvoShell.invoke('hent_alle_bokmerker', "
      "{ soke: null }); const t1 = performance.now(); await window.tarvoShell.invoke('hent_grupper', {}); "
      "const nav = performance.getEntriesByType('navigation')[0]; return { alle: t1 - t0, "
      "grupper: performance.now() - t1, dokument: nav ? nav.domContentLoadedEventEnd : null }; })()");
  std::printf("     of which: hent_alle_bokmerker %s\n", deler.dump().c_str());

  // The chrome's answers on this machine with nothing else to do, for comparison.
  const auto stille = tarvo::e2e::kall(
      app, "main-chrome",
      "(async () => { let maks = 0; for (let i = 0; i < 100; ++i) { const t0 = performance.now(); "
      "await window.tarvoShell.invoke('hent_state', {}); maks = Math.max(maks, performance.now() - t0); "
      "await new Promise((r) => setTimeout(r, 20)); } return maks; })()");
  std::printf("     the chrome's slowest of 100 hent_state without a search: %s ms\n", stille.dump().c_str());

  // A one-letter search while the chrome page asks for the program's state every 20 ms. The search is
  // asked from the bookmarks page, which notes when its answer came; the chrome's answers are timed from
  // the search's start to its answer (the drawing of the hits afterwards is the page's own work).
  sjekk(eval(app, "main-chrome",
             "(function(){window.__probe={prover:[],stopp:false};(async function(){"
             "while(!window.__probe.stopp){var t0=Date.now(),p0=performance.now();"
             "await window.tarvoShell.invoke('hent_state',{});"
             "window.__probe.prover.push([t0,performance.now()-p0]);"
             "await new Promise(function(r){setTimeout(r,20);});}})();"
             "return true;})()") == "true",
        "the chrome page starts asking for its state");
  sjekk(eval(app, "main-bokmerker",
             "(function(){window.__sok={start:Date.now()};window.tarvoShell.invoke('sok_bokmerker',{q:'t'})"
             ".then(function(v){window.__sok.svar=Date.now();window.__sok.n=v.length;},"
             "function(e){window.__sok.svar=Date.now();window.__sok.feil=String(e);});return true;})()") ==
            "true",
        "search for t");
  const auto sok = tarvo::e2e::vent_paa_json(app, "main-bokmerker",
                                             "window.__sok.svar ? JSON.stringify(window.__sok) : null",
                                             {.svar = 20s, .totalt = 300s, .hvile = 100ms});
  (void)eval(app, "main-chrome", "window.__probe.stopp = true");
  sjekk(sok.is_object() && sok.contains("n"), "the search for t answers");
  if (!sok.is_object() || !sok.contains("n")) return;
  const auto prover = tarvo::e2e::vent_paa_json(app, "main-chrome", "JSON.stringify(window.__probe.prover)");
  const std::int64_t fra = sok.value("start", std::int64_t{0});
  const std::int64_t til = sok.value("svar", std::int64_t{0});
  int under = 0;
  double maks = 0;
  std::vector<double> tider_under;
  double maks_slutt = 0;  // how long before the answer's arrival the slowest one ended
  for (const auto& p : prover) {
    const double start = p.at(0).get<double>(), tid = p.at(1).get<double>();
    if (start >= static_cast<double>(fra) && start + tid <= static_cast<double>(til)) {
      ++under;
      if (tid > maks) maks_slutt = static_cast<double>(til) - (start + tid);
      maks = std::max(maks, tid);
      tider_under.push_back(tid);
    }
  }
  std::printf("     the slowest ended %.0f ms before the search's answer reached the page\n", maks_slutt);
  std::sort(tider_under.rbegin(), tider_under.rend());
  std::string verste;
  for (std::size_t i = 0; i < tider_under.size() && i < 5; ++i) verste += " " + std::to_string(tider_under[i]);
  std::printf("     the five slowest answers during the search (ms):%s\n", verste.c_str());
  const int treff = sok.value("n", 0);
  std::printf("     the search for t: %d hits in %lld ms; meanwhile the chrome answered %d times, the slowest in "
              "%.1f ms\n",
              treff, static_cast<long long>(til - fra), under, maks);
  sjekk(treff > 4000, "t is found in most snapshots");
  sjekk(under >= 5, "the chrome asked while the search ran");
  // The figure to read is the slowest answer against 0.1 s (printed above; on a quiet machine only the
  // hand-over of the search's large answer to its page comes near it). What must never happen is the
  // chrome waiting for the search itself, which would hold an answer for most of the search's time: the
  // check is bound to the search's length, so a busy machine does not fail it and a search on the main
  // thread always does.
  const double grense = std::max(500.0, 0.25 * static_cast<double>(til - fra));
  std::printf("     the slowest answer %s 0.1 s; the check's bound is %.0f ms\n",
              maks <= 100.0 ? "was within" : "was over", grense);
  sjekk(maks <= grense, "the chrome's hent_state never waited for the search");

  // The same search typed: every hit drawn.
  sjekk(skriv_sok(app, "t"), "type t in the search field");
  sjekk(vent_paa(app, "main-bokmerker", TELLER, js_tekst(std::to_string(treff) + " results"), 300s),
        "the page shows the hits");
  sjekk(eval(app, "main-bokmerker", RADER) == std::to_string(treff), "every hit has its row");

  // Back to the grouped view, then an older search superseded by a newer one. The newer is asked right
  // behind the older, in the same turn of the page's event loop, so the older is still under way however
  // fast the machine: it answers "interrupted" and no list, the newer its one hit.
  sjekk(skriv_sok(app, ""), "clear the search field");
  sjekk(vent_paa(app, "main-bokmerker", TELLER, "\"5000 bookmarks\""), "the grouped view is back");
  sjekk(eval(app, "main-bokmerker",
             "(function(){window.__eldre=null;window.__nyere=null;var i=window.tarvoShell.invoke;"
             "i('sok_bokmerker',{q:'t'}).then("
             "function(v){window.__eldre={ok:v.length};},function(e){window.__eldre={feil:e};});"
             "i('sok_bokmerker',{q:'sjeldenord'}).then("
             "function(v){window.__nyere={ok:v.length};},function(e){window.__nyere={feil:e};});"
             "return true;})()") == "true",
        "a search for t, and right behind it one for sjeldenord, from the page");
  sjekk(vent_paa(app, "main-bokmerker", "JSON.stringify(window.__eldre)",
                 js_tekst(R"({"feil":"interrupted"})")),
        "the older search answered interrupted");
  sjekk(vent_paa(app, "main-bokmerker", "JSON.stringify(window.__nyere)", js_tekst(R"({"ok":1})")),
        "the newer search answered its one hit");

  // Typed: t, then sjeldenord before the page's pause after typing is over. The page asks once, for the
  // text as it stands when the typing pauses, and draws only that answer.
  sjekk(eval(app, "main-bokmerker",
             "(function(){window.__tellere=[];new MutationObserver(function(){"
             "window.__tellere.push(document.querySelector('#teller').textContent);})"
             ".observe(document.querySelector('#teller'),{childList:true,characterData:true,subtree:true});"
             "var e=document.querySelector('#sok');"
             "e.value='t';e.dispatchEvent(new Event('input',{bubbles:true}));"
             "e.value='sjeldenord';e.dispatchEvent(new Event('input',{bubbles:true}));return true;})()") ==
            "true",
        "type t, then sjeldenord");
  sjekk(vent_paa(app, "main-bokmerker", TELLER, "\"1 results\""), "the newest search's answer is drawn");
  sjekk(vent_paa(app, "main-bokmerker", "JSON.stringify(window.__tellere)", js_tekst(R"(["1 results"])")),
        "the page drew only the newest answer");
  sjekk(vent_paa(app, "main-bokmerker", RADER, "1") &&
            eval(app, "main-bokmerker", "document.querySelector('#liste .rad .adresse').textContent") ==
                js_tekst("https://side" + std::to_string(SJELDEN_ID) + ".example/"),
        "its one row is the bookmark with the rare word");
}

}  // namespace

int main() {
  shell::AppBuilder builder = tarvo::bygg_app(tarvo::innebygde_lister());
  builder.setup([](shell::App& app) -> shell::Result<void> {
    const auto mappe = app.app_data_dir();
    if (!mappe) {
      std::fprintf(stderr, "ingen programmappe\n");
      app.exit(1);
    } else {
      std::filesystem::create_directories(*mappe);
      if (!lag_bibliotek(*mappe / "bokmerker.db")) tarvo::e2e::sjekk(false, "the library is written");
    }
    if (auto r = tarvo::oppsett(app); !r) return r;
    tarvo::e2e::start_forer(app, forer);
    return {};
  });
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) {
    std::fprintf(stderr, "%s\n", kontekst.error().text.c_str());
    return 101;
  }
  // The chrome's update check asks a closed port on this machine: no name is looked up, nothing leaves it.
  kontekst->updater.endpoints = {"https://127.0.0.1:9/manifest.json"};
  return std::move(builder).run(std::move(*kontekst), shell::qt::make_backend());
}
