// The shield on the real web engine: the program's state and engine (built from the three bundled lists),
// one window with a web-page tab wired the way the tab opener wires it (request handler, consent script,
// the navigation hook and the page-load hook with the shield's step), and a driver thread that loads the
// fixture pages and checks what the page shows and what the program counted. Exit code 0 when every check
// held, 1 otherwise.
//
//   shield_kjoring <ad page> <consent page> <page with consent frames>
//
// The launcher answers as the web engine's HTTP proxy for every host but 127.0.0.1, so a script from a listed
// ad host would really load if the shield let it through. The ad page lives under a host name of its own
// (the lists switch generic hiding off on 127.0.0.1 and localhost); the consent page on 127.0.0.1.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/fane_hooks.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/lib.hpp"
#include "src/skjold/adblock_com.hpp"
#include "src/skjold/consent_com.hpp"
#include "src/skjold/skjold.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;

using tarvo::e2e::sjekk;

constexpr tarvo::e2e::Eval eval{10s};

// Polls `skript` until it gives `forventet` (JSON text) or the time is up; the last value it gave.
constexpr tarvo::e2e::VentPaa vent_i{{.svar = 10s, .totalt = 20s, .hvile = 100ms}};
std::string vent_paa(const shell::App& app, const std::string& skript, const std::string& forventet,
                     std::chrono::seconds frist = 20s) {
  return vent_i(app, "fane-1", skript, forventet, frist);
}

std::uint32_t telling(const shell::App& app) {
  auto vakt = app.state<tarvo::BlokkertTellingKart>()->laas();
  if (!vakt) return 0;
  const auto it = (*vakt)->find(1);
  return it == (*vakt)->end() ? 0 : it->second;
}
std::vector<std::string> liste(const shell::App& app) {
  auto vakt = app.state<tarvo::BlokkertListeKart>()->laas();
  if (!vakt) return {};
  const auto it = (*vakt)->find(1);
  return it == (*vakt)->end() ? std::vector<std::string>{} : it->second;
}

void naviger(const shell::App& app, const std::string& url) {
  if (const auto webview = app.webview("fane-1")) (void)webview->navigate(url);
}

