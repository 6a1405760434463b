#include "src/skjold/skjold.hpp"

#include <algorithm>
#include <utility>

#include "shell/runtime.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/popup.hpp"
#include "src/felles/state.hpp"
#include "src/skjold/adblock_com.hpp"
#include "src/skjold/consent_com.hpp"
#include "src/skjold/kosmetisk_skript.hpp"

namespace tarvo {

void to_json(nlohmann::ordered_json& j, const ShieldStatus& status) {
  j = nlohmann::ordered_json::object();
  j["av"] = status.av;
  j["domene"] = status.domene ? nlohmann::ordered_json(*status.domene) : nlohmann::ordered_json(nullptr);
  j["kanToggle"] = status.kan_toggle;
}

std::optional<std::string> fane_url(const shell::App& app, std::uint32_t fane_id) {
  auto vakt = app.state<Laas<AppState>>()->laas();
  if (!vakt) return std::nullopt;
  for (const auto& [etikett, vindu] : (*vakt)->vinduer) {
    const auto it = vindu.fane_urler.find(fane_id);
    // The new-tab page's "" is no address; another window may still know the tab.
    if (it != vindu.fane_urler.end() && !it->second.empty()) return it->second;
  }
  return std::nullopt;
}

std::expected<void, std::string> sett_shield(std::uint32_t fane_id, bool av, shell::App& app) {
  // The tab's site: its registrable domain.
  const std::optional<std::string> url = fane_url(app, fane_id);
  if (!url) return std::unexpected(std::string("ingen URL for fane"));
  const std::optional<std::string> domene = utled_domene(*url);
  if (!domene) return std::unexpected(std::string("kan ikke utlede domene"));
  // Each site at most once; switching it off again moves it to the end. The change is made on a copy and
  // becomes the record in force only once the file holds it: a refused save leaves the shield as it was.
  const auto laas = app.state<Laas<Innstillinger>>();
  const auto endre = [&](std::vector<std::string>& liste) {
    std::erase(liste, *domene);
    if (av) liste.push_back(*domene);
  };
  Innstillinger kopi;
  {
    auto vakt = laas->laas();
    if (!vakt) return std::unexpected(vakt.error());
    kopi = **vakt;
  }
  endre(kopi.shield_av);
  // Saved even when nothing changed.
  if (auto lagret = skriv_innstillinger(app, kopi); !lagret) return std::unexpected(lagret.error());
  {
    auto vakt = laas->laas();
    if (!vakt) return std::unexpected(vakt.error());
    endre((*vakt)->shield_av);
  }
  // The tab's page again, now with (or without) the shield: through the web view's own reload, as the
  // Reload button does, so a page that hangs or whose process has died comes back too. Past the caches:
  // a script the page loaded while the shield was off would otherwise come from the cache, unchecked.
  if (const auto webview = app.webview(fane_etikett(fane_id))) {
    (void)webview->history_move(shell::HistoryMove::reload_uncached);
  }
  return {};
}

std::vector<std::string> hent_blokkert(std::uint32_t fane_id, shell::App& app) {
  auto vakt = app.state<BlokkertListeKart>()->laas();
  if (!vakt) return {};
  const auto it = (*vakt)->find(fane_id);
  return it == (*vakt)->end() ? std::vector<std::string>{} : it->second;
}

ShieldStatus shield_status(std::uint32_t fane_id, shell::App& app) {
  ShieldStatus status;
  status.domene = utled_domene(fane_url(app, fane_id).value_or(std::string()));
  status.kan_toggle = status.domene.has_value();
  if (status.domene) {
    status.av = er_shield_av(*status.domene, *app.state<Laas<Innstillinger>>()) == ShieldAvSvar::listet;
  }
  return status;
}

void bygg_skjold_panel(const shell::App& app, std::uint32_t fane_id, shell::PhysicalPoint punkt) {
  bygg_popup(app, SKJOLD_POPUP, "Shield", SKJOLD_STORRELSE, punkt,
             "skjold.html?id=" + std::to_string(fane_id), "[skjold]");
}

std::expected<void, std::string> aapne_skjold_panel(double x_lokal, double y_lokal, std::uint32_t fane_id,
                                                    shell::Window vindu, shell::App& app) {
  // The shield button toggles: an open panel only closes.
  if (const auto panel = app.window(SKJOLD_POPUP)) {
    (void)panel->close();
    return {};
  }
  // Below the button, on the screen.
  const auto posisjon = vindu.inner_position();
  if (!posisjon) return std::unexpected(posisjon.error().text);
  const auto skala = vindu.scale_factor();
  if (!skala) return std::unexpected(skala.error().text);
  const shell::PhysicalPoint punkt = popup_skjermpunkt(*posisjon, *skala, x_lokal, y_lokal);
  // The panel is built from a task, after this command has answered.
  app.spawn([app, fane_id, punkt] { bygg_skjold_panel(app, fane_id, punkt); });
  return {};
}

namespace {

void skjold_steg(const shell::App& app, const adblock::Engine* motor, const shell::WebView& webview,
                 std::string_view url) {
  const auto innstillinger = app.try_state<Laas<Innstillinger>>();
  // Consent: web pages only, never the program's own.
  if (url.starts_with("http") && url.find(app.policy().host) == std::string_view::npos) {
    bool avvis = true;  // a broken lock (or no record): the default is on
    if (innstillinger) {
      if (auto vakt = innstillinger->laas()) avvis = (*vakt)->cookie_avvis;
    }
    if (avvis) (void)webview.eval(std::string(consent_bundle()));
  }
  // Cosmetic hiding, unless the shield is off for the site; never in the program's own pages, whose style
  // policy refuses a style element without its nonce (and no list is meant for them).
  if (motor == nullptr) return;
  const shell::PagePolicy& policy = app.policy();
  if (policy.is_local ? policy.is_local(url)
                      : shell::detail::is_local_origin(url, policy.scheme, policy.host))
    return;
  const std::optional<std::string> domene = utled_domene(url);
  const bool av = domene && innstillinger && er_shield_av(*domene, *innstillinger) == ShieldAvSvar::listet;
  if (!av) {
    std::string skript = kosmetisk_skript(*motor, url);
    if (!skript.empty()) (void)webview.eval(std::move(skript));
  }
}

}  // namespace

void skjold_paa_side_lastet(const shell::App& app, const adblock::Engine& motor,
                            const shell::WebView& webview, std::string_view url) {
  skjold_steg(app, &motor, webview, url);
}

void skjold_paa_side_lastet(const shell::App& app, const shell::WebView& webview, std::string_view url) {
  const auto motor = app.try_state<adblock::Engine>();
  skjold_steg(app, motor.get(), webview, url);
}

}  // namespace tarvo
