#include "src/faner/meny.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/faner/fane_drag.hpp"
#include "src/faner/intern_side.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

std::unexpected<std::string> feil(const shell::Error& e) { return std::unexpected(e.text); }

// Far beyond any screen, well inside what a 32-bit coordinate holds.
constexpr double SKJERM_GRENSE = 1'000'000.0;

std::int32_t skjermkoordinat(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -SKJERM_GRENSE, SKJERM_GRENSE)));
}

void lukk_popup(const shell::App& app) {
  if (const auto popup = app.window(MENY_POPUP)) (void)popup->close();
}

}  // namespace

shell::PhysicalPoint popup_skjermpunkt(shell::PhysicalPoint indre_posisjon, double skala, double x_lokal,
                                       double y_lokal) {
  return {skjermkoordinat(static_cast<double>(indre_posisjon.x) + skala * x_lokal),
          skjermkoordinat(static_cast<double>(indre_posisjon.y) + skala * y_lokal)};
}

shell::PhysicalPoint popup_inne_paa_skjermen(shell::PhysicalPoint punkt, const shell::WorkArea& flate,
                                             shell::LogicalSize storrelse) {
  // The rule that keeps a torn-off tab's window on the screen.
  const SkjermPunkt p =
      inne_paa_skjermen({static_cast<double>(punkt.x), static_cast<double>(punkt.y)}, flate, storrelse);
  return {skjermkoordinat(p.x), skjermkoordinat(p.y)};
}

shell::PhysicalPoint popup_paa_skjermen(const shell::App& app, shell::PhysicalPoint punkt,
                                        shell::LogicalSize storrelse) {
  const auto flate = app.work_area_at(punkt);
  return flate ? popup_inne_paa_skjermen(punkt, *flate, storrelse) : punkt;
}

std::function<void(const shell::WindowEvent&)> lukk_ved_fokustap(shell::Window popup) {
  return [popup = std::move(popup)](const shell::WindowEvent& hendelse) {
    if (hendelse.kind == shell::WindowEventKind::focused && !hendelse.focused) (void)popup.close();
  };
}

shell::WindowSpec popup_spek(std::string_view etikett, std::string_view tittel, shell::LogicalSize storrelse,
                             std::optional<shell::PhysicalPoint> punkt, std::string side, PopupValg valg) {
  shell::WindowSpec spec;
  spec.label = std::string(etikett);
  spec.title = std::string(tittel);
  spec.inner_size = storrelse;
  spec.position = punkt;
  spec.decorations = false;
  spec.resizable = false;
  spec.transparent = valg.gjennomsiktig;
  spec.shadow = valg.skygge;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.focused = valg.fokus;
  spec.visible = true;
  spec.ignore_cursor_events = valg.mus_gjennom;
  shell::WebViewSpec webview;
  webview.label = std::string(etikett);
  webview.page = shell::AppPage{std::move(side)};
  webview.transparent = valg.gjennomsiktig;
  webview.focused = valg.fokus;
  spec.webview = std::move(webview);
  return spec;
}

void bygg_popup(const shell::App& app, std::string_view etikett, std::string_view tittel,
                shell::LogicalSize storrelse, shell::PhysicalPoint punkt, std::string side,
                std::string_view logg_tagg) {
  const auto popup = app.build_window(
      popup_spek(etikett, tittel, storrelse, popup_paa_skjermen(app, punkt, storrelse), std::move(side)));
  if (!popup) {
    logg_linje(std::string(logg_tagg) + " build feilet: " + popup.error().text);
    return;
  }
  popup->on_event(lukk_ved_fokustap(*popup));
}

void aapne_meny_popup_oppgave(const shell::App& app, shell::PhysicalPoint punkt) {
  bygg_popup(app, MENY_POPUP, "Menu", MENY_STORRELSE, punkt, "menu.html", "[meny_popup]");
}

std::expected<void, std::string> aapne_meny_popup(double x_lokal, double y_lokal, shell::Window vindu,
                                                  shell::App& app) {
  // The menu button toggles: an open menu only closes.
  if (const auto popup = app.window(MENY_POPUP)) {
    (void)popup->close();
    return {};
  }
  // Menu actions go back to this window. A broken lock only loses that record.
  if (auto vakt = app.state<Laas<AppState>>()->laas()) (*vakt)->meny_opphavsvindu = vindu.label();
  // Below the button, on the screen.
  const auto posisjon = vindu.inner_position();
  if (!posisjon) return feil(posisjon.error());
  const auto skala = vindu.scale_factor();
  if (!skala) return feil(skala.error());
  const shell::PhysicalPoint punkt = popup_skjermpunkt(*posisjon, *skala, x_lokal, y_lokal);
  // The popup is built from a task, after this command has answered.
  app.spawn([app, punkt] { aapne_meny_popup_oppgave(app, punkt); });
  return {};
}

std::expected<void, std::string> meny_handlingvalgt(std::string action, shell::App& app) {
  // An action closes the menu first.
  lukk_popup(app);
  // The window the menu was opened from ("main" when none was recorded).
  std::string opphav;
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return std::unexpected(vakt.error());
    opphav = (*vakt)->meny_opphavsvindu.value_or("main");
  }
  if (opphav.empty()) opphav = "main";
  // Every action goes to the chrome page, which ignores those it does not carry out itself.
  emit_til_chrome_tekst(app, opphav, SNARVEI_HENDELSE, action);
  // The pages the program opens itself.
  void (*oppgave)(const shell::App&, const std::string&) = nullptr;
  if (action == "downloads") {
    oppgave = meny_downloads_oppgave;
  } else if (action == "historikk") {
    oppgave = meny_historikk_oppgave;
  } else if (action == "bokmerker") {
    oppgave = meny_bokmerker_oppgave;
  } else if (action == "innstillinger") {
    oppgave = meny_innstillinger_oppgave;
  }
  if (oppgave != nullptr) app.spawn([app, opphav = std::move(opphav), oppgave] { oppgave(app, opphav); });
  return {};
}

void meny_downloads_oppgave(const shell::App& app, const std::string& vindu) {
  aapne_og_vis_intern_side(app, vindu, aapne_downloads_side, "[meny] downloads");
}
void meny_historikk_oppgave(const shell::App& app, const std::string& vindu) {
  aapne_og_vis_intern_side(app, vindu, aapne_historikk_side, "[meny] historikk");
}
void meny_bokmerker_oppgave(const shell::App& app, const std::string& vindu) {
  aapne_og_vis_intern_side(app, vindu, aapne_bokmerker_side, "[meny] bokmerker");
}
void meny_innstillinger_oppgave(const shell::App& app, const std::string& vindu) {
  aapne_og_vis_intern_side(app, vindu, aapne_innstillinger_side, "[meny] innstillinger");
}

}  // namespace tarvo
