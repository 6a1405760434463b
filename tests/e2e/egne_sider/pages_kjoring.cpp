// The browser with a test driver beside it, for the menu, the settings page and the interface language.
// After the setup hook has opened "main", a thread plays the user through the chrome, the menu popup and the
// settings tab, and checks what the program shows and stores; then the program ends with exit code 0 when
// every check held, 1 otherwise.
//
//   pages_kjoring forste   the menu opens under its button and the button closes it; the language chosen in
//                          the menu and on the settings page retranslates the chrome, the menu and the
//                          settings page; Norwegian and cookie answering off are saved
//   pages_kjoring andre    the next start shows the saved choices
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/felles/popup.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;

using tarvo::e2e::sjekk;

constexpr tarvo::e2e::Eval eval{10s};
// Polls `skript` until it gives `forventet` (JSON text) or the time is up; true when it did.
constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 10s, .totalt = 20s, .hvile = 100ms}};
constexpr tarvo::e2e::VentTil vent_til{10s};

const std::string KLAR = "document.readyState === 'complete' && !!window.TarvoI18n";
const std::string MENYKNAPP_TITTEL = "document.getElementById('meny-knapp').title";
const std::string INNST_OVERSKRIFT = "document.querySelector('#sidebar h1').textContent";

// Without a window manager, Xvfb hands the keyboard focus around on its own while windows appear; a popup
// that loses it closes, as it should. So a menu that closed before its page was up is opened once more.
void apne_meny(const shell::App& app) {
  bool apen = false;
  for (int forsok = 0; forsok < 3 && !apen; ++forsok) {
    if (app.window("meny-popup"))
      eval(app, "main-chrome", "document.getElementById('meny-knapp').click(); true");
    eval(app, "main-chrome", "document.getElementById('meny-knapp').click(); true");
    apen = vent_til([&] { return app.window("meny-popup").has_value(); }) &&
           vent_paa(app, "meny-popup", KLAR, "true", 10s) && app.window("meny-popup").has_value();
  }
  sjekk(apen, "the menu button opens the popup with its page");
}

