#include "src/faner/new_window_com.hpp"

#include <memory>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/faner/new_window_com_intern.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

void registrer_nytt_vindu_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu) {
  (void)webview.with_native([app, vindu = std::string(vindu)](shell::NativeWebView& native) {
    koble_new_window_requested(native, app, vindu);
  });
}

void koble_new_window_requested(shell::NativeWebView& webview, const shell::App& app,
                                std::string_view vindu) {
  auto avvist = std::make_shared<AvvisteVinduer>();
  const auto r = webview.add_new_window_requested(
      [app, vindu = std::string(vindu), fane = webview.label(), avvist](shell::NewWindowRequest& args) {
        paa_nytt_vindu_forespurt(app, vindu, args, fane, *avvist);
      });
  if (!r) logg_linje("[new-window-com] add_NewWindowRequested: " + r.error().text);
}

std::optional<std::string> AvvisteVinduer::avvis(std::uint64_t dokument, std::string_view fane,
                                                 std::string_view uri) {
  ++i_fanen;
  const bool ny_side = !sist_logget || *sist_logget != dokument;
  if (!ny_side) return std::nullopt;
  sist_logget = dokument;
  return "[new-window] avvist uten brukerhandling (" + std::to_string(i_fanen) + " i " + std::string(fane) +
         "): " + std::string(kutt_ved_tegngrense(uri, LOGG_ADRESSE_MAKS));
}

void paa_nytt_vindu_forespurt(const shell::App& app, const std::string& vindu, shell::NewWindowRequest& args,
                              std::string_view fane, AvvisteVinduer& avvist) {
  // A page's own script, with no click or key of the user's behind it, opens nothing at all: neither a
  // tab nor the engine's popup. A page that keeps trying is refused every time, and logged once per load.
  if (!args.user_initiated()) {
    args.set_handled(true);
    const auto adresse = args.uri();
    if (auto linje = avvist.avvis(args.document(), fane, adresse ? std::string_view(*adresse) : "")) {
      logg_linje(*linje);
    }
    return;
  }
  paa_nytt_vindu_forespurt(app, vindu, args);
}

void paa_nytt_vindu_forespurt(const shell::App& app, const std::string& vindu,
                              shell::NewWindowRequest& args) {
  // An address that cannot be read, or none at all, is the engine's to handle.
  auto uri = args.uri();
  if (!uri || uri->empty()) return;
  // Ours: no popup, and the page gets no window object for the new tab.
  args.set_handled(true);
  app.spawn([app, vindu, uri = *uri] { nytt_vindu_forespurt_oppgave(app, vindu, uri); });
  logg_linje("[new-window] -> ny fane: " + std::string(kutt_ved_tegngrense(*uri, LOGG_ADRESSE_MAKS)));
}

void nytt_vindu_forespurt_oppgave(const shell::App& app, const std::string& vindu, const std::string& uri) {
  const auto id = aapne_fane(app, vindu, uri);
  if (!id) {
    logg_linje("[new-window] kunne ikke åpne fane: " + id.error());
    return;
  }
  (void)aktiver_fane(app, vindu, *id);
}

}  // namespace tarvo
