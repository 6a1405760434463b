#include "src/faner/new_window_com.hpp"

#include <utility>

#include "src/faner/fane.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

void registrer_nytt_vindu_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu) {
  (void)webview.with_native([app, vindu = std::string(vindu)](shell::NativeWebView& native) {
    koble_new_window_requested(native, app, vindu);
  });
}

void koble_new_window_requested(shell::NativeWebView& webview, const shell::App& app,
                                std::string_view vindu) {
  const auto r =
      webview.add_new_window_requested([app, vindu = std::string(vindu)](shell::NewWindowRequest& args) {
        paa_nytt_vindu_forespurt(app, vindu, args);
      });
  if (!r) logg_linje("[new-window-com] add_NewWindowRequested: " + r.error().text);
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
