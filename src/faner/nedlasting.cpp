/*
 * Carries out the download commands on two maps kept in the application's state, both keyed by
 * download id: one with the records shown to the user, one with the live operations. Pause, resume
 * and cancel go through one helper on the operations, while opening and showing a file start from
 * the path in the record. Removal touches both maps and then tells the pages.
 */
#include "src/faner/nedlasting.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "src/faner/download_com.hpp"
#include "src/faner/intern_side.hpp"
#include "src/felles/json.hpp"
#include "src/felles/state.hpp"

namespace tarvo {
namespace {

// One of pause, resume and cancel on the live operation, while the map's lock is held.
template <class Kall>
std::expected<void, std::string> paa_operasjon(std::uint64_t id, const shell::App& app, Kall kall) {
  // A map that was never set up gives the same answer as an id it does not hold.
  auto kart = app.try_state<SendOpKart>();
  if (!kart) return std::unexpected(std::string(UKJENT_DOWNLOAD_ID));
  auto vakt = kart->laas();
  if (!vakt) return std::unexpected(vakt.error());
  const auto it = (*vakt)->find(id);
  if (it == (*vakt)->end()) return std::unexpected(std::string(UKJENT_DOWNLOAD_ID));
  // The operation is used in place inside the map, so the lock must last through the call;
  // otherwise an erase could remove it midway.
  auto svar = kall(it->second);
  if (!svar) return std::unexpected(svar.error().text);
  return {};
}

// The record's path, copied under the lock.
std::expected<std::string, std::string> sti_for(std::uint64_t id, const shell::App& app) {
  auto kart = app.try_state<DownloadInfoKart>();
  if (!kart) return std::unexpected(std::string(UKJENT_DOWNLOAD_ID));
  auto vakt = kart->laas();
  if (!vakt) return std::unexpected(vakt.error());
  const auto it = (*vakt)->find(id);
  if (it == (*vakt)->end()) return std::unexpected(std::string(UKJENT_DOWNLOAD_ID));
  // Returning a copy lets the lock go before the caller starts the opener.
  return it->second.sti;
}

std::expected<void, std::string> som_svar(const shell::Result<void>& r) {
  if (!r) return std::unexpected(r.error().text);
  return {};
}

}  // namespace

std::vector<DownloadInfo> hent_downloads(const shell::App& app) {
  std::vector<DownloadInfo> ut;
  auto kart = app.try_state<DownloadInfoKart>();
  if (!kart) return ut;
  auto vakt = kart->laas();
  if (!vakt) return ut;
  ut.reserve((*vakt)->size());
  for (const auto& [id, info] : **vakt) ut.push_back(info);
  // Sorts the copies, not the map. Start times 5, 9, 5 come out as 9, 5, 5, the two equal ones in
  // the order the map gave them.
  std::ranges::stable_sort(
      ut, [](const DownloadInfo& a, const DownloadInfo& b) { return a.start_tid > b.start_tid; });
  return ut;
}

std::expected<void, std::string> pause_download(std::uint64_t id, const shell::App& app) {
  return paa_operasjon(id, app, [](const SendOp& op) { return op.pause(); });
}

std::expected<void, std::string> fortsett_download(std::uint64_t id, const shell::App& app) {
  return paa_operasjon(id, app, [](const SendOp& op) { return op.resume(); });
}

// Neither map loses its entry here; that is left to fjern_download.
std::expected<void, std::string> avbryt_download(std::uint64_t id, const shell::App& app) {
  return paa_operasjon(id, app, [](const SendOp& op) { return op.cancel(); });
}

void fjern_download(std::uint64_t id, const shell::App& app) {
  // Each guard ends with its own if statement, so the two locks are never held together and both
  // are free when the event is sent.
  if (auto kart = app.try_state<DownloadInfoKart>()) {
    if (auto vakt = kart->laas()) (*vakt)->erase(id);
  }
  // Dropping the operation here releases the program's hold on it; the engine goes on with the download.
  if (auto kart = app.try_state<SendOpKart>()) {
    // Erasing an id that is not there does nothing, so a record without a live operation needs no
    // special case.
    if (auto vakt = kart->laas()) (*vakt)->erase(id);
  }
  (void)app.emit_all(DOWNLOAD_FJERNET, kompakt_json(nlohmann::json{{"id", id}}));
}

std::expected<void, std::string> apne_download(std::uint64_t id, const shell::App& app) {
  const auto sti = sti_for(id, app);
  if (!sti) return std::unexpected(sti.error());
  return som_svar(app.open_path(std::filesystem::path(*sti)));
}

std::expected<void, std::string> vis_download_i_explorer(std::uint64_t id, const shell::App& app) {
  const auto sti = sti_for(id, app);
  if (!sti) return std::unexpected(sti.error());
  return som_svar(app.reveal_path(std::filesystem::path(*sti)));
}

void apne_downloads_fane(const shell::Window& vindu, const shell::App& app) {
  // The task gets its own copies of the application handle and the label, as the caller's
  // references may be gone when it runs.
  app.spawn([app, etikett = vindu.label()] { apne_downloads_fane_oppgave(app, etikett); });
}

void apne_downloads_fane_oppgave(const shell::App& app, const std::string& vindu) {
  // Takes the same route as the menu's downloads item; only the log prefix tells the two apart.
  aapne_og_vis_intern_side(app, vindu, aapne_downloads_side, "[downloads]");
}

}  // namespace tarvo
