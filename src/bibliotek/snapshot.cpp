#include "src/bibliotek/snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "embedded_data.hpp"
#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/snapshot_intern.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/popup.hpp"
#include "src/felles/state.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

namespace {

// The address tab `fane_id` shows now, none when it has none recorded.
std::optional<std::string> fanens_url(const shell::App& app, std::uint32_t fane_id) {
  auto kart = app.try_state<FaneUrlKart>();
  if (!kart) return std::nullopt;
  auto vakt = kart->laas();
  if (!vakt) return std::nullopt;
  const auto it = (*vakt)->find(fane_id);
  if (it == (*vakt)->end()) return std::nullopt;
  return it->second;
}

bool fanen_viser(const shell::App& app, std::uint32_t fane_id, std::string_view bokmerke_url) {
  const std::optional<std::string> url = fanens_url(app, fane_id);
  return url && samme_side(*url, bokmerke_url);
}

std::optional<std::string> bokmerkets_url(BokmerkeDb& db, std::int64_t id) {
  std::optional<std::string> url;
  (void)db.med_tilkobling([&](sqlite3* tilkobling) {
    if (auto b = BokmerkeDb::hent(tilkobling, id)) url = b->url;
  });
  return url;
}

std::int32_t til_piksel(double verdi) {
  if (!std::isfinite(verdi)) verdi = 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(verdi, -100000.0, 100000.0)));
}

}  // namespace

std::string_view snapshot_skript() { return data::snapshot_bundle; }

// Which address the tab's document has and how far it has loaded, asked in the program's own script world
// (the page cannot answer for it).
constexpr std::string_view DOKUMENT_SPORSMAAL = "JSON.stringify([location.href, document.readyState])";

bool samme_side(std::string_view fane_url, std::string_view bokmerke_url) {
  // The document's own address may still carry the user name and password the bookmark was stored without.
  auto uten_fragment = [](std::string_view u) {
    std::string side = uten_brukerinfo(u);
    return side.substr(0, side.find('#'));
  };
  return uten_fragment(fane_url) == uten_fragment(bokmerke_url);
}

void oppdater_snapshot(std::int64_t bokmerke_id, std::uint32_t fane_id, const shell::App& app) {
  auto db = app.try_state<BokmerkeDb>();
  if (!db) return;
  std::optional<std::string> url = bokmerkets_url(*db, bokmerke_id);
  if (!url || !fanen_viser(app, fane_id, *url)) return;
  spor_dokumentet(app, bokmerke_id, fane_id, std::move(*url),
                  std::chrono::steady_clock::now() + SNAPSHOT_VENT);
}

void spor_dokumentet(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id, std::string url,
                     std::chrono::steady_clock::time_point frist) {
  const std::optional<shell::WebView> fane = app.webview("fane-" + std::to_string(fane_id));
  if (!fane) return;
  (void)fane->eval_isolated_with_result(std::string(DOKUMENT_SPORSMAAL),
                                        [app, bokmerke_id, fane_id, url, frist](std::string svar) {
                                          paa_dokumentet(app, bokmerke_id, fane_id, url, frist, svar);
                                        });
}

void paa_dokumentet(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id,
                    const std::string& bokmerke_url, std::chrono::steady_clock::time_point frist,
                    const std::string& svar) {
  // The tab went somewhere else meanwhile (its address is written when a navigation starts): that page is
  // not this bookmark's, and its own bookmark, if any, takes its own snapshot.
  if (!fanen_viser(app, fane_id, bokmerke_url)) return;
  std::string adresse;
  std::string tilstand;
  const nlohmann::json tekst = nlohmann::json::parse(svar, nullptr, false);
  if (tekst.is_string()) {
    const nlohmann::json par = nlohmann::json::parse(tekst.get_ref<const std::string&>(), nullptr, false);
    if (par.is_array() && par.size() == 2 && par[0].is_string() && par[1].is_string()) {
      adresse = par[0].get<std::string>();
      tilstand = par[1].get<std::string>();
    }
  }
  const bool bokmerkets_side = samme_side(adresse, bokmerke_url);
  const bool ute = std::chrono::steady_clock::now() >= frist;
  if (bokmerkets_side && (tilstand == "complete" || ute)) {
    const std::optional<shell::WebView> fane = app.webview("fane-" + std::to_string(fane_id));
    if (!fane) return;
    // The answer arrives on the main thread from the event loop; an evaluation that cannot start is dropped.
    (void)fane->eval_isolated_with_result(
        std::string(snapshot_skript()),
        [app, bokmerke_id, fane_id, url = bokmerke_url](std::string resultat) {
          paa_snapshot_resultat(app, bokmerke_id, fane_id, url, resultat);
        });
    return;
  }
  if (ute) {
    logg_linje("[snapshot] forkastet: fanen viser en annen side enn " +
               std::string(kutt_ved_tegngrense(bokmerke_url, LOGG_ADRESSE_MAKS)));
    return;
  }
  // The tab's load is still under way (the document is the one before it, or not complete yet): ask again
  // in a moment, from the event loop.
  app.post_main_after(SNAPSHOT_VENT_STEG, [app, bokmerke_id, fane_id, url = bokmerke_url, frist] {
    spor_dokumentet(app, bokmerke_id, fane_id, url, frist);
  });
}

