#include "src/oppsett.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/historikk.hpp"
#include "src/bibliotek/pill_dropp.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/session.hpp"
#include "src/faner/vindu.hpp"
#include "src/faner/vindu_varsel.hpp"
#include "src/felles/data_mappe.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"
#include "src/felles/trygg_fil.hpp"
#include "src/opprydding.hpp"

namespace tarvo {

namespace {

// One window "main" with the new-tab page; the next window will be "main-2".
shell::Result<void> fersk_start(shell::App& app) {
  if (auto r = aapne_vindu_med_fane(app, "main", std::nullopt, std::nullopt); !r)
    return shell::fail(r.error());
  if (auto vakt = app.state<Laas<AppState>>()->laas()) (*vakt)->vindu_teller = 1;
  return {};
}

// One saved window that was rebuilt: its new label, its saved addresses and its saved active index.
struct GjenopprettVindu {
  std::string etikett;
  std::vector<std::string> faner;
  std::uint64_t aktiv = 0;
};

// `gjenopprett_faner`: for each window in order, opens its saved addresses (a failing one is passed over),
// the new-tab page when none opened, shows the saved active tab (the first when the index is out of range),
// and at the end clears AppState::gjenoppretter. Runs to the end in one pass.
void gjenopprett_faner(const shell::App& app, std::vector<GjenopprettVindu> liste) {
  for (const GjenopprettVindu& vindu : liste) {
    std::vector<std::uint32_t> apnet;
    for (const std::string& url : vindu.faner) {
      if (const auto id = aapne_fane(app, vindu.etikett, url)) apnet.push_back(*id);
    }
    if (apnet.empty()) {
      const auto id = aapne_fane(app, vindu.etikett, NYFANE_ADRESSE);
      if (!id) continue;
      apnet.push_back(*id);
    }
    const std::size_t indeks = vindu.aktiv < apnet.size() ? static_cast<std::size_t>(vindu.aktiv) : 0;
    (void)aktiver_fane(app, vindu.etikett, apnet[indeks]);
  }
  if (auto vakt = app.state<Laas<AppState>>()->laas()) (*vakt)->gjenoppretter = false;
}

}  // namespace

shell::Result<void> oppsett(shell::App& app) {
  // The application folder is the user's alone, before anything is read or written in it.
  if (const auto mappe = app.app_data_dir()) forbered_data_mappe(*mappe);
  // Settings from the file, or the defaults.
  {
    Innstillinger lest = les_innstillinger(app);
    if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) **vakt = std::move(lest);
  }
  // The history and bookmark databases are opened by their own modules.
  aapne_historikk_db(app);
  oppsett_bokmerke_db(app);
  // A tab dropped on a bookmark-group pill reaches the library through its handle.
  if (auto db = app.try_state<BokmerkeDb>())
    (void)app.manage(std::shared_ptr<PillDropp>(std::make_shared<BokmerkePillDropp>(std::move(db))));
  // What a killed run left behind goes, on a worker.
  rydd_ved_start(app);

  // No saved window: a fresh start. A session file that is there and could not be read is told in the new
  // window too: the user would otherwise find the windows gone with no word but a log line.
  const auto session = les_session(app);
  if (!session) {
    if (const auto sti = session_sti(app.app_data_dir())) {
      if (auto grunn = holdt_urort(*sti)) {
        (void)app.manage(
            std::make_shared<VinduVarsel>(VinduVarsel{"main", "session_ulest", std::move(*grunn)}));
      }
    }
  }
  if (!session || session->vinduer.empty()) return fersk_start(app);

  // Rebuild the saved windows, numbered by position; their tabs follow from the restore task.
  const auto n = static_cast<std::uint32_t>(session->vinduer.size());
  if (auto vakt = app.state<Laas<AppState>>()->laas()) {
    (*vakt)->gjenoppretter = true;
    (*vakt)->vindu_teller = n;
  }
  std::vector<GjenopprettVindu> liste;
  std::vector<std::string> halvbygde;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string etikett = i == 0 ? std::string("main") : "main-" + std::to_string(i);
    const bool fantes = app.window(etikett).has_value();
    if (auto r = lag_vindu(app, etikett, std::nullopt); !r) {
      logg_linje("[session] kunne ikke bygge " + etikett + ": " + r.error());
      // A window built before the failure (one without its chrome) is ours to clear away if need be.
      if (!fantes && app.window(etikett)) halvbygde.push_back(etikett);
      continue;
    }
    liste.push_back({etikett, session->vinduer[i].faner, session->vinduer[i].aktiv});
  }
  if (liste.empty()) {
    // Not one window came back: rather than run with no window at all, start afresh. Half-built windows
    // (those that got no chrome) go first, so "main" is free again.
    for (const std::string& etikett : halvbygde) {
      if (const auto vindu = app.window(etikett)) (void)vindu->close();
    }
    if (auto vakt = app.state<Laas<AppState>>()->laas()) {
      (*vakt)->gjenoppretter = false;
      for (const std::string& etikett : halvbygde) (*vakt)->vinduer.erase(etikett);
    }
    return fersk_start(app);
  }
  app.spawn([app, liste = std::move(liste)]() mutable { gjenopprett_faner(app, std::move(liste)); });
  return {};
}

}  // namespace tarvo
