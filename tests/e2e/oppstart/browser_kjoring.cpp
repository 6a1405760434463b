// The browser itself (its start-up, state, router and setup hook, on the Qt backend) with a test driver
// beside it. After the setup hook has opened the windows, a thread plays the user through the chrome page
// (typing into the address bar, clicking the tab strip with the mouse) and checks what the program shows
// and stores; then the program ends with exit code 0 when every check held, 1 otherwise.
//
//   browser_kjoring forste <page address> <screenshot.png>   first start: main with one new-tab page, then a
//                                                            navigation from the address bar, then tabs
//                                                            opened, switched and closed by mouse clicks
//   browser_kjoring andre <page address>                     second start: the session comes back
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/felles/json.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "tests/e2e/fixture/chrome_mus.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;

struct Oppgave {
  std::string fase;
  std::string adresse;
  std::string bilde;
};

using tarvo::e2e::klikk;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::Eval eval{10s};
// Polls `skript` until it gives `forventet` (JSON text) or the time is up; the last value it gave.
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = 10s, .totalt = 30s, .hvile = 100ms}};

tarvo::AppState tilstand(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  return vakt ? **vakt : tarvo::AppState{};
}

void ta_bilde(const shell::App& app, const std::string& sti) {
  auto ferdig = std::make_shared<std::promise<bool>>();
  auto svar = ferdig->get_future();
  app.post_main([ferdig, sti] {
    QScreen* skjerm = QGuiApplication::primaryScreen();
    ferdig->set_value(skjerm != nullptr && skjerm->grabWindow(0).save(QString::fromStdString(sti), "PNG"));
  });
  sjekk(svar.wait_for(10s) == std::future_status::ready && svar.get(), "screenshot " + sti);
}

// The addresses of the web views that lie on the tab area of "main" (below the chrome, not parked).
std::vector<std::string> viste_faner(const shell::App& app) {
  auto ferdig = std::make_shared<std::promise<std::vector<std::string>>>();
  auto svar = ferdig->get_future();
  app.post_main([ferdig] {
    std::vector<std::string> ut;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowTitle() != QString::fromUtf8("🔷 Tarvonett 📖")) continue;
      for (auto* v : w->findChildren<QWebEngineView*>()) {
        if (v->pos() == QPoint(0, 114)) ut.push_back(v->url().toString().toStdString());
      }
    }
    ferdig->set_value(std::move(ut));
  });
  if (svar.wait_for(10s) != std::future_status::ready) return {};
  return svar.get();
}

const std::string ANTALL_FANER = "document.querySelectorAll('#faner .fane').length";
const std::string AKTIV_FANE = "(document.querySelector('#faner .fane.aktiv') || {id: ''}).id";
const std::string ADRESSELINJE = "document.getElementById('adresselinje').value";

