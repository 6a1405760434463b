#include "src/bibliotek/bokmerker_cmd.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/text.hpp"
#include "src/bibliotek/bildemappe.hpp"
#include "src/bibliotek/snapshot.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/intern_side.hpp"
#include "src/felles/adresse_grense.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/ikon.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/kommando_innpakning.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/popup.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

std::expected<std::shared_ptr<BokmerkeDb>, std::string> bokmerke_db(const shell::App& app) {
  auto db = app.try_state<BokmerkeDb>();
  if (!db) return std::unexpected(BOKMERKE_DB_IKKE_AAPNET);
  return db;
}

void lukk_vindu(const shell::App& app, std::string_view etikett) {
  if (const auto vindu = app.window(etikett)) (void)vindu->close();
}

// The window that last opened a group popup. Errors: FORGIFTET_LAAS.
std::expected<std::optional<std::string>, std::string> opphavsvindu(const shell::App& app) {
  auto vakt = app.state<Laas<AppState>>()->laas();
  if (!vakt) return std::unexpected(vakt.error());
  return (*vakt)->bm_opphavsvindu;
}

// The active tab of the popups' origin window, when there is one and the lock is sound.
std::optional<std::uint32_t> opphavets_aktive_fane(const shell::App& app, std::string& vindu) {
  auto vakt = app.state<Laas<AppState>>()->laas();
  if (!vakt || !(*vakt)->bm_opphavsvindu) return std::nullopt;
  vindu = *(*vakt)->bm_opphavsvindu;
  const auto it = (*vakt)->vinduer.find(vindu);
  if (it == (*vakt)->vinduer.end()) return std::nullopt;
  return it->second.aktiv;
}

// The snapshot step of adding a bookmark: only for addresses beginning "http", only with an origin window
// that has an active tab (read under the AppState lock, which is released before anything is started).
// There, a bookmark that already has a snapshot asks first (the confirmation popup, with `vindu`, the
// bookmark, the tab and `tittel`); any other has the tab's page snapshotted (src/bibliotek/snapshot.hpp).
void start_snapshot(const shell::App& app, const Bokmerke& bokmerke, std::string_view url,
                    std::string_view tittel) {
  if (!url.starts_with("http")) return;
  std::string vindu;
  const std::optional<std::uint32_t> fane = opphavets_aktive_fane(app, vindu);
  if (!fane) return;
  if (bokmerke.har_snapshot) {
    aapne_bm_bekreft(app, vindu, bokmerke.id, *fane, tittel);
  } else {
    oppdater_snapshot(bokmerke.id, *fane, app);
  }
}

// The title a new bookmark of `url` gets when the popups' origin window shows a web page in its active tab:
// the engine's title of that page when the tab shows `url`; `url` itself while that page has no title yet,
// or when the tab shows another page. The chrome's word for the title (`gitt`) may still be the previous
// page's, as a page's title reaches the chrome only after its address; it counts only where the active tab
// is no web-page tab (an internal page) or there is no origin window.
// An address standing in for the title is stored as the bookmark's address is, without a user name and
// password.
std::string sidens_tittel(const shell::App& app, const std::string& url, std::string gitt) {
  std::string vindu;
  const std::optional<std::uint32_t> fane = opphavets_aktive_fane(app, vindu);
  if (!fane) return gitt;
  const auto webview = app.webview(fane_etikett(*fane));
  if (!webview) return gitt;
  const auto vist = webview->url();
  if (!vist) return gitt;
  const std::string adresse = kapp_adresse(url);
  if (kapp_adresse(*vist) != adresse) return adresse;
  const auto tittel = webview->title();
  if (!tittel || tittel->empty()) return adresse;
  return *tittel;
}

