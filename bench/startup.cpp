// Start-up time of the browser, first start (a fresh application folder), under a display: run it as
// `xvfb-run -a bench/startup_bench [runs]` (default 7 runs, at least 5 are sensible).
//
// The web engine starts once per process, so every run is a process of its own: this program starts itself
// `runs` times in measuring mode and reads back one line of time stamps from each. Every figure counts from
// the moment the run's process was started (before exec, so loading the program's libraries is included):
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
// received (side-mottatt) and parsed (side-dom). The report gives the median, minimum and maximum of each,
// and of the engine build alone (motor - main).
#include <fcntl.h>
#include <spawn.h>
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
#include <string>
#include <thread>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/kommando_ruter.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "ui_assets.hpp"

extern char** environ;

namespace {

using Klokke = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Time stamps are nanoseconds of the monotonic clock, which all processes of the machine share.
std::int64_t naa_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Klokke::now().time_since_epoch()).count();
}

constexpr const char* MAALEMODUS = "--en-kjoring";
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

  // The program's own start-up, step by step as `run` takes it: the engine on a worker while this thread
  // prepares the platform, joined before the state is registered.
  auto backend = shell::qt::make_backend();
  std::shared_ptr<adblock::Engine> motor;
  std::thread motorbygger([&motor, maaling] {
    motor = tarvo::bygg_motor(tarvo::innebygde_lister());
    maaling->sett(MOTOR, naa_ns());
  });
  backend->prepare(kontekst::LOCAL_SCHEME);
  maaling->sett(PLATTFORM, naa_ns());
  motorbygger.join();
  shell::AppBuilder builder = tarvo::bygg_app_med(std::move(motor));
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) return 101;

  // The router as it is, noting when the chrome of "main" has its first tab list.
  builder.invoke_handler([maaling](shell::App& app, shell::InvokeRequest& kall) {
    const bool hent_state = kall.command == "hent_state" && kall.caller.label() == "main-chrome";
    const bool svar = tarvo::kommando_ruter(app, kall);
    if (hent_state) maaling->sett(CHROME, naa_ns());
    return svar;
  });
  builder.setup([maaling](shell::App& app) -> shell::Result<void> {
    maaling->sett(SHELL, naa_ns());
    QCoreApplication::instance()->installEventFilter(new EksponeringsVakt(*maaling));
    if (auto r = tarvo::oppsett(app); !r) return r;
    maaling->sett(OPPSETT, naa_ns());
    std::thread([app, maaling] {
      const auto frist = Klokke::now() + 60s;
      while ((!maaling->har(VINDU) || !maaling->har(CHROME)) && Klokke::now() < frist)
        std::this_thread::sleep_for(2ms);
      // The chrome page's own timing, converted from its wall-clock origin to the monotonic clock.
      if (const auto chrome = app.webview("main-chrome")) {
        auto ferdig = std::make_shared<std::atomic<bool>>(false);
        const std::int64_t vegg_us_naa = std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
        const std::int64_t mono_naa = naa_ns();
        (void)chrome->eval_with_result(
            "(function(){var n=performance.getEntriesByType('navigation')[0];"
            "return [performance.timeOrigin,n.requestStart,n.responseEnd,n.domInteractive];})()",
            [maaling, ferdig, vegg_us_naa, mono_naa](std::string json) {
              const auto v = nlohmann::json::parse(json, nullptr, false);
              if (v.is_array() && v.size() == 4) {
                const double opphav = v[0].get<double>();
                for (std::size_t i = 0; i < 3; ++i) {
                  const double vegg_us = (opphav + v[i + 1].get<double>()) * 1000.0;
                  maaling->sett(SIDE_START + i,
                                mono_naa - (vegg_us_naa - static_cast<std::int64_t>(vegg_us)) * 1000);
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
        std::printf("\n");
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

// ---- Report mode: several runs, median, minimum and maximum ----

// Starts this program in measuring mode; its time stamps relative to the start, in ms (negative: missing).
std::vector<double> en_prosess(const char* meg) {
  int ror[2];
  if (::pipe(ror) != 0) return {};
  posix_spawn_file_actions_t handlinger;
  posix_spawn_file_actions_init(&handlinger);
  posix_spawn_file_actions_adddup2(&handlinger, ror[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&handlinger, ror[0]);
  posix_spawn_file_actions_addopen(&handlinger, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  char* argv[] = {const_cast<char*>(meg), const_cast<char*>(MAALEMODUS), nullptr};
  pid_t pid = 0;
  const std::int64_t start = naa_ns();
  const int feil = posix_spawn(&pid, meg, &handlinger, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&handlinger);
  ::close(ror[1]);
  std::string ut;
  if (feil == 0) {
    char buf[512];
    for (ssize_t n; (n = ::read(ror[0], buf, sizeof buf)) > 0;) ut.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(ror[0]);
  std::vector<double> ms;
  const char* p = ut.c_str();
  for (std::size_t i = 0; i < ANTALL; ++i) {
    char* slutt = nullptr;
    const long long ns = std::strtoll(p, &slutt, 10);
    if (slutt == p) return {};
    p = slutt;
    ms.push_back(ns == 0 ? -1.0 : static_cast<double>(ns - start) / 1e6);
  }
  return ms;
}

void skriv_linje(const char* navn, std::vector<double>& v) {
  if (v.empty()) {
    std::printf("  %-14s %29s\n", navn, "(none)");
    return;
  }
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
  std::printf("  %-14s %18.0f %8.0f %8.0f\n", navn, median, v.front(), v.back());
}

int rapport(const char* meg, int runder) {
  std::vector<std::vector<double>> alle(ANTALL);
  std::vector<double> motor_alene;  // the engine build by itself: from the entry to the built engine
  int fullfort = 0;
  for (int r = 0; r < runder; ++r) {
    const auto ms = en_prosess(meg);
    if (ms.size() != ANTALL) {
      std::fprintf(stderr, "run %d gave no figures\n", r + 1);
      continue;
    }
    ++fullfort;
    std::printf("run %d:", r + 1);
    for (std::size_t i = 0; i < ANTALL; ++i) {
      std::printf("  %s %.0f", NAVN[i], ms[i]);
      if (ms[i] >= 0) alle[i].push_back(ms[i]);
    }
    if (ms[MAIN] >= 0 && ms[MOTOR] >= 0) motor_alene.push_back(ms[MOTOR] - ms[MAIN]);
    std::printf("\n");
  }
  if (fullfort == 0) return 1;
  std::printf("\nms from process start, %d runs      median      min      max\n", fullfort);
  for (std::size_t i = 0; i < ANTALL; ++i) skriv_linje(NAVN[i], alle[i]);
  std::printf("ms of the engine build alone\n");
  skriv_linje("motor - main", motor_alene);
  std::fflush(stdout);
  return fullfort == runder ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == MAALEMODUS) return en_kjoring();
  const int runder = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return rapport("/proc/self/exe", runder);
}
