/*
 * Places popups and builds their windows, ending in a popup that closes itself when the user turns
 * elsewhere. A point from a page is scaled to physical screen pixels first, and only then moved
 * into the work area, because the fitting counts in physical pixels while popup sizes are logical.
 * The fitted corner goes into a window spec, the app builds the window from it, and the focus
 * handler is attached last. Nothing is kept here between calls.
 */
#include "src/felles/popup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "src/felles/farger.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/skjermflate.hpp"

namespace tarvo {

namespace {

// Far beyond any screen, well inside what a 32-bit coordinate holds.
constexpr double SKJERM_GRENSE = 1'000'000.0;

// NaN is caught first because std::clamp would hand it back unchanged and std::lround gives no
// defined integer for it. Clamping before rounding keeps the result within 32 bits, and an
// infinity ends at the limit of its sign.
std::int32_t skjermkoordinat(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -SKJERM_GRENSE, SKJERM_GRENSE)));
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

double popup_hoyde_paa_skjermen(shell::PhysicalPoint punkt, const shell::WorkArea& flate, double onsket,
                                double minst) {
  // A zero or negative scale counts as 1, so the division below can't fail or flip the sign.
  const double s = flate.scale_factor > 0 ? flate.scale_factor : 1.0;
  // With the work area's bottom at 1560, the corner at 1200 and scale 1.5, 360 physical pixels are
  // left, which is 240 logical ones.
  const double under = (static_cast<double>(flate.rect.y) + static_cast<double>(flate.rect.height) -
                        static_cast<double>(punkt.y)) /
                       s;
  // The minimum is applied last, so it wins even when the corner lies below the area and the room
  // is negative.
  return std::max(std::min(onsket, under), minst);
}

shell::PhysicalPoint popup_paa_skjermen(const shell::App& app, shell::PhysicalPoint punkt,
                                        shell::LogicalSize storrelse) {
  const auto flate = app.work_area_at(punkt);
  return flate ? popup_inne_paa_skjermen(punkt, *flate, storrelse) : punkt;
}

std::function<void(const shell::WindowEvent&)> lukk_ved_fokustap(shell::Window popup) {
  // The handler holds its own window handle, so it doesn't depend on the caller's variable staying
  // alive.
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
  // An opaque popup is dark from its first frame, before its page has painted.
  if (!valg.gjennomsiktig) spec.background = SIDE_BAKGRUNN;
  shell::WebViewSpec webview;
  webview.label = std::string(etikett);
  webview.page = shell::AppPage{std::move(side)};
  webview.transparent = valg.gjennomsiktig;
  webview.focused = valg.fokus;
  if (!valg.gjennomsiktig) webview.background = SIDE_BAKGRUNN;
  spec.webview = std::move(webview);
  return spec;
}

void bygg_popup(const shell::App& app, std::string_view etikett, std::string_view tittel,
                shell::LogicalSize storrelse, shell::PhysicalPoint punkt, std::string side,
                std::string_view logg_tagg) {
  // The default choices matter here: the popup opens with focus, which the handler attached below
  // relies on to see a loss.
  const auto popup = app.build_window(
      popup_spek(etikett, tittel, storrelse, popup_paa_skjermen(app, punkt, storrelse), std::move(side)));
  if (!popup) {
    logg_linje(std::string(logg_tagg) + " build feilet: " + popup.error().text);
    return;
  }
  popup->on_event(lukk_ved_fokustap(*popup));
}

}  // namespace tarvo