// The chrome names the page of its active tab by the address it last heard of, while the tab's view may
// still hold a newer one back (a page that moved its address just before its new document began). When
// `url` is the address the registry had for the calling window's active web-page tab, the newest one the
// engine committed stands in its place, with the engine's title and icon; an address the user typed into
// the bar is left as it is.
void nyeste_side(const shell::App& app, const shell::Window& vindu, std::string& url, std::string& tittel,
                 std::string& favicon) {
  struct Registrert {
    std::uint32_t id = 0;
    std::string etikett;
    std::string url;
  };
  const auto registrert = [&]() -> std::optional<Registrert> {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return std::nullopt;
    const auto it = (*vakt)->vinduer.find(vindu.label());
    if (it == (*vakt)->vinduer.end() || !it->second.aktiv) return std::nullopt;
    const auto e = it->second.fane_etiketter.find(*it->second.aktiv);
    const auto u = it->second.fane_urler.find(*it->second.aktiv);
    if (e == it->second.fane_etiketter.end() || u == it->second.fane_urler.end()) return std::nullopt;
    return Registrert{*it->second.aktiv, e->second, u->second};
  };
  const auto foer = registrert();
  if (!foer || !foer->etikett.starts_with("fane-") || foer->url != url) return;
  const auto webview = app.webview(foer->etikett);
  if (!webview || !ta_med_holdt_adresse(app, vindu.label(), foer->id, *webview)) return;
  const auto etter = registrert();
  if (!etter || etter->etikett != foer->etikett || etter->url == url) return;
  url = etter->url;
  const auto motorens = webview->title();
  tittel = motorens && !motorens->empty() ? *motorens : url;
  favicon.clear();
  if (const auto ikon = webview->icon(); ikon && !ikon->empty()) {
    if (auto adresse = ikon_data_adresse(*ikon)) favicon = std::move(*adresse);
  }
}

// Records the calling window as the popups' origin; a broken lock only loses the record.
void merk_opphav(const shell::App& app, const shell::Window& vindu) {
  if (auto vakt = app.state<Laas<AppState>>()->laas()) (*vakt)->bm_opphavsvindu = vindu.label();
}

// Where a popup lands: the calling window's outer top-left plus the chrome point scaled.
std::expected<shell::PhysicalPoint, std::string> popup_punkt(const shell::Window& vindu, double x_lokal,
                                                             double y_lokal) {
  const auto posisjon = vindu.outer_position();
  if (!posisjon) return std::unexpected(posisjon.error().text);
  const auto skala = vindu.scale_factor();
  if (!skala) return std::unexpected(skala.error().text);
  return popup_skjermpunkt(*posisjon, *skala, x_lokal, y_lokal);
}

void bygg_bm_popup(const shell::App& app, std::string_view etikett, std::string_view tittel,
                   shell::LogicalSize storrelse, bool skygge, shell::PhysicalPoint punkt, std::string side,
                   std::string_view logg_tagg) {
  const auto popup =
      app.build_window(popup_spek(etikett, tittel, storrelse, popup_paa_skjermen(app, punkt, storrelse),
                                  std::move(side), {.gjennomsiktig = true, .skygge = skygge}));
  if (!popup) {
    logg_linje(std::string(logg_tagg) + " build feilet: " + popup.error().text);
    return;
  }
  popup->on_event(lukk_ved_fokustap(*popup));
}

}  // namespace

std::expected<std::vector<Gruppe>, std::string> hent_grupper(shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->hent_grupper();
}

std::expected<Gruppe, std::string> lag_gruppe(std::string navn, shell::App& app) {
  const std::string_view trimmet = shell::trim_unicode(navn);
  if (trimmet.empty()) return std::unexpected(TOMT_GRUPPENAVN);
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->lag_gruppe(trimmet);
}

std::expected<void, std::string> omdop_gruppe(std::int64_t id, std::string navn, shell::App& app) {
  const std::string_view trimmet = shell::trim_unicode(navn);
  if (trimmet.empty()) return std::unexpected(TOMT_GRUPPENAVN);
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->omdop_gruppe(id, trimmet);
}

std::expected<void, std::string> fjern_gruppe(std::int64_t id, shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  auto borte = (*db)->fjern_gruppe(id);
  if (!borte) return std::unexpected(borte.error());
  // The bookmarks went with the group; their archived images go too, rather than stay on disk unreachable.
  for (const std::int64_t bokmerke : *borte) fjern_arkiv_bilder(app, bokmerke);
  return {};
}

std::expected<Bokmerke, std::string> legg_til_bokmerke(std::optional<std::int64_t> gruppe_id, std::string url,
                                                       std::string tittel, std::string favicon,
                                                       shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  tittel = sidens_tittel(app, url, std::move(tittel));
  auto bokmerke = (*db)->legg_til(gruppe_id, url, tittel, favicon);
  if (!bokmerke) return bokmerke;
  start_snapshot(app, *bokmerke, url, tittel);
  return bokmerke;
}

