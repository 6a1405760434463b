#include "src/faner/fane.hpp"

#include <algorithm>
#include <utility>

#include "src/faner/dialog_com.hpp"
#include "src/faner/download_com.hpp"
#include "src/faner/fane_hooks.hpp"
#include "src/faner/fane_ikon.hpp"
#include "src/faner/new_window_com.hpp"
#include "src/faner/session.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/faner/vindu_varsel.hpp"
#include "src/felles/adresse_grense.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/farger.hpp"
#include "src/felles/ikon.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"
#include "src/felles/tittel.hpp"
#include "src/felles/url.hpp"
#include "src/skjold/adblock_com.hpp"
#include "src/skjold/consent_com.hpp"

namespace tarvo {

namespace {

std::shared_ptr<Laas<AppState>> app_state(const shell::App& app) { return app.state<Laas<AppState>>(); }

std::unexpected<std::string> feil(std::string tekst) { return std::unexpected(std::move(tekst)); }
std::unexpected<std::string> feil(const shell::Error& e) { return std::unexpected(e.text); }

struct NavFlagg {
  bool kan_ga_tilbake = false;
  bool kan_ga_frem = false;
};

NavFlagg flagg_for(const VinduState& vs, std::uint32_t id) {
  const auto nav = vs.fane_nav.find(id);
  if (nav == vs.fane_nav.end()) return {};
  return {nav->second.indeks != 0, nav->second.indeks + 1 < nav->second.lengde};
}

// The active tab of `vindu` and its web-view label, in the order the navigation commands check them.
std::expected<std::string, std::string> aktiv_fane_etikett(const shell::App& app, std::string_view vindu) {
  auto vakt = app_state(app)->laas();
  if (!vakt) return feil(vakt.error());
  const auto it = (*vakt)->vinduer.find(std::string(vindu));
  if (it == (*vakt)->vinduer.end()) return feil("vindu finnes ikke");
  if (!it->second.aktiv) return feil("ingen aktiv fane");
  const auto etikett = it->second.fane_etiketter.find(*it->second.aktiv);
  if (etikett == it->second.fane_etiketter.end()) return feil("fane finnes ikke");
  return etikett->second;
}

// A task's body: open `url` in `vindu` and show it. A failed open is logged under `tagg` (no line without
// one); a failed activation is dropped.
void aapne_og_vis(const shell::App& app, const std::string& vindu, const std::string& url,
                  std::string_view tagg) {
  auto id = aapne_fane(app, vindu, url);
  if (!id) {
    if (!tagg.empty()) logg_linje(std::string(tagg) + " feil: " + id.error());
    return;
  }
  (void)aktiver_fane(app, vindu, *id);
}

void start_aapne_oppgave(const shell::App& app, std::string vindu, std::string url, std::string_view tagg) {
  app.spawn([app, vindu = std::move(vindu), url = std::move(url), tagg = std::string(tagg)] {
    aapne_og_vis(app, vindu, url, tagg);
  });
}

}  // namespace

FaneOmraade fane_omraade(shell::PhysicalSize indre, double skala) {
  if (!(skala > 0)) skala = 1.0;
  const double b = static_cast<double>(indre.width) / skala;
  const double h = static_cast<double>(indre.height) / skala;
  return {{0.0, CHROME_HOYDE},
          {std::max(b, MIN_FANE_STORRELSE), std::max(h - CHROME_HOYDE, MIN_FANE_STORRELSE)}};
}

std::expected<FaneVindu, std::string> fane_vindu(const shell::App& app, std::string_view vindu) {
  auto vindu_h = app.window(vindu);
  if (!vindu_h) return feil("ingen vindu");
  const auto indre = vindu_h->inner_size();
  if (!indre) return feil(indre.error());
  const auto skala = vindu_h->scale_factor();
  if (!skala) return feil(skala.error());
  return FaneVindu{*std::move(vindu_h), fane_omraade(*indre, *skala)};
}

bool er_nyfane_side(std::string_view url) {
  constexpr std::string_view SIDE = "tarvo://tarvo.localhost/nyfane.html";
  if (!url.starts_with(SIDE)) return false;
  return url.size() == SIDE.size() || url[SIDE.size()] == '?' || url[SIDE.size()] == '#';
}

std::optional<std::string> webview_url(const shell::WebView& webview) {
  auto url = webview.url();
  if (!url) return std::nullopt;
  return *url;
}

std::expected<FaneSide, std::string> fane_side_for(std::string_view url) {
  if (url == NYFANE_ADRESSE) return FaneSide{shell::AppPage{"nyfane.html"}, ""};
  auto tolket = parse_url(url);
  if (!tolket) return feil(tolket.error());
  if (!er_http_url(*tolket)) return feil("blokkert URL-skjema: " + tolket->scheme);
  return FaneSide{shell::ExternalUrl{tolket->href}, tolket->href};
}

std::expected<std::uint32_t, std::string> aapne_fane(const shell::App& app, std::string_view vindu,
                                                     std::string_view url) {
  // The window and its current size.
  const auto fv = fane_vindu(app, vindu);
  if (!fv) return std::unexpected(fv.error());

  // The page and the address kept for the tab.
  auto fane_side = fane_side_for(url);
  if (!fane_side) return std::unexpected(fane_side.error());
  shell::Page side = std::move(fane_side->side);
  const std::string adresse = std::move(fane_side->adresse);

  // A new id and the registry entries.
  const auto laas = app_state(app);
  std::uint32_t id = 0;
  bool ble_aktiv = false;
  {
    auto vakt = laas->laas();
    if (!vakt) return feil(vakt.error());
    id = ++(*vakt)->fane_teller;
    VinduState& vs = (*vakt)->vinduer[std::string(vindu)];
    vs.fane_etiketter[id] = fane_etikett(id);
    vs.fane_nav[id] = FaneNav{};
    vs.fane_urler[id] = kapp_adresse(adresse);
    if (!vs.aktiv) {
      vs.aktiv = id;
      ble_aktiv = true;
    }
  }

  // The web view at the tab area, with its hooks.
  const std::string vindu_tekst(vindu);
  shell::WebViewSpec spec;
  spec.label = fane_etikett(id);
  spec.page = std::move(side);
  // Dark until its page paints (the new-tab page is the program's own); a web page gets white behind it.
  spec.background = SIDE_BAKGRUNN;
  const auto minne = std::make_shared<FaneMinne>();
  spec.on_navigation = [app, vindu_tekst, id, minne](const std::string& til) {
    minne->dokument_siden_navigasjon = false;
    return paa_navigasjon(app, vindu_tekst, id, til);
  };
  spec.on_url_changed = [app, vindu_tekst, id](shell::WebView& wv, const std::string& til) {
    paa_adresse_endret(app, vindu_tekst, id, wv, til);
  };
  spec.on_crashed = [app, vindu_tekst, id, minne](shell::WebView&) {
    paa_side_krasjet(app, vindu_tekst, id, *minne);
  };
  spec.on_page_load = [app, vindu_tekst, id, minne](shell::WebView& wv, const std::string& til,
                                                    shell::PageLoadEvent hendelse) {
    paa_side_lastet(app, vindu_tekst, id, wv, til, hendelse, minne);
  };
  spec.on_title_changed = [app, vindu_tekst, id](shell::WebView&, const std::string& tittel) {
    paa_tittel_endret(app, vindu_tekst, id, tittel);
  };
  spec.on_icon_changed = [app, vindu_tekst, id](shell::WebView&, const std::vector<std::uint8_t>& png) {
    paa_ikon_endret(app, vindu_tekst, id, png);
  };
  const FaneOmraade& omraade = fv->omraade;
  auto webview = fv->vindu.add_child(std::move(spec), omraade.posisjon, omraade.storrelse);
  if (!webview) {
    // A tab without a web view could never be shown or closed from its page; leave no trace of it but
    // the used id.
    if (auto vakt = laas->laas()) {
      const auto it = (*vakt)->vinduer.find(vindu_tekst);
      if (it != (*vakt)->vinduer.end()) {
        it->second.fane_etiketter.erase(id);
        it->second.fane_nav.erase(id);
        it->second.fane_urler.erase(id);
        if (ble_aktiv && it->second.aktiv == id) it->second.aktiv.reset();
      }
    }
    return feil(webview.error());
  }

  // The tab's engine handlers, in their fixed order: shield, downloads, shortcuts, new windows, dialogs,
  // consent.
  // Downloads and new windows come with their own modules; the tab works without them.
  registrer_adblock_com(app, *webview, id, vindu_tekst);
  registrer_download_com(app, *webview, id);
  registrer_snarvei_com(*webview, app, vindu_tekst);
  registrer_nytt_vindu_com(*webview, app, vindu_tekst);
  registrer_dialog_com(*webview, app, vindu_tekst, id);
  bool avvis_cookies = true;
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) avvis_cookies = (*vakt)->cookie_avvis;
  if (avvis_cookies) registrer_consent_com(*webview);
  // A page's title floods are damped in the page, before they reach the engine.
  (void)webview->with_native([](shell::NativeWebView& native) {
    (void)native.add_script_to_execute_on_document_created(std::string(tittel_demper_skript()), [](auto) {});
  });
  // A navigation that turns into a download leaves the tab on its page: its address goes back to it.
  (void)webview->with_native([app, vindu_tekst, id, minne](shell::NativeWebView& native) {
    (void)native.add_download_starting([app, vindu_tekst, id, minne](shell::DownloadOperation op) {
      if (const auto wv = app.webview(fane_etikett(id))) {
        paa_nedlasting_i_fane(app, vindu_tekst, id, *wv, op.uri(), *minne);
      }
      return shell::Result<void>{};
    });
  });