void paa_snapshot_resultat(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id,
                           const std::string& bokmerke_url, const std::string& resultat) {
  // The answer is the JSON encoding of the runner's JSON text: decode twice.
  const nlohmann::json tekst = nlohmann::json::parse(resultat, nullptr, false);
  if (!tekst.is_string()) return;
  const nlohmann::json post = nlohmann::json::parse(tekst.get_ref<const std::string&>(), nullptr, false);
  if (!post.is_object()) return;
  const auto ok = post.find("ok");
  const auto markdown = post.find("markdown");
  if (ok == post.end() || !ok->is_boolean() || !ok->get<bool>()) return;
  if (markdown == post.end() || !markdown->is_string() || markdown->get_ref<const std::string&>().empty()) {
    return;
  }
  // The tab may have moved on while the script ran: that page is not this bookmark's.
  if (!fanen_viser(app, fane_id, bokmerke_url)) return;
  if (const auto kuttet = post.find("kuttetFra"); kuttet != post.end() && kuttet->is_number_unsigned()) {
    logg_linje("[snapshot] artikkelen kuttet til " +
               std::to_string(markdown->get_ref<const std::string&>().size()) + " av " +
               std::to_string(kuttet->get<std::uint64_t>()) +
               " byte: " + std::string(kutt_ved_tegngrense(bokmerke_url, LOGG_ADRESSE_MAKS)));
  }
  try {
    std::thread([app, bokmerke_id, md = markdown->get<std::string>()] {
      snapshot_traad(app, bokmerke_id, md);
    }).detach();
  } catch (const std::system_error& feil) {
    logg_linje(std::string("[snapshot] lagring feilet: ") + feil.what());
  }
}

void snapshot_traad(const shell::App& app, std::int64_t bokmerke_id, const std::string& markdown) {
  auto db = app.try_state<BokmerkeDb>();
  if (!db) return;
  // The start's clean-up of the archive runs first: it must never meet a staging folder of this run.
  if (auto rydding = app.try_state<ArkivRydding>()) rydding->vent();
  const LagredeBilder bilder = lagre_arkiv_bilder(app, bokmerke_id, markdown);
  if (const auto lagret = lagre_snapshot_i(app.app_data_dir(), *db, bokmerke_id, bilder, naa_ms()); !lagret) {
    logg_linje("[snapshot] lagring feilet: " + lagret.error());
  }
}

std::string bekreft_adresse(std::int64_t bokmerke_id, std::uint32_t fane_id, std::string_view tittel) {
  return "bekreft.html?bm=" + std::to_string(bokmerke_id) + "&fane=" + std::to_string(fane_id) +
         "&tittel=" + prosent_kod(tittel);
}

shell::PhysicalPoint bekreft_punkt(shell::PhysicalPoint ytre, shell::PhysicalSize klient, double skala) {
  const double x = ytre.x + (static_cast<double>(klient.width) - BM_BEKREFT_STORRELSE.width * skala) / 2.0;
  const double y = ytre.y + 120.0 * skala;
  return {til_piksel(x), til_piksel(y)};
}

void aapne_bm_bekreft(const shell::App& app, std::string_view vindu, std::int64_t bokmerke_id,
                      std::uint32_t fane_id, std::string_view tittel) {
  const std::optional<shell::Window> w = app.window(vindu);
  if (!w) return;
  const auto ytre = w->outer_position();
  const auto klient = w->inner_size();
  const auto skala = w->scale_factor();
  if (!ytre || !klient || !skala) return;
  app.spawn([app, side = bekreft_adresse(bokmerke_id, fane_id, tittel),
             punkt = bekreft_punkt(*ytre, *klient, *skala)]() mutable {
    bekreft_vindu(app, std::move(side), punkt);
  });
}

void bekreft_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt) {
  // One confirmation at a time: the close is queued first, so the label is free for the build.
  if (const auto gammel = app.window(BM_BEKREFT)) (void)gammel->close();
  // No focus-loss listener: the question stays until it is answered or replaced.
  if (const auto popup =
          app.build_window(popup_spek(BM_BEKREFT, "Oppdatere arkivet?", BM_BEKREFT_STORRELSE,
                                      popup_paa_skjermen(app, punkt, BM_BEKREFT_STORRELSE), std::move(side),
                                      {.gjennomsiktig = true, .skygge = true}));
      !popup) {
    logg_linje("[bekreft] build feilet: " + popup.error().text);
  }
}

}  // namespace tarvo
