// The inside of pages' new-window requests (src/faner/new_window_com.hpp): the handler, its count of
// refused requests and the task that opens the tab, for new_window_com.cpp and its test only.
#pragma once

#include "src/faner/new_window_com.hpp"

namespace tarvo {

// Registers the handler on the tab's engine surface, bound to the application and the tab's window (a tab
// never changes window). A refused registration is logged "[new-window-com] add_NewWindowRequested: {}".
// Main thread.
void koble_new_window_requested(shell::NativeWebView& webview, const shell::App& app, std::string_view vindu);

// The refused requests of one tab: those a page made without the user's gesture.
struct AvvisteVinduer {
  std::uint64_t i_fanen = 0;                 // refused in the tab so far
  std::optional<std::uint64_t> sist_logget;  // the document whose first refusal was logged last
  // Counts one refusal from document `dokument` of tab `fane`; gives the log line for the first refusal of
  // each page load, "[new-window] avvist uten brukerhandling ({count in the tab} i {fane}): {uri}" (the
  // address cut to 120 bytes on a character boundary), and nothing for the ones after it.
  std::optional<std::string> avvis(std::uint64_t dokument, std::string_view fane, std::string_view uri);
};

// The handler as registered for tab `fane`: a request without the user's gesture is refused (handled, so
// nothing opens) and counted in `avvist`; one with it goes on as below. Main thread.
void paa_nytt_vindu_forespurt(const shell::App& app, const std::string& vindu, shell::NewWindowRequest& args,
                              std::string_view fane, AvvisteVinduer& avvist);

// The handler, for one request: with an address, marks it handled, starts nytt_vindu_forespurt_oppgave
// and logs "[new-window] -> ny fane: {}" (the address cut to 120 bytes on a character boundary). Main
// thread; never waits.
void paa_nytt_vindu_forespurt(const shell::App& app, const std::string& vindu, shell::NewWindowRequest& args);

// The task for one handled request: opens `uri` as a tab of `vindu` and shows it. A refused address (or a
// window that went away) is logged "[new-window] kunne ikke åpne fane: {}"; nothing opens then, as the
// request was already handled. A failed activation is dropped. Worker pool.
void nytt_vindu_forespurt_oppgave(const shell::App& app, const std::string& vindu, const std::string& uri);

}  // namespace tarvo
