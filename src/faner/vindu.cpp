#include "src/faner/vindu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "src/faner/fane.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/farger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

std::unexpected<std::string> feil(std::string tekst) { return std::unexpected(std::move(tekst)); }
std::unexpected<std::string> feil(const shell::Error& e) { return std::unexpected(e.text); }

// Rounded to the nearest whole pixel, halves away from zero, kept inside what a screen coordinate can be.
std::int32_t skjermkoordinat(double v) {
  constexpr double GRENSE = 1'000'000.0;
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -GRENSE, GRENSE)));
}

}  // namespace

std::string vindu_etikett_for_teller(std::uint32_t v) {
  if (v == 0) return "main";
  return "main-" + std::to_string(static_cast<std::uint64_t>(v) + 1);
}

std::expected<void, std::string> lag_vindu(const shell::App& app, std::string_view etikett,
                                           std::optional<SkjermPunkt> posisjon) {
  // The window: frameless (the chrome draws its own title bar), resizable, shown at once.
  shell::WindowSpec spec;
  spec.label = std::string(etikett);
  spec.title = std::string(VINDU_TITTEL);
  spec.inner_size = VINDU_STORRELSE;
  spec.decorations = false;
  spec.resizable = true;
  spec.background = SIDE_BAKGRUNN;
  const auto vindu = app.build_window(std::move(spec));
  if (!vindu) return feil(vindu.error());
  // At the given screen position, when there is one.
  if (posisjon) (void)vindu->set_position({skjermkoordinat(posisjon->x), skjermkoordinat(posisjon->y)});
  // The registry entry.
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return feil(vakt.error());
    (*vakt)->vinduer.try_emplace(std::string(etikett));
  }
  // The chrome across the top; its width follows the window from the first resize on.
  shell::WebViewSpec chrome;
  chrome.label = chrome_etikett(etikett);
  chrome.page = shell::AppPage{"index.html"};
  chrome.background = SIDE_BAKGRUNN;
  const auto webview = vindu->add_child(std::move(chrome), {0.0, 0.0}, {VINDU_STORRELSE.width, CHROME_HOYDE});
  if (!webview) return feil(webview.error());
  // The keyboard shortcuts work in the chrome too.
  registrer_snarvei_com(*webview, app, etikett);
  // Resizes lay the window out again; its destruction removes its registry entry.
  vindu->on_event([app, etikett = std::string(etikett)](const shell::WindowEvent& hendelse) {
    paa_vindu_hendelse(app, etikett, hendelse);
  });
  return {};
}

std::expected<void, std::string> aapne_vindu_med_fane(const shell::App& app, std::string_view etikett,
                                                      std::optional<std::string> url,
                                                      std::optional<SkjermPunkt> posisjon) {
  const std::string adresse = url ? *url : std::string(NYFANE_ADRESSE);
  // An address no tab may open is refused before any window exists.
  if (auto side = fane_side_for(adresse); !side) return feil(side.error());
  if (auto r = lag_vindu(app, etikett, posisjon); !r) return r;
  const auto id = aapne_fane(app, etikett, adresse);
  if (!id) {
    // A browser window is never left without a tab: the one just built goes again.
    if (const auto vindu = app.window(etikett)) (void)vindu->close();
    return feil(id.error());
  }
  return aktiver_fane(app, etikett, *id);
}

std::expected<void, std::string> aapne_nytt_vindu(const shell::App& app, std::optional<std::string> url,
                                                  std::optional<SkjermPunkt> posisjon) {
  std::string etikett;
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return feil(vakt.error());
    const std::uint32_t v = (*vakt)->vindu_teller;
    (*vakt)->vindu_teller = v + 1;
    etikett = vindu_etikett_for_teller(v);
  }
  return aapne_vindu_med_fane(app, etikett, std::move(url), posisjon);
}

void paa_vindu_hendelse(const shell::App& app, const std::string& etikett,
                        const shell::WindowEvent& hendelse) {
  switch (hendelse.kind) {
    case shell::WindowEventKind::resized:
      (void)oppdater_vindu_layout(app, etikett);
      break;
    case shell::WindowEventKind::destroyed:
      // Its tabs went with it: no closed-tab entries, no events, no session save.
      if (auto vakt = app.state<Laas<AppState>>()->laas()) (*vakt)->vinduer.erase(etikett);
      break;
    default:
      break;
  }
}

std::optional<shell::NativeWindowId> vindu_hwnd(const shell::Window& vindu) {
  if (vindu.is_closed()) return std::nullopt;
  const shell::NativeWindowId id = vindu.native_id();
  if (id == shell::NativeWindowId::none) return std::nullopt;
  return id;
}

std::optional<VinduPosisjon> vindu_posisjon_og_skala(const shell::Window& vindu) {
  const auto posisjon = vindu.outer_position();
  if (!posisjon) return std::nullopt;
  const auto skala = vindu.scale_factor();
  if (!skala) return std::nullopt;
  return VinduPosisjon{posisjon->x, posisjon->y, *skala};
}

std::expected<void, std::string> vindu_lukk(shell::Window vindu, shell::App& app) {
  // An address a tab's view still holds back reaches the registry and the session before the window goes:
  // closing the last window ends the program, and the next start restores what the session holds.
  std::vector<std::pair<std::uint32_t, std::string>> faner;
  if (auto vakt = app.state<Laas<AppState>>()->laas()) {
    if (const auto it = (*vakt)->vinduer.find(vindu.label()); it != (*vakt)->vinduer.end()) {
      faner.assign(it->second.fane_etiketter.begin(), it->second.fane_etiketter.end());
    }
  }
  for (const auto& [id, etikett] : faner) {
    if (const auto webview = app.webview(etikett))
      (void)ta_med_holdt_adresse(app, vindu.label(), id, *webview);
  }
  if (auto r = vindu.close(); !r) return feil(r.error());
  return {};
}

std::expected<void, std::string> vindu_minimer(shell::Window vindu) {
  if (auto r = vindu.minimize(); !r) return feil(r.error());
  return {};
}

std::expected<void, std::string> vindu_maks_toggle(shell::Window vindu) {
  const auto maksimert = vindu.is_maximized();
  if (!maksimert) return feil(maksimert.error());
  const auto r = *maksimert ? vindu.unmaximize() : vindu.maximize();
  if (!r) return feil(r.error());
  return {};
}

void nytt_vindu(shell::App& app) {
  app.spawn([app] {
    if (auto r = aapne_nytt_vindu(app, std::nullopt, std::nullopt); !r) {
      logg_linje("[nytt_vindu] feil: " + r.error());
    }
  });
}

}  // namespace tarvo