std::expected<bool, std::string> er_bokmerket(std::string url, shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->er_bokmerket(url);
}

std::expected<std::vector<Bokmerke>, std::string> hent_gruppe_bokmerker(std::int64_t gruppe_id,
                                                                        shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->hent_gruppe(gruppe_id);
}

std::expected<std::vector<Bokmerke>, std::string> hent_alle_bokmerker(std::optional<std::string> soke,
                                                                      shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->hent_alle(soke);
}

std::expected<std::vector<SokTreff>, std::string> sok_bokmerker(std::string q, shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  return (*db)->sok(q);
}

std::function<std::expected<std::vector<SokTreff>, std::string>(std::string, shell::App&)> sok_bokmerker_for(
    const shell::App& app, const std::string& side) {
  auto db = bokmerke_db(app);
  if (!db) {
    return
        [feil = db.error()](std::string, shell::App&) -> std::expected<std::vector<SokTreff>, std::string> {
          return std::unexpected(feil);
        };
  }
  // Registered here, in the order the calls arrive, so that a page's later search always stops its
  // earlier one whichever of the two a worker starts first.
  std::shared_ptr<SokAvbrudd> avbrudd = (*db)->ny_sok(side);
  return [db = std::move(*db), avbrudd](std::string q, shell::App&) { return db->sok(q, *avbrudd); };
}

bool sok_bokmerker_i_bakgrunnen(shell::App& app, shell::InvokeRequest& kall, const arg::Tekst& q,
                                const arg::App& app_arg) {
  auto kropp = sok_bokmerker_for(app, kall.caller.label());
  // The call (its responder is move-only) is shared with the thread.
  auto delt = std::make_shared<shell::InvokeRequest>(std::move(kall));
  auto kjor = [app, delt, kropp, q, app_arg]() mutable {
    // Background work: on a machine with every core busy, the main thread (and the pages) go first.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    synkront(app, *delt, kropp, q, app_arg);
  };
  try {
    std::thread(kjor).detach();
  } catch (const std::system_error& feil) {
    // No thread to be had: the worker pool answers it instead, at the pool's own priority.
    logg_linje(std::string("[bokmerker] søket får ingen egen tråd: ") + feil.what());
    app.spawn([app, delt, kropp, q, app_arg]() mutable { synkront(app, *delt, kropp, q, app_arg); });
  }
  return true;
}

std::expected<void, std::string> fjern_bokmerke(std::int64_t id, shell::App& app) {
  auto db = bokmerke_db(app);
  if (!db) return std::unexpected(db.error());
  if (auto r = (*db)->fjern(id); !r) return r;
  fjern_arkiv_bilder(app, id);
  // The groups' pills count their bookmarks: every window's chrome reloads them at once, whichever page
  // removed the bookmark.
  emit_til_alle_chrome(app, "", BOKMERKE_LAGT_TIL, nlohmann::json::object());
  return {};
}

std::expected<void, std::string> bm_aapne_url(std::string url, shell::App& app) {
  lukk_vindu(app, BM_POPUP);
  const auto opphav = opphavsvindu(app);
  if (!opphav) return std::unexpected(opphav.error());
  if (!*opphav) return std::unexpected(UKJENT_OPPHAVSVINDU);
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, vindu = **opphav, url = std::move(url)] {
    const auto id = aapne_fane(app, vindu, url);
    if (!id) {
      logg_linje("[bm_aapne_url] feil: " + id.error());
      return;
    }
    (void)aktiver_fane(app, vindu, *id);
  });
  return {};
}

std::expected<void, std::string> bm_varsle_endring(shell::App& app) {
  const auto opphav = opphavsvindu(app);
  if (!opphav) return std::unexpected(opphav.error());
  if (!*opphav) return {};
  // Every window shows the groups' pills in its chrome page, so every window's chrome hears of the change
  // (each reloads its pills), not only the one whose popup made it.
  emit_til_alle_chrome(app, **opphav, BOKMERKE_LAGT_TIL, nlohmann::json::object());
  return {};
}

void aapne_bokmerker_fane(shell::Window vindu, shell::App& app) {
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, etikett = vindu.label()] {
    aapne_og_vis_intern_side(app, etikett, aapne_bokmerker_side, "[bokmerker]");
  });
}