  // Tell the chrome; the activation comes separately.
  emit_til_chrome(app, vindu, "fane-lagt-til", nlohmann::json{{"aktiv", false}, {"id", id}});
  return id;
}

std::expected<void, std::string> aktiver_fane(const shell::App& app, std::string_view vindu,
                                              std::uint32_t id) {
  // The window and its tab area.
  const auto fv = fane_vindu(app, vindu);
  if (!fv) return std::unexpected(fv.error());
  const FaneOmraade& omraade = fv->omraade;

  // Under the lock: only queued moves and resizes.
  std::string etikett;
  std::string registrert;  // the address the registry holds for the tab
  NavFlagg flagg;
  {
    auto vakt = app_state(app)->laas();
    if (!vakt) return feil(vakt.error());
    const auto it = (*vakt)->vinduer.find(std::string(vindu));
    if (it == (*vakt)->vinduer.end()) return feil("vindu finnes ikke");
    VinduState& vs = it->second;
    // Looked up once, checked: nothing under the lock may throw.
    const auto funnet = vs.fane_etiketter.find(id);
    if (funnet == vs.fane_etiketter.end())
      return feil("fane " + std::to_string(id) + " finnes ikke i " + std::string(vindu));
    for (const auto& [fane, l] : vs.fane_etiketter) {
      const auto webview = app.webview(l);
      if (!webview) continue;
      if (fane == id) {
        (void)webview->set_position(omraade.posisjon);
        (void)webview->set_size(omraade.storrelse);
      } else {
        (void)webview->set_position(SKJULT_POSISJON);
      }
    }
    vs.aktiv = id;
    etikett = funnet->second;
    if (const auto u = vs.fane_urler.find(id); u != vs.fane_urler.end()) registrert = u->second;
    flagg = flagg_for(vs, id);
  }

  // The address the web view reports now (the new-tab page's local one included).
  std::string url;
  if (const auto webview = app.webview(etikett)) {
    url = kapp_adresse(webview_url(*webview).value_or(""));
    // A tab made a moment ago has committed nothing yet; the address it was opened for is the one the
    // chrome shows (its navigation may already have been told before the chrome knew the tab).
    if (url.empty()) url = registrert;
    // The browser's own pages keep the address the bar showed when they opened: the new-tab page its
    // stored one (none), an internal page none; never their local address.
    if (!etikett.starts_with("fane-")) {
      url.clear();
    } else if (er_nyfane_side(url)) {
      url = registrert;
    }
    // The engine's own history where it can tell: a reload or a redirect is no step back.
    if (const auto motor = motorens_nav_flagg(*webview)) flagg = {motor->tilbake, motor->frem};
  }
  // Told only while the tab is still the window's active one, and under the lock: activations on other
  // threads may overtake this one between the two locked steps, and the chrome must hear them in the
  // order they took effect (an older event arriving last would show the wrong tab as active).
  auto vakt = app_state(app)->laas();
  if (!vakt) return feil(vakt.error());
  const auto it = (*vakt)->vinduer.find(std::string(vindu));
  if (it == (*vakt)->vinduer.end() || it->second.aktiv != id) return {};
  emit_til_chrome(app, vindu, "aktiv-fane-endret",
                  nlohmann::json{{"id", id},
                                 {"kanGaFrem", flagg.kan_ga_frem},
                                 {"kanGaTilbake", flagg.kan_ga_tilbake},
                                 {"tittel", ""},
                                 {"url", url}});
  return {};
}

