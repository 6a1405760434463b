#include "src/faner/download_com.hpp"

#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "src/faner/download_com_intern.hpp"
#include "src/felles/json.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

std::string_view status_tekst(int tilstand) {
  switch (tilstand) {
    case 0:
      return "in_progress";
    case 1:
      return "interrupted";
    case 2:
      return "completed";
    default:
      return "unknown";
  }
}

std::string filnavn_fra_sti(std::string_view sti) {
  // Walk the components; the last plain name wins, ".." as the last one leaves the path whole.
  std::string_view siste;
  std::size_t pos = 0;
  while (pos <= sti.size()) {
    const std::size_t slutt = std::min(sti.find('/', pos), sti.size());
    const std::string_view del = sti.substr(pos, slutt - pos);
    if (!del.empty() && del != ".") siste = del;
    pos = slutt + 1;
  }
  if (siste.empty() || siste == "..") return std::string(sti);
  return std::string(siste);
}

std::string download_startet_linje(std::uint64_t id, std::string_view uri, std::string_view sti) {
  std::string linje = "[download][" + std::to_string(id) + "] startet: ";
  linje += kutt_ved_tegngrense(uri, LOGG_DOWNLOAD_ADRESSE_MAKS);
  linje += " -> ";
  linje += sti;
  return linje;
}

namespace {

// `DOWNLOAD_TELLER`: the next download id. Each new download takes the value and adds 1 in one atomic
// step, so the first download of a run has id 1 and ids are never reused.
std::atomic<std::uint64_t> DOWNLOAD_TELLER{1};

std::string som_json(const DownloadInfo& info) { return kompakt_json(nlohmann::ordered_json(info)); }

}  // namespace

void begynn_download_ider_paa_nytt() { DOWNLOAD_TELLER.store(1); }

void registrer_download_com(const shell::WebView& webview, std::uint32_t fane_id,
                            std::shared_ptr<DownloadInfoKart> info_kart,
                            std::shared_ptr<SendOpKart> sendop_kart, const shell::App& app) {
  DownloadKontekst kontekst{app, std::move(info_kart), std::move(sendop_kart), fane_id};
  // A refusal means the web view is gone: nothing to follow.
  (void)webview.with_native([k = std::move(kontekst)](shell::NativeWebView& native) mutable {
    koble_download_starting(native, std::move(k));
  });
}

void registrer_download_com(const shell::App& app, const shell::WebView& webview, std::uint32_t fane_id) {
  auto info_kart = app.try_state<DownloadInfoKart>();
  auto sendop_kart = app.try_state<SendOpKart>();
  if (!info_kart || !sendop_kart) return;
  registrer_download_com(webview, fane_id, std::move(info_kart), std::move(sendop_kart), app);
}

void koble_download_starting(shell::NativeWebView& native, DownloadKontekst kontekst) {
  const std::uint32_t fane_id = kontekst.fane_id;
  // The handler stays as long as the web view; its registration is not undone.
  auto svar = native.add_download_starting(
      [k = std::move(kontekst)](shell::DownloadOperation op) { return paa_download_starting(k, op); });
  if (!svar) {
    logg_linje("[download-com][" + std::to_string(fane_id) + "] add_DownloadStarting: " + svar.error().text);
  }
}

shell::Result<void> paa_download_starting(const DownloadKontekst& k, const shell::DownloadOperation& op) {
  // What the engine says of the download now; the record always starts "in_progress".
  DownloadInfo info;
  info.uri = uten_brukerinfo(op.uri());  // shown in the downloads page and the log
  info.mime = op.mime_type();
  info.sti = op.result_file_path();
  info.total_bytes = op.total_bytes_to_receive();
  info.mottatt_bytes = op.bytes_received();
  info.id = DOWNLOAD_TELLER.fetch_add(1);
  info.fane_id = k.fane_id;
  info.filnavn = filnavn_fra_sti(info.sti);
  info.status = "in_progress";
  info.kan_fortsettes = false;  // running: nothing to resume
  info.start_tid = naa_ms();

  // One map at a time; a broken lock skips that map only.
  if (auto vakt = k.info_kart->laas()) (**vakt)[info.id] = info;
  if (auto vakt = k.sendop_kart->laas()) (*vakt)->insert_or_assign(info.id, op);

  // `endret`: both notifications refresh the record; after a removal they do nothing. They
  // hold the operation weakly: the engine keeps it while the download lives.
  auto endret = [app = k.app, svak = op.weak(), kart = k.info_kart, id = info.id] {
    if (auto levende = svak.lock()) oppdater_download(*levende, id, *kart, app);
  };
  op.on_state_changed(endret);
  op.on_bytes_received_changed(endret);

  (void)k.app.emit_all(DOWNLOAD_STARTET, som_json(info));
  logg_linje(download_startet_linje(info.id, info.uri, info.sti));
  return {};
}

void oppdater_download(const shell::DownloadOperation& op, std::uint64_t id, DownloadInfoKart& info_kart,
                       const shell::App& app) {
  const std::int64_t mottatt = op.bytes_received();
  const std::string_view status = status_tekst(op.state());
  std::string sti = op.result_file_path();
  std::string filnavn = filnavn_fra_sti(sti);
  const std::int64_t total = op.total_bytes_to_receive();
  const bool kan_fortsettes = op.can_resume();

  DownloadInfo kopi;
  {
    auto vakt = info_kart.laas();
    if (!vakt) return;
    const auto it = (*vakt)->find(id);
    if (it == (*vakt)->end()) return;
    DownloadInfo& info = it->second;
    info.mottatt_bytes = mottatt;
    info.status = std::string(status);
    info.sti = std::move(sti);
    info.filnavn = std::move(filnavn);
    info.kan_fortsettes = kan_fortsettes;
    // The engine may learn the size only after the start (it comes with the response): the first size it
    // reports is the download's expected size, and it is kept from then on.
    if (info.total_bytes < 0 && total >= 0) info.total_bytes = total;
    kopi = info;
  }
  (void)app.emit_all(DOWNLOAD_OPPDATERT, som_json(kopi));
}

}  // namespace tarvo
