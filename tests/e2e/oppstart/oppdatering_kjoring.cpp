// The browser with its update facility pointed at a release server on 127.0.0.1 (HTTPS, the test's own
// certificate and key), and a driver thread that plays the user: it waits for the chrome page's update
// indicator, clicks it with the mouse, follows the progress the page is sent and shows, and then lets the
// recording stand-in for xdg-open finish, after which the program must end by itself with exit code 0.
// Exit code 1 when a check failed, 2 when the program did not end after the hand-off.
//
//   oppdatering_kjoring <manifest address> <CA file> <public key, Base64> <installer size> <opener gate file>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/felles/json.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "tests/e2e/fixture/chrome_mus.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::klikk;
using tarvo::e2e::sjekk;

struct Oppgave {
  std::string manifest;
  std::string ca_fil;
  std::string nokkel;
  std::uint64_t storrelse = 0;
  std::string port;  // the file that lets the stand-in for xdg-open finish
};

std::optional<std::string> eval(const shell::App& app, const std::string& skript) {
  return tarvo::e2e::eval(app, "main-chrome", skript, 10s);
}
std::string vent_paa(const shell::App& app, const std::string& skript, const std::string& forventet,
                     std::chrono::seconds frist = 60s) {
  return tarvo::e2e::vent_paa(app, "main-chrome", skript, forventet,
                              {.svar = 10s, .totalt = frist, .hvile = 50ms});
}

const std::string INDIKATOR_KLASSE = "document.getElementById('oppdater-indikator').className";
const std::string INDIKATOR_TEKST = "document.getElementById('oppdater-indikator-tekst').textContent";

void kjor(const shell::App& app, const Oppgave& o) {
  // The background check after start shows the offered version.
  sjekk(vent_paa(app, INDIKATOR_KLASSE, "\"synlig\"") == "\"synlig\"", "the update indicator is shown");
  sjekk(eval(app, INDIKATOR_TEKST) == "\"✨ v0.3.0\"", "it offers v0.3.0");
  sjekk(eval(app, "document.getElementById('oppdater-indikator').title") == "\"Click to update to v0.3.0\"",
        "its tooltip");

  // A recorder of the progress events beside the page's own listeners.
  (void)eval(app,
             "window.__opp = []; window.__oppKlar = false; tarvoShell.listenOwn('oppdatering-progress', "
             "(e) => window.__opp.push(e.payload)).then(() => { window.__oppKlar = true; }); 1");
  sjekk(vent_paa(app, "window.__oppKlar", "true", 15s) == "true", "the recorder listens");

  // It slides in first; a hand on the mouse clicks where it came to rest.
  sjekk(vent_paa(app, "document.getElementById('oppdater-indikator').getBoundingClientRect().top >= 0",
                 "true", 15s) == "true",
        "the indicator has slid in");
  sjekk(klikk(app, "#oppdater-indikator"), "the indicator is clicked");
  // The download runs, then the page shows the installing state while the hand-off waits.
  const std::string klasse = vent_paa(app, INDIKATOR_KLASSE, "\"synlig installerer\"");
  sjekk(klasse == "\"synlig installerer\"",
        "the indicator shows the installation: " + klasse + " " + eval(app, INDIKATOR_TEKST).value_or("?"));
  sjekk(eval(app, INDIKATOR_TEKST) == "\"✓ installing ...\"", "with its text");
  sjekk(eval(app, "document.getElementById('oppdater-progress').style.width") == "\"100%\"",
        "and a full progress bar");
  const auto opp =
      nlohmann::json::parse(eval(app, "JSON.stringify(window.__opp)").value_or("\"\""), nullptr, false);
  const nlohmann::json liste =
      opp.is_string() ? nlohmann::json::parse(opp.get<std::string>(), nullptr, false) : nlohmann::json();
  bool voksende = liste.is_array() && liste.size() > 1;
  std::uint64_t forrige = 0;
  for (const auto& p : liste.is_array() ? liste : nlohmann::json::array()) {
    voksende =
        voksende && p.is_object() && p["total"] == o.storrelse && p["mottatt"].get<std::uint64_t>() > forrige;
    if (p.is_object()) forrige = p["mottatt"].get<std::uint64_t>();
  }
  sjekk(voksende && forrige == o.storrelse,
        "progress events grow to the installer's size (" + std::to_string(liste.size()) + " events)");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg =
      tarvo::e2e::argumenter(argc, argv, 5, "oppdatering_kjoring <manifest> <ca> <pubkey> <size> <gate>");
  if (!arg) return 2;
  const auto& a = *arg;
  const Oppgave oppgave{a[0], a[1], a[2], std::stoull(a[3]), a[4]};

  // No filter lists: the updater is what is under test.
  shell::AppBuilder builder = tarvo::bygg_app({});
  builder.setup([oppgave](shell::App& app) -> shell::Result<void> {
    if (auto r = tarvo::oppsett(app); !r) return r;
    std::thread([app, oppgave] {
      kjor(app, oppgave);
      if (tarvo::e2e::feil() > 0) {
        app.exit(1);
        return;
      }
      // Every check held: let the hand-off finish; the facility ends the program.
      std::ofstream(oppgave.port) << "go";
      std::this_thread::sleep_for(60s);
      std::printf("FEIL the program did not end after the hand-off\n");
      app.exit(2);
    }).detach();
    return {};
  });

  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) {
    std::fprintf(stderr, "%s\n", kontekst.error().text.c_str());
    return 101;
  }
  kontekst->updater.endpoints = {oppgave.manifest};
  kontekst->updater.ca_file = oppgave.ca_fil;
  kontekst->updater.pubkey = oppgave.nokkel;
  return std::move(builder).run(std::move(*kontekst), shell::qt::make_backend());
}
