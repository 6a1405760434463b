// The browser with a test driver beside it, for the history: after the setup hook has opened "main" (and
// the history database in the temporary application folder), a thread plays the user: it visits two
// pages from the address bar, opens the history tab the way Ctrl+H does, finds a visit by a word of its
// title, removes it, compares the settings page's figures with the database, and opens a visit from the
// history in a new tab. The program ends with exit code 0 when every check held, 1 otherwise.
//
//   historikk_kjoring <first page> <second page>
//
// The launcher serves both pages under host names of their own, as the web engine's HTTP proxy.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/historikk.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;

using tarvo::e2e::js_tekst;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::Eval eval{10s};
// Polls `skript` until it gives `forventet` (JSON text) or the time is up; true when it did.
constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 10s, .totalt = 30s, .hvile = 100ms}};
constexpr tarvo::e2e::VentTil vent_til{30s, 100ms};

std::vector<tarvo::Besok> besok(const shell::App& app) {
  const auto db = tarvo::finn_historikk_db(app);
  if (!db) return {};
  return db->hent(std::nullopt, 5000).value_or(std::vector<tarvo::Besok>{});
}

// The size text the pages show for `bytes`.
std::string storrelse(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  if (bytes < 1048576) return std::to_string(std::llround(static_cast<double>(bytes) / 1024)) + " KB";
  char tekst[32];
  std::snprintf(tekst, sizeof tekst, "%.1f MB", static_cast<double>(bytes) / 1048576);
  return tekst;
}

const std::string RADER = "document.querySelectorAll('#liste .rad').length";
const std::string KLAR = "document.readyState === 'complete' && !!window.TarvoI18n";