std::expected<void, std::string> oppdater_vindu_layout(const shell::App& app, std::string_view vindu) {
  const auto fv = fane_vindu(app, vindu);
  if (!fv) return std::unexpected(fv.error());
  const FaneOmraade& omraade = fv->omraade;

  if (const auto chrome = app.webview(chrome_etikett(vindu))) {
    (void)chrome->set_size({omraade.storrelse.width, CHROME_HOYDE});
  }
  auto vakt = app_state(app)->laas();
  if (!vakt) return feil(vakt.error());
  const auto it = (*vakt)->vinduer.find(std::string(vindu));
  if (it == (*vakt)->vinduer.end() || !it->second.aktiv) return {};
  const auto etikett = it->second.fane_etiketter.find(*it->second.aktiv);
  if (etikett == it->second.fane_etiketter.end()) return {};
  // Parked tabs keep their old size; a tab gets the current area when it is shown.
  if (const auto webview = app.webview(etikett->second)) {
    (void)webview->set_position(omraade.posisjon);
    (void)webview->set_size(omraade.storrelse);
  }
  return {};
}

std::expected<void, std::string> merk_nav_retning(const shell::App& app, std::string_view vindu,
                                                  std::int32_t retning) {
  auto vakt = app_state(app)->laas();
  if (!vakt) return feil(vakt.error());
  const auto it = (*vakt)->vinduer.find(std::string(vindu));
  if (it == (*vakt)->vinduer.end()) return feil("vindu finnes ikke");
  if (!it->second.aktiv) return feil("ingen aktiv fane");
  const auto nav = it->second.fane_nav.find(*it->second.aktiv);
  if (nav != it->second.fane_nav.end()) nav->second.retning = retning;
  return {};
}

