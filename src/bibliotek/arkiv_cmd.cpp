#include "src/bibliotek/arkiv_cmd.hpp"

#include <memory>
#include <string_view>

#include "src/bibliotek/bokmerker_cmd.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/intern_side.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

// Opens the archive tab and shows it; an opener error is the task's log line.
void aapne_og_vis_arkiv(const shell::App& app, const std::string& vindu, std::int64_t bokmerke_id,
                        std::string_view tagg) {
  const auto id = aapne_arkiv_side(app, vindu, bokmerke_id);
  if (!id) {
    logg_linje(std::string(tagg) + " feil: " + id.error());
    return;
  }
  (void)aktiver_fane(app, vindu, *id);
}

}  // namespace

std::expected<std::optional<Snapshot>, std::string> hent_snapshot(std::int64_t id, shell::App& app) {
  auto db = app.try_state<BokmerkeDb>();
  if (!db) return std::unexpected(BOKMERKE_DB_IKKE_AAPNET);
  return db->hent_snapshot(id);
}

void aapne_arkiv_fane(std::int64_t bokmerke_id, shell::Window vindu, shell::App& app) {
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, etikett = vindu.label(), bokmerke_id] {
    aapne_og_vis_arkiv(app, etikett, bokmerke_id, "[arkiv]");
  });
}

std::expected<void, std::string> bm_aapne_arkiv(std::int64_t bokmerke_id, shell::App& app) {
  // The dropdown closes even when the command then fails.
  if (const auto popup = app.window(BM_POPUP)) (void)popup->close();
  std::string vindu;
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return std::unexpected(vakt.error());
    if (!(*vakt)->bm_opphavsvindu) return std::unexpected(UKJENT_OPPHAVSVINDU);
    vindu = *(*vakt)->bm_opphavsvindu;
  }
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, vindu = std::move(vindu), bokmerke_id] {
    aapne_og_vis_arkiv(app, vindu, bokmerke_id, "[bm_aapne_arkiv]");
  });
  return {};
}

}  // namespace tarvo
