// The library in a data folder that cannot be written, in the real browser: with "fyll" the driver stores a
// bookmark in a group and two visits through the program's own databases and ends; with "les", started on
// the same folder once it is read-only, the databases open read-only, the bookmarks page lists the
// bookmark, the history page both visits, and making a group answers the database's error. Each check
// prints one line; the exit code is 0 when every check held.
//
//   skrivebeskyttet_kjoring fyll|les
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/historikk.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::js_tekst;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 10s, .totalt = 30s, .hvile = 100ms}};
const std::string KLAR = "document.readyState === 'complete' && !!window.TarvoI18n";
const std::string RADER = "document.querySelectorAll('#liste .rad').length";
const std::string URL = "https://fjell.test/tur";
const std::string TITTEL = "Fjelltur i Jotunheimen";

void fyll(const shell::App& app) {
  const auto db = app.try_state<tarvo::BokmerkeDb>();
  sjekk(db != nullptr, "the bookmark database is open");
  if (db) {
    const auto gruppe = db->lag_gruppe("Lesestoff");
    sjekk(gruppe.has_value(), "a group is made");
    if (gruppe) sjekk(db->legg_til(gruppe->id, URL, TITTEL, "").has_value(), "the bookmark is stored");
  }
  const auto historikk = tarvo::finn_historikk_db(app);
  sjekk(historikk != nullptr, "the history database is open");
  if (historikk) {
    sjekk(historikk->logg_besok(URL, TITTEL).has_value(), "the first visit is stored");
    sjekk(historikk->logg_besok("https://mat.test/brunost", "Oppskrift på brunost").has_value(),
          "the second visit is stored");
  }
}

void les(const shell::App& app) {
  const auto db = app.try_state<tarvo::BokmerkeDb>();
  sjekk(db != nullptr && db->skrivebeskyttet(), "the bookmark database is open, read-only");
  const auto historikk = tarvo::finn_historikk_db(app);
  sjekk(historikk != nullptr && historikk->skrivebeskyttet(), "the history database is open, read-only");
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");

  sjekk(tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('aapne_bokmerker_fane', {})") ==
            nlohmann::json({{"ok", nullptr}}),
        "the bookmarks tab opens");
  sjekk(vent_paa(app, "main-bokmerker", RADER, "1"), "the bookmarks page lists the bookmark");
  sjekk(vent_paa(app, "main-bokmerker", "document.querySelector('#liste .rad .adresse').textContent",
                 js_tekst(URL)),
        "its row shows its address");

  (void)app.emit_to("main-chrome", "snarvei", "\"vis-historikk\"");
  sjekk(tarvo::e2e::vent_til([&] { return app.webview("main-history").has_value(); }, 30s), "the history tab opens");
  sjekk(vent_paa(app, "main-history", RADER, "2"), "the history page lists both visits");

  const nlohmann::json svar = tarvo::e2e::kall(
      app, "main-chrome", "window.tarvoShell.invoke('lag_gruppe', {navn: 'Ny'}).catch((e) => Promise.reject(String(e)))");
  std::printf("     lag_gruppe answered %s\n", svar.dump().c_str());
  sjekk(svar.contains("feil") && svar["feil"].dump().find("readonly") != std::string::npos,
        "making a group answers the database's error");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = tarvo::e2e::argumenter(argc, argv, 1, "skrivebeskyttet_kjoring fyll|les");
  if (!arg) return 2;
  const bool fyller = (*arg)[0] == "fyll";
  return tarvo::e2e::kjor_programmet_med_forer([fyller](const shell::App& a) { fyller ? fyll(a) : les(a); });
}