void forste_start(const shell::App& app, const Oppgave& o) {
  // main with exactly one tab, a new-tab page, shown and drawn by the chrome.
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-1\"") == "\"fane-1\"",
        "the chrome shows tab 1 active");
  sjekk(eval(app, "main-chrome", ANTALL_FANER) == "1", "the chrome shows one tab");
  tarvo::AppState s = tilstand(app);
  sjekk(s.vinduer.size() == 1 && s.vinduer.contains("main"), "one window, main");
  sjekk(s.vindu_teller == 1, "window counter 1");
  if (s.vinduer.contains("main")) {
    const auto& main = s.vinduer.at("main");
    sjekk(main.fane_etiketter.size() == 1 && main.fane_urler.contains(1) && main.fane_urler.at(1).empty(),
          "its one tab is a new-tab page");
  }
  sjekk(vent_paa(app, "fane-1", "location.href", "\"tarvo://tarvo.localhost/nyfane.html\"") ==
            "\"tarvo://tarvo.localhost/nyfane.html\"",
        "the tab shows nyfane.html");
  sjekk(vent_paa(app, "fane-1", "document.getElementById('motor-merke').textContent",
                 "\"Search with duckduckgo.com\"") == "\"Search with duckduckgo.com\"",
        "the new-tab page names the search engine of the settings");

  if (!o.bilde.empty())
    ta_bilde(app, std::filesystem::path(o.bilde).replace_extension().string() + "_nyfane.png");

  // The user types an address into the bar and presses Enter.
  eval(app, "main-chrome",
       "(function(){var a=document.getElementById('adresselinje');a.focus();a.value=" +
           tarvo::json_streng(o.adresse) +
           ";document.getElementById('adresse-form').requestSubmit();return true;})()");
  const std::string bar = vent_paa(app, "main-chrome", ADRESSELINJE, tarvo::json_streng(o.adresse));
  sjekk(bar == tarvo::json_streng(o.adresse), "the address bar shows the page: " + bar);
  sjekk(vent_paa(app, "fane-1", "document.title", "\"Fixture side\"") == "\"Fixture side\"",
        "the page loaded");
  const auto mappe = app.app_data_dir();
  const std::string forventet =
      "{\"vinduer\":[{\"faner\":[" + tarvo::json_streng(o.adresse) + "],\"aktiv\":0}]}";
  std::string session;
  for (int i = 0; i < 50 && session != forventet; ++i) {
    if (mappe) session = tarvo::e2e::les_fil(*mappe / "session.json");
    std::this_thread::sleep_for(100ms);
  }
  sjekk(session == forventet, "session.json: " + session);
  // Let the page paint before the picture.
  std::this_thread::sleep_for(500ms);
  ta_bilde(app, o.bilde);

  // The tab strip by mouse: "+" opens a tab, a click on a tab shows it, its close mark closes it; each
  // through the page's own commands.
  const auto aktiv_i_main = [&app] {
    const tarvo::AppState s = tilstand(app);
    return s.vinduer.contains("main") && s.vinduer.at("main").aktiv ? *s.vinduer.at("main").aktiv : 0u;
  };
  const auto faner_i_main = [&app] {
    const tarvo::AppState s = tilstand(app);
    return s.vinduer.contains("main") ? s.vinduer.at("main").fane_etiketter.size() : 0u;
  };
  sjekk(klikk(app, "#ny-fane-knapp"), "click on +");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-2\"") == "\"fane-2\"", "+ opened tab 2, shown");
  sjekk(eval(app, "main-chrome", ANTALL_FANER) == "2" && faner_i_main() == 2, "two tabs");
  sjekk(vent_paa(app, "main-chrome", ADRESSELINJE, "\"\"") == "\"\"", "the bar is empty on the new-tab page");
  // A reload is no step back: the back button stays off though the tab's navigation hook ran twice.
  const auto lengde_fane_2 = [&app] {
    const tarvo::AppState s = tilstand(app);
    const auto v = s.vinduer.find("main");
    if (v == s.vinduer.end() || !v->second.fane_nav.contains(2)) return std::uint64_t{0};
    return v->second.fane_nav.at(2).lengde;
  };
  sjekk(klikk(app, "#knapp-last"), "click on reload");
  for (int i = 0; i < 100 && lengde_fane_2() < 2; ++i) std::this_thread::sleep_for(50ms);
  sjekk(lengde_fane_2() == 2, "the reload reached the navigation hook");
  sjekk(vent_paa(app, "fane-2", "document.readyState", "\"complete\"") == "\"complete\"", "reloaded");
  std::this_thread::sleep_for(300ms);
  sjekk(eval(app, "main-chrome",
             "document.getElementById('knapp-tilbake').classList.contains('deaktivert')") == "true",
        "back stays off after a reload");

  sjekk(klikk(app, "#fane-1 .tittel"), "click on tab 1");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-1\"") == "\"fane-1\"", "tab 1 shown by the chrome");
  sjekk(aktiv_i_main() == 1, "tab 1 is the window's active tab");
  sjekk(vent_paa(app, "main-chrome", ADRESSELINJE, tarvo::json_streng(o.adresse)) ==
            tarvo::json_streng(o.adresse),
        "the bar shows tab 1's page again");
  sjekk(viste_faner(app) == std::vector<std::string>{o.adresse}, "tab 1 alone lies on the tab area");
  sjekk(eval(app, "main-chrome",
             "document.getElementById('knapp-tilbake').classList.contains('deaktivert')") == "false",
        "back is on for tab 1, which came from its new-tab page");

  sjekk(klikk(app, "#fane-2 .tittel"), "click on tab 2");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-2\"") == "\"fane-2\"" && aktiv_i_main() == 2,
        "tab 2 shown again");
  sjekk(viste_faner(app) == std::vector<std::string>{"tarvo://tarvo.localhost/nyfane.html"},
        "tab 2 alone lies on the tab area, tab 1 parked");
  // The close mark of the shown tab: it goes, the other one is shown.
  sjekk(klikk(app, "#fane-2 .lukk"), "click on tab 2's close mark");
  sjekk(vent_paa(app, "main-chrome", ANTALL_FANER, "1") == "1", "the chrome shows one tab");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-1\"") == "\"fane-1\"", "tab 1 shown in its place");
  sjekk(faner_i_main() == 1 && aktiv_i_main() == 1 && !app.webview("fane-2"), "tab 2 and its web view gone");

  // The close mark of a tab in the background shows under the pointer, and closes only that tab.
  sjekk(klikk(app, "#ny-fane-knapp"), "click on + again");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-3\"") == "\"fane-3\"", "tab 3 opened, shown");
  sjekk(klikk(app, "#fane-1 .tittel"), "click on tab 1 again");
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-1\"") == "\"fane-1\"", "tab 1 shown");
  sjekk(klikk(app, "#fane-3 .lukk"), "click on the close mark of tab 3 in the background");
  sjekk(vent_paa(app, "main-chrome", ANTALL_FANER, "1") == "1", "tab 3 gone from the strip");
  sjekk(faner_i_main() == 1 && aktiv_i_main() == 1, "tab 1 still shown, alone");
  if (mappe) session = tarvo::e2e::les_fil(*mappe / "session.json");
  sjekk(session == forventet, "session.json after closing the new-tab pages: " + session);
}

