// The real browser over a settings file it cannot use, with a driver beside it; each check prints one line
// and the exit code is 0 when every check held.
//
//   innstillingsfil_kjoring ulest|stor
//
// "ulest": the file is there and this process cannot read it (the test made it so). The chrome shows the
// defaults, and saving the settings answers why nothing is written instead of writing over the file.
// "stor": the file is a gigabyte (sparse). The chrome answers soon after the start with the defaults, and
// the process's memory stays far below the file's size.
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

#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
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
  std::printf("[ figure ] the chrome answered %.2f s after the start; peak memory of the process %ld MiB\n",
              sekunder, mib);
  sjekk(lest.contains("ok") && lest["ok"] == STANDARD, "the chrome gets the defaults");
  sjekk(sekunder < 20.0, "the chrome answers within 20 s of the start");
  sjekk(mib > 0 && mib < 512, "the peak memory stays below 512 MiB");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = tarvo::e2e::argumenter(argc, argv, 1, "innstillingsfil_kjoring ulest|stor");
  if (!arg) return 2;
  const bool ulest_fil = (*arg)[0] == "ulest";
  return tarvo::e2e::kjor_programmet_med_forer(
      [ulest_fil](const shell::App& a) { ulest_fil ? ulest(a) : stor(a); });
}
