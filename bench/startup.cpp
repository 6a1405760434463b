// Time to first window: how long the browser takes from the process entry to a window whose chrome page has
// drawn its first tab. One measurement per run (the web engine starts once per process); run it a few
// times under a display, e.g. `xvfb-run -a bench/startup_bench`, and compare medians. Prints one line:
//   motor+tilstand {ms}  kontekst {ms}  oppsett {ms}  chrome-klar {ms}
// with each figure counted from the entry. Uses a fresh temporary application folder, so it is a first start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "ui_assets.hpp"

namespace {

using Klokke = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_siden(Klokke::time_point start) {
  return std::chrono::duration<double, std::milli>(Klokke::now() - start).count();
}

// True once the chrome page of "main" shows an active tab.
bool chrome_klar(const shell::App& app) {
  const auto chrome = app.webview("main-chrome");
  if (!chrome) return false;
  auto lovnad = std::make_shared<std::promise<std::string>>();
  auto svar = lovnad->get_future();
  if (!chrome->eval_with_result("document.querySelectorAll('#faner .fane.aktiv').length",
                                [lovnad](std::string json) { lovnad->set_value(std::move(json)); })) {
    return false;
  }
  return svar.wait_for(5s) == std::future_status::ready && svar.get() == "1";
}

}  // namespace

int main() {
  const auto start = Klokke::now();
  std::string mal = (std::filesystem::temp_directory_path() / "tarvo-startup-XXXXXX").string();
  const std::string hjem = ::mkdtemp(mal.data());
  ::setenv("XDG_DATA_HOME", (hjem + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (hjem + "/cache").c_str(), 1);

  shell::AppBuilder builder = tarvo::bygg_app(tarvo::innebygde_lister());
  const double motor = ms_siden(start);
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) return 101;
  const double ktx = ms_siden(start);

  builder.setup([start, motor, ktx](shell::App& app) -> shell::Result<void> {
    if (auto r = tarvo::oppsett(app); !r) return r;
    const double oppsett = ms_siden(start);
    std::thread([app, start, motor, ktx, oppsett] {
      while (!chrome_klar(app) && ms_siden(start) < 60000) std::this_thread::sleep_for(5ms);
      std::printf("motor+tilstand %.0f  kontekst %.0f  oppsett %.0f  chrome-klar %.0f\n", motor, ktx, oppsett,
                  ms_siden(start));
      std::fflush(stdout);
      app.exit(0);
    }).detach();
    return {};
  });
  const int kode = std::move(builder).run(std::move(*kontekst), shell::qt::make_backend());
  std::error_code ec;
  std::filesystem::remove_all(hjem, ec);
  return kode;
}
