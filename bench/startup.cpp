// Start-up time of the browser, first start (a fresh application folder), next to the floor of the platform,
// under a display: run it as `xvfb-run -a bench/startup_bench [rounds]` (default 7 rounds, at least 5 are
// sensible).
//
// The web engine starts once per process, so every run is a process of its own: each round this program
// starts itself once in the browser's measuring mode and once in the floor's (a bare Qt WebEngine window
// with one small local page, bench/startup_gulv.hpp), in turn, the one that goes first swapped each round,
// and reads back one line of time stamps from each. Every figure counts from the moment the run's process
// was started (before exec, so loading the program's libraries is included). The browser's:
//
//   main       the program's entry reached (the libraries are loaded)
//   motor      the filter engine built from the three embedded lists (the whole of that start-up step, on
//              its worker)
//   plattform  the platform's own start (QApplication, the web engine and its profile) done on the main
//              thread, meanwhile
//   shell      the shell has started and calls the setup hook
//   oppsett    the setup hook has returned (the window "main", its chrome and its new-tab page requested)
//   vindu      the window "main" is shown on the screen (its first expose)
//   chrome     the chrome page of "main" has had its first answer to `hent_state`: it draws the tabs and
//              takes clicks from here on
//
// and, from the chrome page's own navigation timing, when its document was requested (side-start), fully
// received (side-mottatt) and parsed (side-dom). The chrome's script asks for `hent_state` from the end of
// its document, while the document is still being parsed, so on a busy machine the answer (chrome) can come
// before the parsing is done (side-dom). The report gives the median, minimum and maximum of each,
// of the engine build alone (motor - main) and of how long it kept the platform waiting (motor - plattform),
// the floor's stamps, and the ratios of each round: the browser's window to the floor's, and the chrome's
// first answer to the floor page's round trip to its native side (its equivalent) and to its load. Beside
// them, each run's CPU time (user + system of all its threads and of the web engine's helper processes it
// reaped): on a shared machine a steadier measure of the work than the times.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adblock/build_threads.hpp"
#include "bench/startup_gulv.hpp"
#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/faner/vindu.hpp"
#include "src/kommando_ruter.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "ui_assets.hpp"

extern char** environ;

namespace {

using Klokke = std::chrono::steady_clock;
using namespace std::chrono_literals;

using tarvo::bench::naa_ns;

constexpr const char* MAALEMODUS = "--en-kjoring";
constexpr const char* GULVMODUS = "--gulv";
const char* const NAVN[] = {"main",  "motor",  "plattform",  "shell",        "oppsett",
                            "vindu", "chrome", "side-start", "side-mottatt", "side-dom"};
enum Punkt : std::size_t {
  MAIN,
  MOTOR,
  PLATTFORM,
  SHELL,
  OPPSETT,
  VINDU,
  CHROME,
  SIDE_START,
  SIDE_MOTTATT,
  SIDE_DOM,
  ANTALL
};
static_assert(std::size(NAVN) == ANTALL);

// ---- Measuring mode: one start of the browser ----

struct Maaling {
  std::mutex mutex;
  std::int64_t verdi[ANTALL] = {};  // 0: not yet
  void sett(std::size_t i, std::int64_t ns) {
    std::lock_guard l(mutex);
    if (verdi[i] == 0) verdi[i] = ns;
  }
  bool har(std::size_t i) {
    std::lock_guard l(mutex);
    return verdi[i] != 0;
  }
};

// Notes the first expose of any top-level window (only "main" exists at a first start).
class EksponeringsVakt : public QObject {
 public:
  explicit EksponeringsVakt(Maaling& m) : m_(m) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Expose) {
      if (auto* w = qobject_cast<QWindow*>(obj); w != nullptr && w->isExposed()) m_.sett(VINDU, naa_ns());
    }
    return false;
  }

 private:
  Maaling& m_;
};

