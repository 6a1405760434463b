#include "src/faner/intern_side.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/faner/intern_side_intern.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/farger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

std::unexpected<std::string> feil(std::string tekst) { return std::unexpected(std::move(tekst)); }

InternSide side_med(std::string_view vindu, std::string_view ending, std::string side) {
  std::string etikett(vindu);
  etikett.append(ending);
  return {std::move(etikett), std::move(side)};
}

// The id of the window's tab labelled `etikett`, when it has one.
std::optional<std::uint32_t> finn_etikett(const AppState& s, std::string_view vindu,
                                          std::string_view etikett) {
  const auto it = s.vinduer.find(std::string(vindu));
  if (it == s.vinduer.end()) return std::nullopt;
  for (const auto& [id, l] : it->second.fane_etiketter) {
    if (l == etikett) return id;
  }
  return std::nullopt;
}

// `paa_dokument_tittel`: sends "fane-oppdatert" {"id", "tittel"} to the window's chrome, the title being the
// script's result when it is a JSON string, else "".
void paa_dokument_tittel(const shell::App& app, const std::string& vindu, std::uint32_t id,
                         const std::string& resultat) {
  std::string tittel;
  const auto verdi = nlohmann::json::parse(resultat, nullptr, /*allow_exceptions=*/false);
  if (verdi.is_string()) tittel = verdi.get<std::string>();
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"tittel", std::move(tittel)}});
}

// `les_side_tittel`: the page-load callback of an internal-page tab. On both load events it reads the
// page's title and hands it to paa_dokument_tittel. Main thread.
void les_side_tittel(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     shell::WebView& webview) {
  (void)webview.eval_with_result("document.title", [app, vindu, id](std::string resultat) {
    paa_dokument_tittel(app, vindu, id, resultat);
  });
}

// `aapne_intern_side`: the tab id of `side` in the window `vindu`, creating the tab when the window has none
// for it. A new tab is registered (a new id, the zero FaneNav, no address), gets its web view at the tab area
// with `les_side_tittel` as its page-load callback and the shortcut handler, and "fane-lagt-til"
// {"aktiv": false, "id"} goes to the window's chrome. An existing tab is answered as it is, with no effect.
// Two opens of one page at the same moment give one tab: the second finds the first's registration.
// Errors: FORGIFTET_LAAS, "ingen vindu", the shell's text (reading the window, creating the web view; a
// failed creation leaves no registration behind, only the used id).
std::expected<std::uint32_t, std::string> aapne_intern_side(const shell::App& app, std::string_view vindu,
                                                            const InternSide& side) {
  const auto laas = app.state<Laas<AppState>>();
  // The window's tab of this page, when there is one: answered as it is.
  {
    auto vakt = laas->laas();
    if (!vakt) return feil(vakt.error());
    if (const auto id = finn_etikett(**vakt, vindu, side.etikett)) return *id;
  }
  // The window and its current size.
  const auto fv = fane_vindu(app, vindu);
  if (!fv) return std::unexpected(fv.error());

  // A new id and the registry entries. Another open of the same page may have registered it while this
  // one read the window: then that tab is the answer, and no second tab with the same label appears.
  std::uint32_t id = 0;
  {
    auto vakt = laas->laas();
    if (!vakt) return feil(vakt.error());
    if (const auto funnet = finn_etikett(**vakt, vindu, side.etikett)) return *funnet;
    id = ++(*vakt)->fane_teller;
    VinduState& vs = (*vakt)->vinduer[std::string(vindu)];
    vs.fane_etiketter[id] = side.etikett;
    vs.fane_nav[id] = FaneNav{};
  }

  // The web view at the tab area; it reports its title on every load.
  shell::WebViewSpec spec;
  spec.label = side.etikett;
  spec.page = shell::AppPage{side.side};
  spec.background = SIDE_BAKGRUNN;
  spec.on_page_load = [app, vindu_tekst = std::string(vindu), id](shell::WebView& wv, const std::string&,
                                                                  shell::PageLoadEvent) {
    les_side_tittel(app, vindu_tekst, id, wv);
  };
  const FaneOmraade& omraade = fv->omraade;
  auto webview = fv->vindu.add_child(std::move(spec), omraade.posisjon, omraade.storrelse);
  if (!webview) {
    // Left registered, the label would answer every later open with a tab that has no page and can
    // never be shown; the window could not show this page again. Only the id stays used.
    if (auto vakt = laas->laas()) {
      const auto it = (*vakt)->vinduer.find(std::string(vindu));
      if (it != (*vakt)->vinduer.end()) {
        it->second.fane_etiketter.erase(id);
        it->second.fane_nav.erase(id);
      }
    }
    return feil(webview.error().text);
  }

  // Of a web-page tab's engine handlers, only the shortcuts.
  if (const auto wv = app.webview(side.etikett)) registrer_snarvei_com(*wv, app, vindu);

  // The chrome hears of the new tab; the activation comes separately.
  emit_til_chrome(app, vindu, "fane-lagt-til", nlohmann::json{{"aktiv", false}, {"id", id}});
  return id;
}

}  // namespace