void kjor(const shell::App& app, const std::string& annonse_side, const std::string& consent_side,
          const std::string& ramme_side) {
  // A script from a listed ad host is blocked before it reaches the network; the page's own runs.
  naviger(app, annonse_side);
  sjekk(vent_paa(app, "document.title", "\"Annonseside\"") == "\"Annonseside\"", "the ad page loaded");
  sjekk(vent_paa(app, "String(window.__egen)", "\"true\"") == "\"true\"", "the page's own script ran");
  sjekk(vent_paa(app, "String(window.__annonseFeilet)", "\"true\"") == "\"true\"",
        "the ad script failed to load");
  sjekk(eval(app, "fane-1", "String(window.__annonse)") == "\"undefined\"", "the ad script never ran");
  sjekk(telling(app) == 1, "one request blocked: " + std::to_string(telling(app)));
  sjekk(liste(app) == std::vector<std::string>{"adnxs.com"}, "the blocked host is recorded");

  // The cosmetic style sheet hides what a generic list rule names, and leaves the rest.
  sjekk(vent_paa(app, "getComputedStyle(document.getElementById('dc')).display", "\"none\"") == "\"none\"",
        "the element a cosmetic rule names is hidden");
  sjekk(eval(app, "fane-1", "getComputedStyle(document.getElementById('vanlig')).display") == "\"block\"",
        "an ordinary element stays");
  sjekk(eval(app, "fane-1", "document.querySelectorAll('style[data-tarvonett=\"adblock\"]').length > 0") ==
            "true",
        "the style element carries data-tarvonett=adblock");

  // The shield panel shows the tab's site and what was blocked there; its switch turns the shield off
  // for the site, which is saved and reloads the tab.
  tarvo::bygg_skjold_panel(app, 1, {100, 100});
  const std::string panel(tarvo::SKJOLD_POPUP);
  sjekk(vent_i(app, panel, "document.getElementById('domene').textContent", "\"nyheter.test\"") ==
            "\"nyheter.test\"",
        "the panel names the site");
  sjekk(eval(app, panel, "document.getElementById('nettsted').classList.contains('skjult')") == "false",
        "the panel shows the switch");
  sjekk(vent_i(app, panel, "document.getElementById('totalt').textContent", "\"1\"") == "\"1\"",
        "the panel's total");
  sjekk(eval(app, panel,
             "Array.from(document.querySelectorAll('#liste .rad')).map(function (r) {"
             " return r.querySelector('.vert').textContent + '=' + r.querySelector('.antall').textContent; })"
             ".join(',')") == "\"adnxs.com=1\"",
        "the panel lists the blocked host with its count");
  sjekk(eval(app, panel, "document.getElementById('bryter').classList.contains('paa')") == "true",
        "the switch shows the shield on");
  sjekk(eval(app, panel, "getComputedStyle(document.getElementById('bryter')).backgroundColor") ==
            "\"rgb(70, 196, 106)\"",
        "the panel's style sheet applies (the switch is green)");
  sjekk(eval(app, panel, "document.getElementById('bryter').click(), true") == "true", "switch clicked");
  sjekk(vent_i(app, panel, "document.getElementById('status-linje').textContent", "\"Reloading…\"") ==
            "\"Reloading…\"",
        "the panel says the tab reloads");
  sjekk(eval(app, panel, "document.getElementById('bryter').classList.contains('paa')") == "false",
        "the switch shows the shield off");
  {
    auto vakt = app.state<tarvo::Laas<tarvo::Innstillinger>>()->laas();
    sjekk(vakt && (*vakt)->shield_av == std::vector<std::string>{"nyheter.test"}, "the site is in shield_av");
  }
  if (const auto popup = app.window(panel)) (void)popup->close();
  shell::App a = app;
  sjekk(vent_paa(app, "String(window.__annonse)", "\"true\"") == "\"true\"",
        "after the reload the ad script runs");
  sjekk(telling(app) == 0, "nothing counted with the shield off");
  sjekk(eval(app, "fane-1", "getComputedStyle(document.getElementById('dc')).display") == "\"inline\"",
        "nothing hidden with the shield off");
  const auto paa = tarvo::sett_shield(1, false, a);
  sjekk(paa.has_value(), "sett_shield paa");

  // A Sourcepoint-style dialog offering only its settings button: opened, refusal waited for, refused.
  naviger(app, consent_side);
  sjekk(vent_paa(app, "String(window.__avvist)", "\"true\"", 30s) == "\"true\"",
        "the consent dialog was refused");
  sjekk(eval(app, "fane-1", "String(window.__godtatt)") == "\"undefined\"", "accept was never pressed");
  sjekk(eval(app, "fane-1", "String(window.__tarvoConsentLoaded)") == "\"true\"", "the consent guard is set");
  sjekk(eval(app, "fane-1", "String(window.__avvisKlikk)") == "\"1\"", "refused once, however often it ran");

  // The same dialog in frames of other sites: answered in an ordinary consent frame, left alone in a
  // consent-or-pay frame.
  naviger(app, ramme_side);
  sjekk(vent_paa(app, "String(window.__avvistI && window.__avvistI['cmp.test'])", "\"1\"", 30s) == "\"1\"",
        "the dialog in a frame was refused");
  std::this_thread::sleep_for(3s);
  sjekk(eval(app, "fane-1", "String(window.__avvistI['cmpv2.test'])") == "\"undefined\"",
        "the cmpv2. frame was left alone");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg =
      tarvo::e2e::argumenter(argc, argv, 3, "shield_kjoring <ad page> <consent page> <frames page>");
  if (!arg) return 2;
  const std::string annonse_side = (*arg)[0];
  const std::string consent_side = (*arg)[1];
  const std::string ramme_side = (*arg)[2];

  shell::AppBuilder builder = tarvo::bygg_app(tarvo::innebygde_lister());
  builder.setup([annonse_side, consent_side, ramme_side](shell::App& app) -> shell::Result<void> {
    shell::WindowSpec spec;
    spec.label = "main";
    spec.title = "shield e2e";
    spec.inner_size = {1000, 700};
    auto vindu = app.build_window(std::move(spec));
    if (!vindu) return std::unexpected(vindu.error());
    if (auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas()) {
      tarvo::VinduState& vs = (*vakt)->vinduer["main"];
      vs.fane_etiketter[1] = "fane-1";
      vs.fane_nav[1] = tarvo::FaneNav{};
      vs.aktiv = 1;
      (*vakt)->fane_teller = 1;
    }
    // The tab as the tab opener makes it: the navigation, address and page-load hooks (the address hook
    // records the committed page the shield commands name, the page-load hook runs the shield's part), then
    // the shield and consent wirings.
    shell::WebViewSpec fane;
    fane.label = "fane-1";
    fane.page = shell::AppPage{"nyfane.html"};
    fane.on_navigation = [app](const std::string& url) { return tarvo::paa_navigasjon(app, "main", 1, url); };
    fane.on_url_changed = [app](shell::WebView& wv, const std::string& url) {
      tarvo::paa_adresse_endret(app, "main", 1, wv, url);
    };
    fane.on_page_load = [app](shell::WebView& wv, const std::string& url, shell::PageLoadEvent hendelse) {
      tarvo::paa_side_lastet(app, "main", 1, wv, url, hendelse);
    };
    auto webview = vindu->add_child(std::move(fane), {0, 0}, {1000, 700});
    if (!webview) return std::unexpected(webview.error());
    tarvo::registrer_adblock_com(app, *webview, 1, "main");
    tarvo::registrer_consent_com(*webview);
    tarvo::e2e::start_forer(app, [annonse_side, consent_side, ramme_side](const shell::App& a) {
      std::this_thread::sleep_for(500ms);
      kjor(a, annonse_side, consent_side, ramme_side);
    });
    return {};
  });
  return tarvo::e2e::kjor_programmet(std::move(builder));
}