std::expected<void, std::string> historikk_steg_i_aktiv_fane(const shell::App& app, std::string_view vindu,
                                                             shell::HistoryMove steg) {
  const auto etikett = aktiv_fane_etikett(app, vindu);
  if (!etikett) return feil(etikett.error());
  const auto webview = app.webview(*etikett);
  if (!webview) return feil("webview finnes ikke");
  if (auto r = webview->history_move(steg); !r) return feil(r.error());
  return {};
}

namespace {

// Whether a tab shows the new-tab page: its web view's address once the engine has one. A view made a
// moment ago has loaded nothing yet (on a busy machine for well over a second), and then the address the
// tab was opened for tells: none for the new-tab page.
bool viser_nyfane_side(std::string_view motorens_url, const std::optional<std::string>& registrert) {
  if (motorens_url.empty() || motorens_url == "about:blank") return registrert && registrert->empty();
  return er_nyfane_side(motorens_url);
}

// The keyboard focus after the active tab closed: the page of the tab now shown, or the address bar when
// that is the new-tab page. Without this the focus stays in the chrome, where lukk_fane_i put it before
// the closed view went (a key meant for the page, Space, would go to the chrome).
void gi_fokus_etter_lukking(const shell::App& app, std::string_view vindu, std::uint32_t id) {
  std::string etikett;
  std::optional<std::string> registrert;  // the address the registry holds for the tab
  if (auto vakt = app_state(app)->laas()) {
    const auto it = (*vakt)->vinduer.find(std::string(vindu));
    if (it == (*vakt)->vinduer.end() || it->second.aktiv != id) return;
    // The active id without a label of its own is no tab to give the focus to.
    const auto fane = it->second.fane_etiketter.find(id);
    if (fane == it->second.fane_etiketter.end()) return;
    etikett = fane->second;
    if (const auto u = it->second.fane_urler.find(id); u != it->second.fane_urler.end())
      registrert = u->second;
  } else {
    return;
  }
  const auto webview = app.webview(etikett);
  if (!webview) return;
  if (viser_nyfane_side(webview_url(*webview).value_or(""), registrert)) {
    const std::string chrome = chrome_etikett(vindu);
    if (const auto c = app.webview(chrome)) (void)c->set_focus();
    send_snarvei(app, chrome, "fokuser-adresse");
    return;
  }
  (void)webview->set_focus();
}

}  // namespace

