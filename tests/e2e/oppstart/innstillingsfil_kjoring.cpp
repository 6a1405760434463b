// The real browser over a settings file it cannot use, with a driver beside it; each check prints one line
// and the exit code is 0 when every check held.
//
//   innstillingsfil_kjoring ulest|stor|skjold <page>|sprak|session
//
// "ulest": the file is there and this process cannot read it (the test made it so). The chrome shows the
// defaults, and saving the settings answers why nothing is written instead of writing over the file.
// "stor": the file is a gigabyte (sparse). The chrome answers soon after the start with the defaults: the
// process has read far less than the file's size (the time it took is printed), and its memory stays far
// below it.
// "skjold": the same unreadable file; the tab shows <page> (an ad script on it is blocked), and the shield
// panel's switch is clicked: the panel says why nothing changed, the switch and the program keep the shield
// on, and the next load of the page is blocked as before.
// "sprak": the same unreadable file; Norsk is clicked on the settings page: the page says why in English,
// English stays marked and in force.
// "session": the session file is there and cannot be read: the window tells it once, in English, until the
// user dismisses it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/skjold/skjold.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 10s, .totalt = 60s, .hvile = 50ms}};
const std::string KLAR = "document.readyState === 'complete' && !!window.tarvoShell";

// Seconds since this process started (its start time in clock ticks since boot, against the uptime).
double sekunder_siden_start() {
  std::ifstream stat("/proc/self/stat");
  std::string alt((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream felt(alt.substr(alt.rfind(')') + 2));
  std::string f;
  for (int i = 3; i <= 22 && felt >> f; ++i) {
  }
  double oppe = 0;
  std::ifstream("/proc/uptime") >> oppe;
  return oppe - std::stod(f) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory in MiB (VmHWM).
long topp_minne_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string linje; std::getline(status, linje);) {
    if (linje.starts_with("VmHWM:")) return std::stol(linje.substr(6)) / 1024;
  }
  return -1;
}

// The bytes this process has read so far, from files and everything else (rchar: every read, pread and
// sendfile, whether or not it reached the disk), in MiB.
long lest_mib() {
  std::ifstream io("/proc/self/io");
  for (std::string linje; std::getline(io, linje);) {
    if (linje.starts_with("rchar:")) return static_cast<long>(std::stoll(linje.substr(6)) >> 20);
  }
  return -1;
}

nlohmann::json kall(const shell::App& app, const std::string& navn, const std::string& argumenter) {
  return tarvo::e2e::kall(
      app, "main-chrome",
      "window.tarvoShell.invoke('" + navn + "', " + argumenter + ").catch((e) => Promise.reject(String(e)))");
}

const nlohmann::json STANDARD =
    nlohmann::json::parse(tarvo::innstillinger_svar_tekst(tarvo::Innstillinger{}));

void ulest(const shell::App& app) {
  // The case is real only when this process meets the file's permissions as its owner's neighbour does.
  const auto sti = *app.app_data_dir() / "innstillinger.json";
  const int fd = ::open(sti.c_str(), O_RDONLY);
  sjekk(fd < 0 && errno == EACCES, "this process cannot read " + sti.string());
  if (fd >= 0) ::close(fd);
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  const nlohmann::json lest = kall(app, "hent_innstillinger", "{}");
  sjekk(lest.contains("ok") && lest["ok"] == STANDARD, "the chrome gets the defaults");
  tarvo::Innstillinger ny;
  ny.sprak = "no";
  const nlohmann::json svar =
      kall(app, "lagre_innstillinger", "{nye: " + tarvo::innstillinger_svar_tekst(ny) + "}");
  std::printf("     lagre_innstillinger answered %s\n", svar.dump().c_str());
  sjekk(svar.contains("feil") && svar["feil"].dump().find("kunne ikke leses ved start") != std::string::npos,
        "saving the settings answers why the file is not written");
  const nlohmann::json etter = kall(app, "hent_innstillinger", "{}");
  sjekk(etter.contains("ok") && etter["ok"] == STANDARD, "the settings in force are as before");
}

void stor(const shell::App& app) {
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  const nlohmann::json lest = kall(app, "hent_innstillinger", "{}");
  const double sekunder = sekunder_siden_start();
  const long mib = topp_minne_mib();
  const long lest_totalt = lest_mib();
  std::printf(
      "[ figure ] the chrome answered %.2f s after the start; peak memory of the process %ld MiB; it has "
      "read %ld MiB\n",
      sekunder, mib, lest_totalt);
  sjekk(lest.contains("ok") && lest["ok"] == STANDARD, "the chrome gets the defaults");
  // Soon, whatever the machine's load: the start did not work through the gigabyte. Read, or copied aside,
  // it would count in full among the bytes read; kept in memory, in the peak below.
  sjekk(lest_totalt >= 0 && lest_totalt < 256, "the process has read less than 256 MiB in all");
  sjekk(mib > 0 && mib < 512, "the peak memory stays below 512 MiB");
}

// The refusal of a save over the settings file this process could not read, as the pages show it in English.
const std::string NEKTET_EN =
    "innstillinger.json could not be read at start (Permission denied) and is not written over before the "
    "next start";

std::uint32_t blokkert(const shell::App& app, std::uint32_t fane) {
  auto vakt = app.state<tarvo::BlokkertTellingKart>()->laas();
  if (!vakt) return 0;
  const auto it = (*vakt)->find(fane);
  return it == (*vakt)->end() ? 0 : it->second;
}

// The tab "fane-1" shows `side` (a page whose ad script the shield blocks) with `sok` as its query.
bool vis_annonsesiden(const shell::App& app, const std::string& side, const std::string& sok) {
  const nlohmann::json svar = kall(app, "naviger", "{input: " + tarvo::e2e::js_tekst(side + sok) + "}");
  if (!svar.contains("ok")) {
    std::printf("     naviger answered %s\n", svar.dump().c_str());
    return false;
  }
  return vent_paa(app, "fane-1", "location.search + ' ' + String(window.__annonseFeilet)",
                  tarvo::e2e::js_tekst(sok + " true"));
}

void skjold(const shell::App& app, const std::string& side) {
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  sjekk(vis_annonsesiden(app, side, "?1"), "the page loads and its ad script fails");
  sjekk(blokkert(app, 1) == 1, "the ad script was blocked: " + std::to_string(blokkert(app, 1)));

  const std::string panel(tarvo::SKJOLD_POPUP);
  sjekk(kall(app, "aapne_skjold_panel", "{xLokal: 10, yLokal: 10, faneId: 1}").contains("ok"),
        "the shield button's command answers");
  sjekk(vent_paa(app, panel, "document.getElementById('bryter').classList.contains('paa')", "true"),
        "the panel shows the shield on");
  sjekk(tarvo::e2e::eval(app, panel, "document.getElementById('bryter').click(), true") == "true",
        "the switch is clicked");
  sjekk(vent_paa(app, panel, "document.getElementById('status-linje').textContent",
                 tarvo::e2e::js_tekst("Not changed: " + NEKTET_EN)),
        "the panel says why nothing changed, in English");
  sjekk(tarvo::e2e::eval(app, panel,
                         "[document.getElementById('bryter').classList.contains('paa'),"
                         " document.getElementById('bryter').getAttribute('aria-checked')].join()") ==
            "\"true,true\"",
        "the switch still shows the shield on");
  const nlohmann::json status = kall(app, "shield_status", "{faneId: 1}");
  sjekk(status.contains("ok") && status["ok"]["av"] == false,
        "the program has the shield on: " + status.dump());
  {
    auto vakt = app.state<tarvo::Laas<tarvo::Innstillinger>>()->laas();
    sjekk(vakt && (*vakt)->shield_av.empty(), "no site has the shield off");
  }
  if (const auto popup = app.window(panel)) (void)popup->close();

  // The next load of the page meets the shield as the first did.
  sjekk(vis_annonsesiden(app, side, "?2"), "the page loads again and its ad script fails");
  sjekk(blokkert(app, 1) == 1, "the ad script was blocked again: " + std::to_string(blokkert(app, 1)));
}

void sprak(const shell::App& app) {
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  sjekk(kall(app, "aapne_innstillinger_fane", "{}").contains("ok"), "the settings tab opens");
  const std::string side = "main-settings";
  sjekk(vent_paa(app, side,
                 "String(document.querySelector('.sprak.valgt') && "
                 "document.querySelector('.sprak.valgt').dataset.sprak)",
                 "\"en\""),
        "the settings page marks English");
  tarvo::e2e::eval(app, side, "document.querySelector('[data-panel=sprak]').click(); true");
  sjekk(
      tarvo::e2e::eval(app, side, "document.querySelector('.sprak[data-sprak=no]').click(), true") == "true",
      "Norsk is clicked");
  sjekk(vent_paa(app, side,
                 "String(document.querySelector('dialog.tarvo-dialog[open] .tarvo-dialog-tekst') && "
                 "document.querySelector('dialog.tarvo-dialog[open] .tarvo-dialog-tekst').textContent)",
                 tarvo::e2e::js_tekst("Could not save: " + NEKTET_EN)),
        "the page says why, in English");
  sjekk(tarvo::e2e::eval(app, side,
                         "Array.from(document.querySelectorAll('.sprak.valgt')).map((s) => s.dataset.sprak)"
                         ".join() + ' ' + document.documentElement.lang") == "\"en en\"",
        "English stays marked and the page stays English");
  const nlohmann::json inn = kall(app, "hent_innstillinger", "{}");
  sjekk(inn.contains("ok") && inn["ok"]["sprak"] == "en", "the language in force is English");
  sjekk(vent_paa(app, "main-chrome", "document.documentElement.lang", "\"en\""), "the chrome stays English");
}

void session(const shell::App& app) {
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  const std::string boks =
      "document.getElementById('side-melding').classList.contains('skjult') ? 'skjult' : "
      "document.getElementById('side-melding-kilde').textContent + "
      "document.getElementById('side-melding-tekst').textContent";
  const std::string melding =
      "Tarvonett: The saved windows and tabs were not restored: session.json could not be read at start "
      "(Permission denied) and is not written over before the next start";
  sjekk(vent_paa(app, "main-chrome", boks, tarvo::e2e::js_tekst(melding)), "the window tells it");
  // One notice for the window, whichever tab is active.
  sjekk(kall(app, "ny_fane", "{}").contains("ok"), "a second tab opens");
  sjekk(vent_paa(app, "main-chrome", "document.querySelectorAll('#faner .fane').length", "2"),
        "the strip shows two tabs");
  sjekk(tarvo::e2e::eval(app, "main-chrome", boks) == tarvo::e2e::js_tekst(melding),
        "the notice stands once with the second tab active");
  tarvo::e2e::eval(app, "main-chrome", "document.getElementById('side-melding-lukk').click(); true");
  sjekk(vent_paa(app, "main-chrome", boks, "\"skjult\""), "OK dismisses it");
  tarvo::e2e::eval(app, "main-chrome", "document.querySelector('#faner .fane').click(); true");
  std::this_thread::sleep_for(500ms);
  sjekk(tarvo::e2e::eval(app, "main-chrome", boks) == "\"skjult\"", "it does not come back with another tab");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg =
      tarvo::e2e::argumenter(argc, argv, 1, "innstillingsfil_kjoring ulest|stor|skjold <page>|sprak|session");
  if (!arg) return 2;
  const std::string hva = (*arg)[0];
  const std::string side = argc > 2 ? argv[2] : "";
  if (hva == "skjold" && side.empty()) return 2;
  return tarvo::e2e::kjor_programmet_med_forer([hva, side](const shell::App& a) {
    if (hva == "ulest") ulest(a);
    if (hva == "stor") stor(a);
    if (hva == "skjold") skjold(a, side);
    if (hva == "sprak") sprak(a);
    if (hva == "session") session(a);
  });
}
