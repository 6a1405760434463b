#include "src/faner/meny.hpp"

#include <optional>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/faner/intern_side.hpp"
#include "src/faner/meny_intern.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/popup.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

namespace {

constexpr std::string_view MENY_POPUP = "meny-popup";
constexpr shell::LogicalSize MENY_STORRELSE{240.0, 420.0};

std::unexpected<std::string> feil(const shell::Error& e) { return std::unexpected(e.text); }

void lukk_popup(const shell::App& app) {
  if (const auto popup = app.window(MENY_POPUP)) (void)popup->close();
}

// The tasks behind the four page items: open the page in `vindu` and show it; an opener error is logged
// "[meny] {downloads|historikk|bokmerker|innstillinger} feil: {}".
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

}  // namespace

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

}  // namespace tarvo