std::expected<void, std::string> ta_med_holdt_adresse(const shell::App& app, const std::string& vindu,
                                                      std::uint32_t id, const shell::WebView& webview) {
  if (!webview.label().starts_with("fane-")) return {};
  // The shell hands the address over and runs nothing of the program's: the hook's work is done here, on
  // this thread, where no lock is held, never inside a call the main thread makes with the locks held.
  const auto holdt = webview.take_held_url();
  if (!holdt) return feil(holdt.error());
  if (*holdt) paa_adresse_endret(app, vindu, id, webview, **holdt);
  return {};
}

std::expected<void, std::string> lukk_fane_i(const shell::App& app, std::string_view vindu,
                                             std::uint32_t id) {
  const auto laas = app_state(app);
  std::string etikett;
  std::optional<std::string> adresse;
  std::optional<std::uint32_t> neste;
  bool var_aktiv = false;
  bool tom = false;
  // The address kept for reopening is the newest the engine committed: one the view still holds back (a
  // page that moved its address a moment before its new document began) reaches the registry first.
  if (auto vakt = laas->laas()) {
    const auto it = (*vakt)->vinduer.find(std::string(vindu));
    if (it != (*vakt)->vinduer.end()) {
      if (const auto e = it->second.fane_etiketter.find(id); e != it->second.fane_etiketter.end())
        etikett = e->second;
    }
  }
  if (const auto webview = etikett.empty() ? std::nullopt : app.webview(etikett)) {
    (void)ta_med_holdt_adresse(app, std::string(vindu), id, *webview);
  }
  // Out of the registry.
  {
    auto vakt = laas->laas();
    if (!vakt) return feil(vakt.error());
    const auto it = (*vakt)->vinduer.find(std::string(vindu));
    if (it == (*vakt)->vinduer.end()) return feil("vindu finnes ikke");
    VinduState& vs = it->second;
    const auto e = vs.fane_etiketter.find(id);
    if (e == vs.fane_etiketter.end()) return feil("fane finnes ikke");
    etikett = e->second;
    vs.fane_etiketter.erase(e);
    vs.fane_nav.erase(id);
    if (const auto u = vs.fane_urler.find(id); u != vs.fane_urler.end()) {
      adresse = u->second;
      vs.fane_urler.erase(u);
    }
    if (vs.aktiv == id) {
      var_aktiv = true;
      // The last one the map yields: any remaining tab, not necessarily a neighbour in the strip.
      if (!vs.fane_etiketter.empty()) neste = vs.fane_etiketter.rbegin()->first;
      vs.aktiv.reset();
    }
    tom = vs.fane_etiketter.empty();
  }
  // Remember a web page for reopening.
  if (etikett.starts_with("fane-") && adresse && adresse->starts_with("http")) {
    if (auto vakt = laas->laas()) {
      auto& lukkede = (*vakt)->lukkede_faner;
      lukkede.push_back(*adresse);
      if (lukkede.size() > MAKS_LUKKEDE_FANER) {
        lukkede.erase(lukkede.begin(), lukkede.end() - static_cast<std::ptrdiff_t>(MAKS_LUKKEDE_FANER));
      }
    }
  }
  // The focus leaves the active tab's view before it goes, for the chrome: a focused view that goes hands
  // the focus on to the next one in the window as a Tab press would, and the chrome's page then moves it
  // to its first button ("+") whenever the engine gets to it, which on a slow machine can be after the
  // address bar took it for the new-tab page (below). Given by the program, the focus carries no Tab.
  if (var_aktiv) {
    if (const auto chrome = app.webview(chrome_etikett(vindu))) (void)chrome->set_focus();
  }
  // The web view goes; the chrome hears of it.
  if (const auto webview = app.webview(etikett)) (void)webview->close();
  emit_til_chrome(app, vindu, "fane-fjernet", nlohmann::json{{"id", id}});
  // Another tab takes its place; a window never empties this way.
  if (neste) {
    if (auto r = aktiver_fane(app, vindu, *neste); !r) return r;
    gi_fokus_etter_lukking(app, vindu, *neste);
  } else if (var_aktiv && tom) {
    start_aapne_oppgave(app, std::string(vindu), std::string(NYFANE_ADRESSE), "");
  }
  // The session file follows every closed tab.
  lagre_session(app);
  return {};
}