void andre_start(const shell::App& app, const Oppgave& o) {
  sjekk(vent_paa(app, "main-chrome", AKTIV_FANE, "\"fane-1\"") == "\"fane-1\"", "the restored tab is active");
  tarvo::AppState s = tilstand(app);
  sjekk(s.vinduer.size() == 1 && s.vinduer.contains("main"), "one window, main");
  sjekk(s.vindu_teller == 1, "window counter 1 after restoring one window");
  sjekk(!s.gjenoppretter, "the restore has ended");
  if (s.vinduer.contains("main")) {
    const auto& main = s.vinduer.at("main");
    sjekk(main.fane_urler.size() == 1 && main.fane_urler.begin()->second == o.adresse,
          "the saved address is open again");
  }
  sjekk(vent_paa(app, "fane-1", "document.title", "\"Fixture side\"") == "\"Fixture side\"",
        "the restored page loaded");
  const std::string bar = vent_paa(app, "main-chrome", ADRESSELINJE, tarvo::json_streng(o.adresse));
  sjekk(bar == tarvo::json_streng(o.adresse), "the address bar shows the restored page: " + bar);
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg =
      tarvo::e2e::argumenter(argc, argv, 2, "browser_kjoring forste|andre <address> [screenshot]");
  if (!arg) return 2;
  const Oppgave oppgave{(*arg)[0], (*arg)[1], argc > 3 ? argv[3] : ""};

  return tarvo::e2e::kjor_programmet_med_forer([oppgave](const shell::App& a) {
    if (oppgave.fase == "forste") {
      forste_start(a, oppgave);
    } else {
      andre_start(a, oppgave);
    }
  });
}