int en_kjoring() {
  auto maaling = std::make_shared<Maaling>();
  maaling->sett(MAIN, naa_ns());
  std::string mal = (std::filesystem::temp_directory_path() / "tarvo-startup-XXXXXX").string();
  const std::string hjem = ::mkdtemp(mal.data());
  ::setenv("XDG_DATA_HOME", (hjem + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (hjem + "/cache").c_str(), 1);

  // The program's own start-up, step by step as `run` takes it: the engine on a worker (leaving the platform
  // a core until it is up) while this thread prepares the platform, joined before the state is registered.
  auto backend = shell::qt::make_backend();
  std::shared_ptr<adblock::Engine> motor;
  adblock::LeaveCores plattform_starter(1);
  std::thread motorbygger([&motor, maaling] {
    motor = tarvo::bygg_motor(tarvo::innebygde_lister());
    maaling->sett(MOTOR, naa_ns());
  });
  backend->prepare(kontekst::LOCAL_SCHEME);
  plattform_starter.end();
  maaling->sett(PLATTFORM, naa_ns());
  const std::string tegning = qEnvironmentVariable("QT_QUICK_BACKEND").toStdString();
  motorbygger.join();
  shell::AppBuilder builder = tarvo::bygg_app_med(std::move(motor));
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) return 101;
  // The chrome's update check goes to a loopback port where nothing listens, never to the maker's host.
  kontekst->updater.endpoints = {"https://127.0.0.1:1/updates/browser/latest.json"};

  // The router as it is, noting when the chrome of "main" has its first tab list.
  builder.invoke_handler([maaling](shell::App& app, shell::InvokeRequest& kall) {
    const bool hent_state = kall.command == "hent_state" && kall.caller.label() == "main-chrome";
    const bool svar = tarvo::kommando_ruter(app, kall);
    if (hent_state) maaling->sett(CHROME, naa_ns());
    return svar;
  });
  builder.setup([maaling, tegning](shell::App& app) -> shell::Result<void> {
    maaling->sett(SHELL, naa_ns());
    QCoreApplication::instance()->installEventFilter(new EksponeringsVakt(*maaling));
    if (auto r = tarvo::oppsett(app); !r) return r;
    maaling->sett(OPPSETT, naa_ns());
    std::thread([app, maaling, tegning] {
      const auto frist = Klokke::now() + 60s;
      while ((!maaling->har(VINDU) || !maaling->har(CHROME)) && Klokke::now() < frist)
        std::this_thread::sleep_for(2ms);
      // The chrome page's own timing, converted from its wall-clock origin to the monotonic clock through one
      // reading of the wall clock and the monotonic clock here. The page also reads its clock as it answers,
      // and that moment, converted the same way, must lie between the question and the answer here (the page
      // runs the script in between): a conversion that fails the test (the wall clock stepped meanwhile, or
      // a time origin off the wall clock) gives no side-* stamps rather than wrong ones.
      if (const auto chrome = app.webview("main-chrome")) {
        auto ferdig = std::make_shared<std::atomic<bool>>(false);
        const std::int64_t vegg_us_naa = std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
        const std::int64_t mono_naa = naa_ns();
        (void)chrome->eval_with_result(
            "(function(){var n=performance.getEntriesByType('navigation')[0];"
            "return [performance.timeOrigin,n.requestStart,n.responseEnd,n.domInteractive,performance.now()];"
            "})()",
            [maaling, ferdig, vegg_us_naa, mono_naa](std::string json) {
              const std::int64_t svart = naa_ns();
              const auto v = nlohmann::json::parse(json, nullptr, false);
              if (v.is_array() && v.size() == 5) {
                const double opphav = v[0].get<double>();
                const auto monotont = [&](double side_ms) {
                  const double vegg_us = (opphav + side_ms) * 1000.0;
                  return mono_naa - (vegg_us_naa - static_cast<std::int64_t>(vegg_us)) * 1000;
                };
                // The clocks' readings are a millisecond apart at most (the wall clock's steps).
                constexpr std::int64_t SLINGRING_NS = 1'000'000;
                const std::int64_t svar_i_siden = monotont(v[4].get<double>());
                if (svar_i_siden >= mono_naa - SLINGRING_NS && svar_i_siden <= svart + SLINGRING_NS) {
                  for (std::size_t i = 0; i < 3; ++i)
                    maaling->sett(SIDE_START + i, monotont(v[i + 1].get<double>()));
                }
              }
              ferdig->store(true);
            });
        for (int i = 0; i < 2500 && !ferdig->load(); ++i) std::this_thread::sleep_for(2ms);
      }
      {
        std::lock_guard l(maaling->mutex);
        for (std::size_t i = 0; i < ANTALL; ++i)
          std::printf("%lld ", static_cast<long long>(maaling->verdi[i]));
        // How the platform chose to draw, which the floor then draws with too.
        std::printf("%s\n", tegning.empty() ? "-" : tegning.c_str());
        std::fflush(stdout);
      }
      app.exit(0);
    }).detach();
    return {};
  });
  const int kode = std::move(builder).run(std::move(*kontekst), std::move(backend));
  std::error_code ec;
  std::filesystem::remove_all(hjem, ec);
  return kode;
}