InternSide innstillinger_side(std::string_view vindu) {
  return side_med(vindu, "-settings", "settings.html");
}
InternSide bokmerker_side(std::string_view vindu) { return side_med(vindu, "-bokmerker", "bokmerker.html"); }
InternSide downloads_side(std::string_view vindu) { return side_med(vindu, "-downloads", "downloads.html"); }
InternSide historikk_side(std::string_view vindu) { return side_med(vindu, "-history", "history.html"); }
InternSide arkiv_side(std::string_view vindu, std::int64_t bokmerke_id) {
  const std::string id = std::to_string(bokmerke_id);
  return side_med(vindu, "-arkiv-" + id, "arkiv.html?id=" + id);
}

std::expected<std::uint32_t, std::string> aapne_innstillinger_side(const shell::App& app,
                                                                   std::string_view vindu) {
  return aapne_intern_side(app, vindu, innstillinger_side(vindu));
}
std::expected<std::uint32_t, std::string> aapne_bokmerker_side(const shell::App& app,
                                                               std::string_view vindu) {
  return aapne_intern_side(app, vindu, bokmerker_side(vindu));
}
std::expected<std::uint32_t, std::string> aapne_downloads_side(const shell::App& app,
                                                               std::string_view vindu) {
  return aapne_intern_side(app, vindu, downloads_side(vindu));
}
std::expected<std::uint32_t, std::string> aapne_historikk_side(const shell::App& app,
                                                               std::string_view vindu) {
  return aapne_intern_side(app, vindu, historikk_side(vindu));
}
std::expected<std::uint32_t, std::string> aapne_arkiv_side(const shell::App& app, std::string_view vindu,
                                                           std::int64_t bokmerke_id) {
  return aapne_intern_side(app, vindu, arkiv_side(vindu, bokmerke_id));
}

void aapne_og_vis_intern_side(const shell::App& app, const std::string& vindu,
                              std::expected<std::uint32_t, std::string> (*opener)(const shell::App&,
                                                                                  std::string_view),
                              std::string_view tagg) {
  const auto id = opener(app, vindu);
  if (!id) {
    logg_linje(std::string(tagg) + " feil: " + id.error());
    return;
  }
  (void)aktiver_fane(app, vindu, *id);
}

void aapne_innstillinger_fane(shell::Window vindu, shell::App& app) {
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, etikett = vindu.label()] {
    aapne_og_vis_intern_side(app, etikett, aapne_innstillinger_side, "[innstillinger]");
  });
}

void aapne_historikk_fane(shell::Window vindu, shell::App& app) {
  // The opening runs as a task on the worker pool; the command answers at once.
  app.spawn([app, etikett = vindu.label()] {
    aapne_og_vis_intern_side(app, etikett, aapne_historikk_side, "[historikk]");
  });
}

}  // namespace tarvo