void kjor(const shell::App& app, const std::string& forste, const std::string& andre) {
  sjekk(tarvo::finn_historikk_db(app) != nullptr, "the history database opened at start-up");
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");

  // Two visits from the address bar: two rows, with their titles, the newest first.
  for (const std::string& url : {forste, andre}) {
    const auto svar = tarvo::e2e::kall(app, "main-chrome",
                                       "window.tarvoShell.invoke('naviger', {input: " + js_tekst(url) + "})");
    sjekk(svar == nlohmann::json{{"ok", nullptr}}, "naviger " + url + ": " + svar.dump());
    sjekk(vent_til([&] {
            const auto b = besok(app);
            return !b.empty() && b.front().url == url && !b.front().tittel.empty();
          }),
          "the load of " + url + " is recorded with its title");
  }
  const auto to = besok(app);
  sjekk(to.size() == 2, "two page loads, two rows: " + std::to_string(to.size()));
  if (to.size() == 2) {
    sjekk(to[0].url == andre && to[0].tittel == "Oppskrift på brunost", "the second visit: " + to[0].tittel);
    sjekk(to[1].url == forste && to[1].tittel == "Fjellturer i Jotunheimen",
          "the first visit: " + to[1].tittel);
  }

  // History, as Ctrl+H asks the chrome for it: the history tab lists both under today.
  (void)app.emit_to("main-chrome", "snarvei", "\"vis-historikk\"");
  sjekk(vent_til([&] { return app.webview("main-history").has_value(); }), "the history tab opened");
  const std::string h = "main-history";
  sjekk(vent_paa(app, h, RADER, "2"), "the history page lists two visits");
  sjekk(vent_paa(app, h, "Array.from(document.querySelectorAll('.dag')).map((e) => e.textContent).join('|')",
                 "\"Today\""),
        "both under Today");
  sjekk(vent_paa(app, h, "Array.from(document.querySelectorAll('.navn')).map((e) => e.textContent).join('|')",
                 js_tekst("Oppskrift på brunost|Fjellturer i Jotunheimen")),
        "the rows show the titles, newest first");
  sjekk(vent_paa(app, h, "document.getElementById('teller').textContent.startsWith('2 entries · ')", "true"),
        "the counter shows two entries");

  // A word of one title finds that visit alone; its remove button deletes it from the database.
  sjekk(eval(app, h,
             "(() => { const s = document.getElementById('sok'); s.value = 'brunost';"
             " s.dispatchEvent(new Event('input')); return true; })()") == "true",
        "search typed");
  sjekk(vent_paa(app, h, RADER, "1"), "the search finds one visit");
  sjekk(vent_paa(app, h, "document.querySelector('.rad .adresse').textContent", js_tekst(andre)),
        "the one found is the brunost page");
  sjekk(eval(app, h, "document.querySelector('.rad .fjern').click(), true") == "true", "remove clicked");
  sjekk(vent_paa(app, h, RADER, "0"), "the row went from the list");
  sjekk(vent_til([&] { return besok(app).size() == 1; }), "the visit went from the database");
  const auto en = besok(app);
  sjekk(en.size() == 1 && en[0].url == forste, "the other visit stays");
  sjekk(vent_paa(app, h, "document.getElementById('teller').textContent.startsWith('1 entries · ')", "true"),
        "the counter follows");

  // The settings page's figures are the database's.
  const auto svar =
      tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('aapne_innstillinger_fane')");
  sjekk(svar == nlohmann::json{{"ok", nullptr}}, "settings tab asked for: " + svar.dump());
  const std::string s = "main-settings";
  sjekk(vent_til([&] { return app.webview(s).has_value(); }) && vent_paa(app, s, KLAR, "true"),
        "the settings tab is up");
  sjekk(eval(app, s, "document.querySelector('.nav-punkt[data-panel=personvern]').click(), true") == "true",
        "privacy panel opened");
  const auto db = tarvo::finn_historikk_db(app);
  const auto sti = tarvo::historikk_db_sti(app);
  const auto stat = db && sti ? db->stat(*sti) : std::unexpected(std::string("no database"));
  sjekk(stat.has_value() && stat->antall == 1, "the database holds one visit");
  if (stat) {
    sjekk(vent_paa(app, s, "document.getElementById('stat-antall').textContent", "\"1\""),
          "the settings page counts one entry");
    sjekk(vent_paa(app, s, "document.getElementById('stat-storrelse').textContent",
                   js_tekst(storrelse(stat->bytes))),
          "the settings page shows the file's size: " + storrelse(stat->bytes));
    sjekk(vent_paa(app, s, "document.getElementById('stat-eldste').textContent !== '—'", "true"),
          "the settings page shows the oldest visit's date");
  }

  // A visit clicked on the history page opens in a new web-page tab; the history tab stays the history.
  (void)app.emit_to("main-chrome", "snarvei", "\"vis-historikk\"");
  sjekk(eval(app, h,
             "(() => { const s = document.getElementById('sok'); s.value = '';"
             " s.dispatchEvent(new Event('input')); return true; })()") == "true",
        "search cleared");
  sjekk(vent_paa(app, h, RADER, "1"), "the remaining visit is listed");
  sjekk(eval(app, h, "document.querySelector('.rad .navn').click(), true") == "true", "row clicked");
  const bool ny_fane = vent_til([&] {
    for (const shell::WebView& w : app.webviews()) {
      if (w.label().starts_with("fane-") && w.label() != "fane-1" && w.url().value_or("") == forste)
        return true;
    }
    return false;
  });
  sjekk(ny_fane, "a new web-page tab shows the visit's address");
  sjekk(vent_paa(app, h, "location.href", js_tekst("tarvo://tarvo.localhost/history.html")),
        "the history tab still shows the history page");
  sjekk(vent_paa(app, "main-chrome", "document.querySelectorAll('#faner .fane').length > 3", "true"),
        "the chrome shows the new tab");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = tarvo::e2e::argumenter(argc, argv, 2, "historikk_kjoring <first page> <second page>");
  if (!arg) return 2;
  return tarvo::e2e::kjor_programmet_med_forer(
      [arg = *arg](const shell::App& a) { kjor(a, arg[0], arg[1]); });
}
