#include "src/lib.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "adblock/build_threads.hpp"
#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "embedded_data.hpp"
#include "kontekst/kontekst.hpp"
#include "shell/updater.hpp"
#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"
#include "src/kommando_ruter.hpp"
#include "src/oppsett.hpp"
#include "ui_assets.hpp"

namespace tarvo {

std::array<std::string_view, 3> innebygde_lister() {
  return {data::norsk_liste, data::easylist, data::easyprivacy};
}

std::string motor_bygd_linje(std::chrono::nanoseconds varighet) {
  // Whole seconds plus the nanoseconds as a fraction, shown with exactly two decimals.
  auto hele = std::chrono::duration_cast<std::chrono::seconds>(varighet);
  double sekunder = static_cast<double>(hele.count()) + static_cast<double>((varighet - hele).count()) / 1e9;
  char tall[64];
  std::snprintf(tall, sizeof tall, "%.2f", sekunder);
  return std::string("[adblock] motor bygd på ") + tall + "s";
}

bool sandkasse_maa_av(unsigned uid, unsigned euid, const char* variabel) {
  return (uid == 0 || euid == 0) && variabel == nullptr;
}

void sandkasse_av_som_root() {
  if (!sandkasse_maa_av(::getuid(), ::geteuid(), std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))) return;
  // The web engine reads the variable when it starts; without it, it refuses to run as root at all.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  logg_linje(ROOT_SANDKASSE_LINJE);
}

std::shared_ptr<adblock::Engine> bygg_motor(std::span<const std::string_view> lister) {
  // The filter engine, from the lists in their fixed order, timed.
  const auto start = std::chrono::steady_clock::now();
  // The lists are parsed side by side, and the build takes the rules in the pieces they were parsed in, in
  // their order: the same rules as one after another.
  adblock::ParsedPieces regler =
      adblock::parse_lists_in_pieces(lister, /*keep_rule_text=*/true, adblock::ListParseOptions{});
  // Built in place: the engine is shared read-only from here on and never moves.
  std::shared_ptr<adblock::Engine> motor(
      new adblock::Engine(adblock::Engine::build(std::move(regler), true)));
  logg_linje(motor_bygd_linje(std::chrono::steady_clock::now() - start));
  return motor;
}

shell::AppBuilder bygg_app_med(std::shared_ptr<adblock::Engine> motor) {
  // The per-tab and per-download maps.
  auto fane_urler = std::make_shared<FaneUrlKart>();
  auto blokkert_telling = std::make_shared<BlokkertTellingKart>();
  auto blokkert_liste = std::make_shared<BlokkertListeKart>();
  auto downloads = ny_downloadinfo_kart();
  auto send_ops = ny_sendop_kart();

  // The builder and its only plug-in, the updater.
  shell::AppBuilder builder;
  // Its manifest address, trusted authorities and key come from the Context when the shell starts.
  builder.updater(shell::make_updater());

  // The managed state, in this order.
  builder.manage(std::make_shared<Laas<AppState>>());
  builder.manage(std::move(motor));
  builder.manage(std::make_shared<Laas<Innstillinger>>());
  builder.manage(std::move(fane_urler));
  builder.manage(std::move(blokkert_telling));
  builder.manage(std::move(blokkert_liste));
  builder.manage(std::move(downloads));
  builder.manage(std::move(send_ops));

  // The command router, then the setup hook.
  builder.invoke_handler(kommando_ruter);
  builder.setup(oppsett);
  // A later start on the same application folder opens a new window here instead of a second browser.
  builder.another_start([](shell::App& app) { nytt_vindu(app); });
  return builder;
}

shell::AppBuilder bygg_app(std::span<const std::string_view> lister) {
  return bygg_app_med(bygg_motor(lister));
}

int run(std::unique_ptr<shell::Backend> backend,
        const std::function<void(kontekst::Context&)>& tilpass_kontekst) {
  // One browser per application folder: a start while one runs hands itself over to it and ends here,
  // before anything of its own is built.
  if (backend) {
    if (const auto slutt = backend->hand_over_start()) return *slutt;
  }
  // The engine build and the platform's own start (QApplication and the web engine on Qt) need
  // nothing of each other and take about as long, so the engine is built on a worker meanwhile; the
  // platform must start here, on the main thread. The worker is joined before anything is registered, so
  // the engine's log line and the order of the managed state stay as they are.
  std::shared_ptr<adblock::Engine> motor;
  std::thread motorbygger;
  // While the platform starts, the build leaves it a core of its own (on a machine of few cores the
  // window waits for the web engine's start more than for the engine); it takes every core once the
  // platform is up.
  adblock::LeaveCores plattform_starter(1);
  try {
    motorbygger = std::thread([&motor] { motor = bygg_motor(innebygde_lister()); });
  } catch (const std::system_error&) {
    // No thread to be had: the engine is built below, after the platform.
  }
  if (backend) backend->prepare(kontekst::LOCAL_SCHEME);
  plattform_starter.end();
  if (motorbygger.joinable()) {
    motorbygger.join();
  } else {
    motor = bygg_motor(innebygde_lister());
  }
  shell::AppBuilder builder = bygg_app_med(std::move(motor));
  sett_bildegrense();

  // The Context, on a thread of its own with an 8 MiB stack; nothing else runs meanwhile.
  auto kontekst = kontekst::bygg_paa_egen_traad(ui::packed_assets());
  if (!kontekst) {
    logg_linje(kontekst.error().text);
    return 101;
  }
  if (tilpass_kontekst) tilpass_kontekst(*kontekst);

  // The shell runs the setup hook and then its event loop on this thread until the program ends.
  return std::move(builder).run(std::move(*kontekst), std::move(backend));
}

}  // namespace tarvo
