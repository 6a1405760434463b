#include "src/bibliotek/pill_dropp.hpp"

#include <nlohmann/json.hpp>

#include "src/bibliotek/snapshot.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

void BokmerkePillDropp::bokmerk(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                                std::int64_t gruppe_id, const std::string& url, const std::string& tittel,
                                const std::string& favicon) {
  const auto bokmerke = db_->legg_til(gruppe_id, url, tittel, favicon);
  if (!bokmerke) {
    logg_linje("[pill-dropp] kunne ikke lagre bokmerke: " + bokmerke.error());
    return;
  }
  // Every window's chrome reloads its pills (the group's count changed).
  emit_til_alle_chrome(app, vindu, "bokmerke-lagt-til", nlohmann::json{{"gruppeId", gruppe_id}});
  // A bookmark with a snapshot asks first whether to take it anew; one without gets its snapshot now, from
  // the tab that was dropped. The capture reads the tab and starts its script on the main thread.
  if (bokmerke->har_snapshot) {
    aapne_bm_bekreft(app, vindu, bokmerke->id, fane_id, tittel);
  } else {
    app.post_main([app, id = bokmerke->id, fane_id] { oppdater_snapshot(id, fane_id, app); });
  }
}

}  // namespace tarvo
