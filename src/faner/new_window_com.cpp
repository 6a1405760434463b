#include "src/faner/new_window_com.hpp"

#include <memory>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

namespace {

// The refused requests of one tab: those a page made without the user's gesture.
struct AvvisteVinduer {
  std::uint64_t i_fanen = 0;                 // refused in the tab so far
  std::optional<std::uint64_t> sist_logget;  // the document whose first refusal was logged last
  // Counts one refusal from document `dokument` of tab `fane`; gives the log line for the first refusal of
  // each page load, "[new-window] avvist uten brukerhandling ({count in the tab} i {fane}): {uri}" (the
  // address cut to 120 bytes on a character boundary), and nothing for the ones after it.
  std::optional<std::string> avvis(std::uint64_t dokument, std::string_view fane, std::string_view uri);
};

std::optional<std::string> AvvisteVinduer::avvis(std::uint64_t dokument, std::string_view fane,
                                                 std::string_view uri) {
  ++i_fanen;
  const bool ny_side = !sist_logget || *sist_logget != dokument;
  if (!ny_side) return std::nullopt;
  sist_logget = dokument;
  return "[new-window] avvist uten brukerhandling (" + std::to_string(i_fanen) + " i " + std::string(fane) +
         "): " + std::string(kutt_ved_tegngrense(uri, LOGG_ADRESSE_MAKS));
}

// The task for one handled request: opens `uri` as a tab of `vindu` and shows it. A refused address (or a
// window that went away) is logged "[new-window] kunne ikke åpne fane: {}"; nothing opens then, as the
// request was already handled. A failed activation is dropped. Worker pool.
void nytt_vindu_forespurt_oppgave(const shell::App& app, const std::string& vindu, const std::string& uri) {
  const auto id = aapne_fane(app, vindu, uri);
  if (!id) {
    logg_linje("[new-window] kunne ikke åpne fane: " + id.error());
    return;
  }
  (void)aktiver_fane(app, vindu, *id);
}

// The handler, for one request: with an address, marks it handled, starts nytt_vindu_forespurt_oppgave
// and logs "[new-window] -> ny fane: {}" (the address cut to 120 bytes on a character boundary). Main
// thread; never waits.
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

// The handler as registered for tab `fane`: a request without the user's gesture is refused (handled, so
// nothing opens) and counted in `avvist`; one with it goes on as the handler above. Main thread.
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

// Registers the handler on the tab's engine surface, bound to the application and the tab's window (a tab
// never changes window). A refused registration is logged "[new-window-com] add_NewWindowRequested: {}".
// Main thread.
void koble_new_window_requested(shell::NativeWebView& webview, const shell::App& app,
                                std::string_view vindu) {
  auto avvist = std::make_shared<AvvisteVinduer>();
  const auto r = webview.add_new_window_requested(
      [app, vindu = std::string(vindu), fane = webview.label(), avvist](shell::NewWindowRequest& args) {
        paa_nytt_vindu_forespurt(app, vindu, args, fane, *avvist);
      });
  if (!r) logg_linje("[new-window-com] add_NewWindowRequested: " + r.error().text);
}

}  // namespace

void registrer_nytt_vindu_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu) {
  (void)webview.with_native([app, vindu = std::string(vindu)](shell::NativeWebView& native) {
    koble_new_window_requested(native, app, vindu);
  });
}

}  // namespace tarvo