// ---- Page commands ----

std::expected<nlohmann::ordered_json, std::string> hent_state(shell::Window vindu, shell::App& app) {
  nlohmann::ordered_json faner = nlohmann::ordered_json::array();
  nlohmann::ordered_json aktiv = nullptr;
  {
    auto vakt = app_state(app)->laas();
    if (!vakt) return feil(vakt.error());
    const auto it = (*vakt)->vinduer.find(vindu.label());
    if (it != (*vakt)->vinduer.end()) {
      const VinduState& vs = it->second;
      for (const auto& [id, etikett] : vs.fane_etiketter) {  // ascending by id
        std::string url;
        if (const auto u = vs.fane_urler.find(id); u != vs.fane_urler.end()) {
          url = u->second;
        } else if (const auto webview = app.webview(etikett)) {
          url = kapp_adresse(webview_url(*webview).value_or(""));
        }
        nlohmann::ordered_json info = nlohmann::ordered_json::object();
        info["id"] = id;
        info["url"] = std::move(url);
        // The title the page has now: a tab that got its title before the chrome page listened (the
        // tabs a restore opens at start-up) is drawn with it.
        if (const auto webview = app.webview(etikett)) {
          if (auto tittel = webview->title(); tittel && !tittel->empty())
            info["tittel"] = kapp_tittel(*tittel);
          // Its icon too, as the chrome is given it (src/felles/ikon.hpp).
          if (const auto ikon = webview->icon(); ikon && !ikon->empty()) {
            if (auto adresse = ikon_data_adresse(*ikon)) info["favicon"] = std::move(*adresse);
          }
        }
        faner.push_back(std::move(info));
      }
      if (vs.aktiv) aktiv = *vs.aktiv;
    }
  }
  nlohmann::ordered_json svar = nlohmann::ordered_json::object();
  svar["faner"] = std::move(faner);
  svar["aktiv"] = std::move(aktiv);
  // The program's own notice for this window, when the start left one.
  if (const auto varsel = app.try_state<VinduVarsel>(); varsel && varsel->vindu == vindu.label()) {
    svar["varsel"] = {{"kode", varsel->kode}, {"grunn", varsel->grunn}};
  }
  return svar;
}