// ---- Report mode: browser and floor in turn, median, minimum and maximum ----

// One measuring process's figures: its time stamps relative to its start, in ms (negative: missing), and the
// word that follows them (the browser's scene-graph drawing). Empty `ms` when it gave no line.
struct Utskrift {
  std::vector<double> ms;
  std::string ord;
  // The CPU time (user + system, ms) of the process's threads and of the processes it waited for (the web
  // engine's helper processes it reaped), from its start to its end; negative when unknown.
  double cpu_ms = -1;
};

// Starts this program in measuring mode `modus` with the bench's environment plus `ekstra` ("NAME=value"
// entries; empty: none) and reads back its line of `antall` stamps.
Utskrift en_prosess(const char* meg, const char* modus, std::size_t antall,
                    const std::vector<std::string>& ekstra) {
  int ror[2];
  if (::pipe(ror) != 0) return {};
  posix_spawn_file_actions_t handlinger;
  posix_spawn_file_actions_init(&handlinger);
  posix_spawn_file_actions_adddup2(&handlinger, ror[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&handlinger, ror[0]);
  posix_spawn_file_actions_addopen(&handlinger, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // The environment as it is, with the extra entries in place of any of the same name.
  std::vector<char*> miljo;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view linje(*e);
    const bool erstattet = std::ranges::any_of(ekstra, [&](const std::string& x) {
      return linje.substr(0, linje.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
    });
    if (!erstattet) miljo.push_back(*e);
  }
  for (const std::string& x : ekstra) miljo.push_back(const_cast<char*>(x.c_str()));
  miljo.push_back(nullptr);

  char* argv[] = {const_cast<char*>(meg), const_cast<char*>(modus), nullptr};
  pid_t pid = 0;
  const std::int64_t start = naa_ns();
  double cpu_ms = -1;
  const int feil = posix_spawn(&pid, meg, &handlinger, nullptr, argv, miljo.data());
  posix_spawn_file_actions_destroy(&handlinger);
  ::close(ror[1]);
  std::string ut;
  if (feil == 0) {
    char buf[512];
    for (ssize_t n; (n = ::read(ror[0], buf, sizeof buf)) > 0;) ut.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    rusage bruk{};
    if (::wait4(pid, &status, 0, &bruk) == pid) {
      const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
      cpu_ms = ms(bruk.ru_utime) + ms(bruk.ru_stime);
    }
  }
  ::close(ror[0]);
  Utskrift svar;
  svar.cpu_ms = cpu_ms;
  const char* p = ut.c_str();
  for (std::size_t i = 0; i < antall; ++i) {
    char* slutt = nullptr;
    const long long ns = std::strtoll(p, &slutt, 10);
    if (slutt == p) return {};
    p = slutt;
    svar.ms.push_back(ns == 0 ? -1.0 : static_cast<double>(ns - start) / 1e6);
  }
  while (*p == ' ') ++p;
  while (*p != '\0' && *p != ' ' && *p != '\n') svar.ord.push_back(*p++);
  return svar;
}

struct Spenn {
  double median = 0, min = 0, max = 0;
};

Spenn spenn(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0, v.front(), v.back()};
}

// One line of the report: the median, minimum and maximum of `v` in `format`, then `etter`.
void skriv_linje(const char* navn, const std::vector<double>& v, const char* format = "%8.0f",
                 const std::string& etter = "") {
  if (v.empty()) {
    std::printf("  %-22s %26s\n", navn, "(none)");
    return;
  }
  const Spenn s = spenn(v);
  std::printf("  %-22s ", navn);
  for (const double x : {s.median, s.min, s.max}) {
    std::printf(" ");
    std::printf(format, x);
  }
  std::printf("%s\n", etter.c_str());
}

// A ratio of two stamps of one round, or nothing when either is missing.
std::optional<double> forhold(double teller, double nevner) {
  if (teller < 0 || nevner <= 0) return std::nullopt;
  return teller / nevner;
}

struct Forhold {
  const char* navn;
  std::size_t nettleser;  // stamp of the browser
  std::size_t gulv;       // stamp of the floor
  double maal;            // the target: at most this many times the floor
};
constexpr Forhold FORHOLD[] = {
    {"vindu / gulv vindu", VINDU, tarvo::bench::G_VINDU, 1.10},
    {"chrome / gulv svar", CHROME, tarvo::bench::G_SVAR, 1.10},
    {"chrome / gulv side", CHROME, tarvo::bench::G_SIDE, 1.10},
};

int rapport(const char* meg, int runder) {
  // The environment both programs start with: as the browser's own entry would make it, the web engine's
  // sandbox off when the bench runs as root, so neither program pays for a decision the other skips.
  if (tarvo::sandkasse_maa_av(::getuid(), ::geteuid(), std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  std::vector<std::vector<double>> alle(ANTALL), gulv(tarvo::bench::G_ANTALL), forholdene(std::size(FORHOLD));
  std::vector<double> cpu_nettleser, cpu_gulv;  // each process's CPU time, ms
  std::vector<double> motor_alene;  // the engine build by itself: from the entry to the built engine
  std::vector<double> motor_etter;  // how long the engine kept the platform waiting (negative: not)
  // The same ratios with the engine's wait taken out of the browser's stamps: what the rest of its start-up
  // gives, apart from the engine build (which comes later than the platform's start in a loaded run).
  std::vector<std::vector<double>> uten_vent(std::size(FORHOLD));
  std::string tegning;  // the browser's scene-graph drawing, for the floor
  int fullfort = 0;
  for (int r = 0; r < runder; ++r) {
    // Browser and floor in turn, the one that goes first swapped each round (the first round starts with
    // the browser, whose drawing the floor then takes).
    Utskrift n, g;
    const auto nettleser = [&] {
      n = en_prosess(meg, MAALEMODUS, ANTALL, {});
      if (!n.ms.empty()) tegning = n.ord;
    };
    const auto golvet = [&] {
      std::vector<std::string> ekstra;
      if (tegning != "-" && !tegning.empty()) ekstra.push_back("QT_QUICK_BACKEND=" + tegning);
      g = en_prosess(meg, GULVMODUS, tarvo::bench::G_ANTALL, ekstra);
    };
    if (r % 2 == 0) {
      nettleser();
      golvet();
    } else {
      golvet();
      nettleser();
    }
    if (n.ms.size() != ANTALL || g.ms.size() != tarvo::bench::G_ANTALL) {
      std::fprintf(stderr, "round %d gave no figures (%s)\n", r + 1, n.ms.empty() ? "browser" : "floor");
      continue;
    }
    ++fullfort;
    double last[3] = {-1, -1, -1};
    (void)::getloadavg(last, 3);
    std::printf("round %d (load %.1f)\n  tarvonett:", r + 1, last[0]);
    for (std::size_t i = 0; i < ANTALL; ++i) {
      std::printf("  %s %.0f", NAVN[i], n.ms[i]);
      if (n.ms[i] >= 0) alle[i].push_back(n.ms[i]);
    }
    std::printf("  (drawing: %s)\n  gulv:     ", n.ord.c_str());
    for (std::size_t i = 0; i < tarvo::bench::G_ANTALL; ++i) {
      std::printf("  %s %.0f", tarvo::bench::GULV_NAVN[i], g.ms[i]);
      if (g.ms[i] >= 0) gulv[i].push_back(g.ms[i]);
    }
    std::printf("\n  cpu:        tarvonett %.0f ms  gulv %.0f ms", n.cpu_ms, g.cpu_ms);
    if (n.cpu_ms >= 0) cpu_nettleser.push_back(n.cpu_ms);
    if (g.cpu_ms >= 0) cpu_gulv.push_back(g.cpu_ms);
    std::printf("\n  ratios:   ");
    for (std::size_t i = 0; i < std::size(FORHOLD); ++i) {
      const auto f = forhold(n.ms[FORHOLD[i].nettleser], g.ms[FORHOLD[i].gulv]);
      if (f) forholdene[i].push_back(*f);
      std::printf("  %s %s", FORHOLD[i].navn, f ? std::to_string(*f).substr(0, 4).c_str() : "-");
    }
    std::printf("\n");
    if (n.ms[MOTOR] >= 0 && n.ms[PLATTFORM] >= 0) {
      const double vent = std::max(0.0, n.ms[MOTOR] - n.ms[PLATTFORM]);
      for (std::size_t i = 0; i < std::size(FORHOLD); ++i) {
        const double stempel = n.ms[FORHOLD[i].nettleser];
        if (const auto f = forhold(stempel < 0 ? stempel : stempel - vent, g.ms[FORHOLD[i].gulv]))
          uten_vent[i].push_back(*f);
      }
    }
    if (n.ms[MAIN] >= 0 && n.ms[MOTOR] >= 0) motor_alene.push_back(n.ms[MOTOR] - n.ms[MAIN]);
    if (n.ms[MOTOR] >= 0 && n.ms[PLATTFORM] >= 0) motor_etter.push_back(n.ms[MOTOR] - n.ms[PLATTFORM]);
  }
  if (fullfort == 0) return 1;
  std::printf("\nms from process start, %d rounds on %zu cores   median      min      max\n", fullfort,
              adblock::usable_cores());
  std::printf("tarvonett\n");
  for (std::size_t i = 0; i < ANTALL; ++i) skriv_linje(NAVN[i], alle[i]);
  std::printf("gulv (a bare Qt WebEngine window with one small local page)\n");
  for (std::size_t i = 0; i < tarvo::bench::G_ANTALL; ++i) skriv_linje(tarvo::bench::GULV_NAVN[i], gulv[i]);
  std::printf("ms of CPU time (user + system) of the whole run: the process and the helpers it reaped\n");
  skriv_linje("tarvonett", cpu_nettleser);
  skriv_linje("gulv", cpu_gulv);
  std::printf("ms of the engine build\n");
  skriv_linje("motor - main", motor_alene);
  skriv_linje("motor - plattform", motor_etter);
  std::printf("ratios of each round (tarvonett / gulv)   median      min      max   target\n");
  bool holder = true;
  for (std::size_t i = 0; i < std::size(FORHOLD); ++i) {
    const bool her = !forholdene[i].empty() && spenn(forholdene[i]).median <= FORHOLD[i].maal;
    char maal[64];
    std::snprintf(maal, sizeof maal, "   <= %.2f %s", FORHOLD[i].maal, her ? "holds" : "misses");
    skriv_linje(FORHOLD[i].navn, forholdene[i], "%8.3f", maal);
    holder = holder && her;
  }
  std::printf("the same, less the engine's wait (motor - plattform, when positive)\n");
  for (std::size_t i = 0; i < std::size(FORHOLD); ++i) {
    char maal[64];
    const bool her = !uten_vent[i].empty() && spenn(uten_vent[i]).median <= FORHOLD[i].maal;
    std::snprintf(maal, sizeof maal, "   <= %.2f %s", FORHOLD[i].maal, her ? "holds" : "misses");
    skriv_linje(FORHOLD[i].navn, uten_vent[i], "%8.3f", maal);
  }
  std::printf("ratios of the medians\n");
  for (const Forhold& f : FORHOLD) {
    if (alle[f.nettleser].empty() || gulv[f.gulv].empty()) continue;
    std::printf("  %-22s  %8.3f\n", f.navn, spenn(alle[f.nettleser]).median / spenn(gulv[f.gulv]).median);
  }
  std::printf("targets: %s\n", holder ? "met (by the median ratio)" : "not met (by the median ratio)");
  std::fflush(stdout);
  return fullfort == runder ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == MAALEMODUS) return en_kjoring();
  if (argc > 1 && std::string(argv[1]) == GULVMODUS) {
    return tarvo::bench::gulv_kjoring(tarvo::VINDU_STORRELSE.width, tarvo::VINDU_STORRELSE.height);
  }
  const int runder = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return rapport("/proc/self/exe", runder);
}
