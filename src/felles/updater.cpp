#include "src/felles/updater.hpp"

#include <utility>

#include "src/felles/laas.hpp"

namespace tarvo {
namespace {

// Every web view hears the update events; a failed emit (a view closing meanwhile) is ignored.
void emit_til_alle(const shell::App& app, std::string_view hendelse, const std::string& json) {
  for (const shell::WebView& webview : app.webviews()) (void)app.emit_to(webview.label(), hendelse, json);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const OppdateringInfo& info) {
  j = nlohmann::ordered_json{{"versjon", info.versjon}, {"naavarende", info.naavarende}};
}

std::string progress_json(const OppdateringProgress& progress) {
  return nlohmann::ordered_json{{"mottatt", progress.mottatt}, {"total", progress.total}}.dump();
}

std::expected<std::optional<OppdateringInfo>, std::string> sjekk_oppdatering(shell::App& app) {
  // Obtain the facility, then check.
  shell::Updater* updater = app.updater();
  if (updater == nullptr) return std::unexpected(OPPDATERER_IKKE);
  auto tilbud = updater->check();
  if (!tilbud) return std::unexpected(tilbud.error().text);
  if (!*tilbud) return std::optional<OppdateringInfo>{};
  return std::optional<OppdateringInfo>(OppdateringInfo{(*tilbud)->version, (*tilbud)->current_version});
}

std::expected<void, std::string> start_oppdatering(shell::App& app) {
  // Obtain the facility and check again: an earlier answer is not kept.
  shell::Updater* updater = app.updater();
  if (updater == nullptr) return std::unexpected(OPPDATERER_IKKE);
  auto tilbud = updater->check();
  if (!tilbud) return std::unexpected(tilbud.error().text);
  if (!*tilbud) return std::unexpected(INGEN_OPPDATERING);

  // The two counters of this run, shared with the progress callback.
  auto total = std::make_shared<Laas<std::uint64_t>>(0);
  auto mottatt = std::make_shared<Laas<std::uint64_t>>(0);
  auto per_bit = [app, total, mottatt](std::size_t lengde, std::optional<std::uint64_t> annonsert) {
    if (annonsert) {
      if (auto vakt = total->laas()) **vakt = *annonsert;
    }
    OppdateringProgress progress;
    if (auto vakt = total->laas()) progress.total = **vakt;
    if (auto vakt = mottatt->laas()) {
      **vakt += lengde;
      progress.mottatt = **vakt;
    }
    emit_til_alle(app, PROGRESS_HENDELSE, progress_json(progress));
  };
  auto ferdig = [app] { emit_til_alle(app, INSTALLERER_HENDELSE, "null"); };

  // Download, verify and start; on success the shell ends the program.
  if (auto installert = updater->download_and_install(**tilbud, per_bit, ferdig); !installert) {
    return std::unexpected(installert.error().text);
  }
  return {};
}

}  // namespace tarvo