void forste_start(const shell::App& app) {
  sjekk(vent_paa(app, "main-chrome", "!!document.querySelector('#faner .fane.aktiv')", "true"),
        "the chrome shows its first tab");
  sjekk(vent_paa(app, "main-chrome", MENYKNAPP_TITTEL, "\"Menu\""), "the chrome starts in English");
  std::this_thread::sleep_for(1s);  // the first window's activation settles

  // Under the button: its right edge minus the popup's width, 4 pixels below it, on the screen.
  const auto kant = eval(app, "main-chrome",
                         "(function(){var r=document.getElementById('meny-knapp').getBoundingClientRect();"
                         "return [Math.max(0, r.right - 240), r.bottom + 4];})()");
  apne_meny(app);
  const auto main = app.window("main");
  const auto popup = app.window("meny-popup");
  if (kant && main && popup) {
    double x = 0, y = 0;
    std::sscanf(kant->c_str(), "[%lf,%lf]", &x, &y);
    const auto indre = main->inner_position();
    const auto skala = main->scale_factor();
    const auto faktisk = popup->outer_position();
    const auto storrelse = popup->inner_size();
    if (indre && skala && faktisk && storrelse) {
      const shell::PhysicalPoint venter = tarvo::popup_skjermpunkt(*indre, *skala, x, y);
      sjekk(std::abs(faktisk->x - venter.x) <= 1 && std::abs(faktisk->y - venter.y) <= 1,
            "the popup's corner is under the button: " + std::to_string(faktisk->x) + "," +
                std::to_string(faktisk->y) + " for " + std::to_string(venter.x) + "," +
                std::to_string(venter.y));
      sjekk(storrelse->width == static_cast<std::uint32_t>(std::lround(240 * *skala)) &&
                storrelse->height == static_cast<std::uint32_t>(std::lround(420 * *skala)),
            "the popup is 240 x 420");
    } else {
      sjekk(false, "window geometry readable");
    }
  } else {
    sjekk(false, "menu button, main window and popup present");
  }

  // The button again closes it. (Focus loss needs a window manager to move the activation, which Xvfb
  // alone lacks; the unit tests cover that path with the headless shell.)
  eval(app, "main-chrome", "document.getElementById('meny-knapp').click(); true");
  sjekk(vent_til([&] { return !app.window("meny-popup").has_value(); }),
        "the menu button closes the open popup");

  // The language switch of the menu: every page follows, the menu stays open.
  apne_meny(app);
  eval(app, "meny-popup", "document.querySelector('.sprak-valg[data-sprak=no]').click(); true");
  sjekk(vent_paa(app, "main-chrome", MENYKNAPP_TITTEL, "\"Meny\""), "the chrome switches to Norwegian");
  sjekk(vent_paa(app, "meny-popup", "document.querySelector('[data-action=historikk] .tekst').textContent",
                 "\"Historikk\""),
        "the menu switches to Norwegian");
  sjekk(app.window("meny-popup").has_value(), "the menu stays open after the language switch");

  // The settings item opens the settings as a tab of this window.
  eval(app, "meny-popup", "document.querySelector('[data-action=innstillinger]').click(); true");
  sjekk(vent_til([&] { return app.webview("main-settings").has_value(); }), "the settings tab opens");
  sjekk(vent_til([&] { return !app.window("meny-popup").has_value(); }), "choosing an item closes the menu");
  sjekk(vent_paa(app, "main-settings", INNST_OVERSKRIFT, "\"⚙ Innstillinger\""),
        "the settings page is Norwegian");
  sjekk(vent_paa(app, "main-chrome", "document.querySelector('#faner .fane.aktiv .tittel').textContent",
                 "\"⚙ Settings\""),
        "the chrome shows the settings tab active with its title");

  // The language chosen on the settings page.
  eval(app, "main-settings", "document.querySelector('.sprak[data-sprak=en]').click(); true");
  sjekk(vent_paa(app, "main-chrome", MENYKNAPP_TITTEL, "\"Menu\""), "the chrome switches back to English");
  sjekk(vent_paa(app, "main-settings", INNST_OVERSKRIFT, "\"⚙ Settings\""),
        "the settings page switches back");

  // Saved for the next start: Norwegian, cookie answering off.
  eval(app, "main-settings", "document.querySelector('.sprak[data-sprak=no]').click(); true");
  sjekk(vent_paa(app, "main-settings", INNST_OVERSKRIFT, "\"⚙ Innstillinger\""), "Norwegian again");
  eval(app, "main-settings", "document.getElementById('cookie-avvis').click(); true");
  const auto mappe = app.app_data_dir();
  std::string fil;
  const bool lagret = vent_til([&] {
    if (mappe) fil = tarvo::e2e::les_fil(*mappe / "innstillinger.json");
    return fil.find("\"sprak\": \"no\"") != std::string::npos &&
           fil.find("\"cookie_avvis\": false") != std::string::npos;
  });
  sjekk(lagret, "innstillinger.json holds the choices: " + fil);
}

void andre_start(const shell::App& app) {
  sjekk(vent_paa(app, "main-chrome", MENYKNAPP_TITTEL, "\"Meny\""), "the chrome starts in Norwegian");
  eval(app, "main-chrome", "window.tarvoShell.invoke('aapne_innstillinger_fane', {}); true");
  sjekk(vent_til([&] { return app.webview("main-settings").has_value(); }), "the settings tab opens");
  sjekk(vent_paa(app, "main-settings", INNST_OVERSKRIFT, "\"⚙ Innstillinger\""),
        "the settings page is Norwegian");
  sjekk(vent_paa(app, "main-settings", "document.querySelector('.sprak.valgt').dataset.sprak", "\"no\""),
        "Norwegian is the marked language");
  sjekk(vent_paa(app, "main-settings", "document.getElementById('cookie-avvis').checked", "false"),
        "cookie answering is off");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = tarvo::e2e::argumenter(argc, argv, 1, "pages_kjoring forste|andre");
  if (!arg) return 2;
  const std::string fase = (*arg)[0];
  return tarvo::e2e::kjor_programmet_med_forer([fase](const shell::App& a) {
    if (fase == "forste") {
      forste_start(a);
    } else {
      andre_start(a);
    }
  });
}