std::string bm_dropdown_adresse(std::int64_t gruppe_id, std::string_view navn, std::string_view url,
                                std::string_view tittel, std::string_view favicon) {
  return "bm-dropdown.html?gid=" + std::to_string(gruppe_id) + "&navn=" + prosent_kod(navn) +
         "&url=" + prosent_kod(url) + "&tittel=" + prosent_kod(tittel) + "&favicon=" + prosent_kod(favicon);
}

std::string gruppemeny_adresse(std::int64_t gruppe_id, std::string_view navn, std::int64_t antall) {
  return "gruppemeny.html?gid=" + std::to_string(gruppe_id) + "&navn=" + prosent_kod(navn) +
         "&antall=" + std::to_string(antall);
}

void bm_dropdown_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt) {
  bygg_bm_popup(app, BM_POPUP, "Bokmerker", BM_POPUP_STORRELSE, false, punkt, std::move(side),
                "[bm-dropdown]");
}

void gruppemeny_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt) {
  bygg_bm_popup(app, BM_GRUPPEMENY, "Gruppe", BM_GRUPPEMENY_STORRELSE, true, punkt, std::move(side),
                "[gruppemeny]");
}

std::expected<void, std::string> aapne_bm_dropdown(std::int64_t gruppe_id, std::string navn, double x_lokal,
                                                   double y_lokal, std::string side_url,
                                                   std::string side_tittel, std::string side_favicon,
                                                   shell::Window vindu, shell::App& app) {
  // A second click on the pill closes the dropdown, and nothing more.
  if (const auto popup = app.window(BM_POPUP)) {
    (void)popup->close();
    return {};
  }
  merk_opphav(app, vindu);
  const auto punkt = popup_punkt(vindu, x_lokal, y_lokal);
  if (!punkt) return std::unexpected(punkt.error());
  nyeste_side(app, vindu, side_url, side_tittel, side_favicon);
  std::string side = bm_dropdown_adresse(gruppe_id, navn, side_url, side_tittel, side_favicon);
  app.spawn([app, side = std::move(side), punkt = *punkt]() mutable {
    bm_dropdown_vindu(app, std::move(side), punkt);
  });
  return {};
}

std::expected<void, std::string> aapne_gruppe_meny(std::int64_t gruppe_id, std::string navn,
                                                   std::int64_t antall, double x_lokal, double y_lokal,
                                                   shell::Window vindu, shell::App& app) {
  if (const auto popup = app.window(BM_GRUPPEMENY)) {
    (void)popup->close();
    return {};
  }
  merk_opphav(app, vindu);
  const auto punkt = popup_punkt(vindu, x_lokal, y_lokal);
  if (!punkt) return std::unexpected(punkt.error());
  std::string side = gruppemeny_adresse(gruppe_id, navn, antall);
  app.spawn([app, side = std::move(side), punkt = *punkt]() mutable {
    gruppemeny_vindu(app, std::move(side), punkt);
  });
  return {};
}

void bm_popup_resize(double hoyde, shell::App& app) {
  const auto popup = app.window(BM_POPUP);
  if (!popup) return;
  double h = std::clamp(hoyde, BM_POPUP_MIN_HOYDE, BM_POPUP_MAKS_HOYDE);
  // The dropdown grows down from under its pill and must end inside the screen's work area: cut to what
  // lies below its top, its list scrolling inside, but never below the size it opened with (which the
  // opening placed on the screen already).
  const auto hjorne = popup->outer_position();
  const auto flate = hjorne ? app.work_area_at(*hjorne) : std::nullopt;
  if (flate) h = popup_hoyde_paa_skjermen(*hjorne, *flate, h, std::min(h, BM_POPUP_STORRELSE.height));
  (void)popup->set_inner_size({BM_POPUP_BREDDE, h});
  if (flate) {
    const auto inne = popup_inne_paa_skjermen(*hjorne, *flate, {BM_POPUP_BREDDE, h});
    if (inne != *hjorne) (void)popup->set_position(inne);
  }
}

void bm_lukk_popup(shell::App& app) {
  for (const std::string_view etikett : {BM_POPUP, BM_GRUPPEMENY, BM_BEKREFT}) lukk_vindu(app, etikett);
}

}  // namespace tarvo