std::expected<void, std::string> bytt_fane(std::uint32_t id, shell::Window vindu, shell::App& app) {
  return aktiver_fane(app, vindu.label(), id);
}

std::expected<void, std::string> naviger(std::string input, shell::Window vindu, shell::App& app) {
  // The active tab.
  const auto etikett = aktiv_fane_etikett(app, vindu.label());
  if (!etikett) return feil(etikett.error());
  // The typed text as an address; only the web's schemes.
  const auto inn = innstillinger_kopi(app);
  if (!inn) return feil(inn.error());
  const auto url = parse_url(adresse_til_url(input, *inn));
  if (!url) return feil(url.error());
  if (!er_http_url(*url)) return feil("blokkert URL-skjema");
  // An internal page (settings, history, ...) never turns into a web page: it has none of a web-page tab's
  // shield, download and consent handling. The address opens in a new web-page tab instead.
  if (!etikett->starts_with("fane-")) {
    start_aapne_oppgave(app, vindu.label(), url->href, "[naviger]");
    return {};
  }
  // A web-page tab navigates in place.
  const auto webview = app.webview(*etikett);
  if (!webview) return feil("webview finnes ikke");
  if (auto r = webview->navigate(url->href); !r) return feil(r.error());
  return {};
}

std::expected<void, std::string> tilbake(shell::Window vindu, shell::App& app) {
  if (auto r = merk_nav_retning(app, vindu.label(), -1); !r) return r;
  return historikk_steg_i_aktiv_fane(app, vindu.label(), shell::HistoryMove::back);
}

std::expected<void, std::string> frem(shell::Window vindu, shell::App& app) {
  if (auto r = merk_nav_retning(app, vindu.label(), 1); !r) return r;
  return historikk_steg_i_aktiv_fane(app, vindu.label(), shell::HistoryMove::forward);
}

std::expected<void, std::string> last_paa_nytt(shell::Window vindu, shell::App& app) {
  return historikk_steg_i_aktiv_fane(app, vindu.label(), shell::HistoryMove::reload);
}

std::expected<void, std::string> lukk_fane(std::uint32_t id, shell::Window vindu, shell::App& app) {
  return lukk_fane_i(app, vindu.label(), id);
}

std::expected<void, std::string> gjenapne_lukket_fane(shell::Window vindu, shell::App& app) {
  std::string adresse;
  {
    auto vakt = app_state(app)->laas();
    if (!vakt) return feil(vakt.error());
    auto& lukkede = (*vakt)->lukkede_faner;
    if (lukkede.empty()) return {};
    adresse = std::move(lukkede.back());
    lukkede.pop_back();
  }
  start_aapne_oppgave(app, vindu.label(), std::move(adresse), "[gjenapne]");
  return {};
}

void ny_fane(shell::Window vindu, shell::App& app) {
  start_aapne_oppgave(app, vindu.label(), std::string(NYFANE_ADRESSE), "[ny_fane]");
}

void aapne_bokmerke_ny_fane(std::string url, shell::Window vindu, shell::App& app) {
  start_aapne_oppgave(app, vindu.label(), std::move(url), "[aapne_bokmerke_ny_fane]");
}

}  // namespace tarvo
