// The browser's own pages shown as tabs of a browser window: settings, bookmarks, downloads, history and the
// archive of one bookmark.
//
// An internal-page tab shares the window's tab registry and the id counter with the web-page tabs, but its
// web-view label comes from the window and the page ("main-settings", "main-arkiv-7"), so a window holds at
// most one tab per page (one per bookmark for the archive). It shows an embedded page, has no navigation
// hook and no recorded address, and of a web-page tab's engine handlers gets only the keyboard shortcuts.
//
// The openers (`aapne_intern_side` and its five members) find the window's tab of the page or create it,
// and answer its id; they never show it. Their callers are tasks that follow with aktiver_fane. They run on
// worker threads: the shell carries their window and web-view work to the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// One internal page as a tab of a window: its web-view label and the embedded page it shows.
struct InternSide {
  std::string etikett;  // window label + the page's suffix
  std::string side;     // the embedded page, query included
  bool operator==(const InternSide&) const = default;
};

InternSide innstillinger_side(std::string_view vindu);  // "{vindu}-settings", "settings.html"
InternSide bokmerker_side(std::string_view vindu);      // "{vindu}-bokmerker", "bokmerker.html"
InternSide downloads_side(std::string_view vindu);      // "{vindu}-downloads", "downloads.html"
InternSide historikk_side(std::string_view vindu);      // "{vindu}-history", "history.html"
// "{vindu}-arkiv-{id}", "arkiv.html?id={id}", the id in decimal.
InternSide arkiv_side(std::string_view vindu, std::int64_t bokmerke_id);

// `aapne_intern_side`: the tab id of `side` in the window `vindu`, creating the tab when the window has none
// for it. A new tab is registered (a new id, the zero FaneNav, no address), gets its web view at the tab area
// with `les_side_tittel` as its page-load callback and the shortcut handler, and "fane-lagt-til"
// {"aktiv": false, "id"} goes to the window's chrome. An existing tab is answered as it is, with no effect.
// Two opens of one page at the same moment give one tab: the second finds the first's registration.
// Errors: FORGIFTET_LAAS, "ingen vindu", the shell's text (reading the window, creating the web view; a
// failed creation leaves no registration behind, only the used id).
std::expected<std::uint32_t, std::string> aapne_intern_side(const shell::App& app, std::string_view vindu,
                                                            const InternSide& side);

std::expected<std::uint32_t, std::string> aapne_innstillinger_side(const shell::App& app,
                                                                   std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_bokmerker_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_downloads_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_historikk_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_arkiv_side(const shell::App& app, std::string_view vindu,
                                                           std::int64_t bokmerke_id);

// `les_side_tittel`: the page-load callback of an internal-page tab. On both load events it reads the
// page's title and hands it to paa_dokument_tittel. Main thread.
void les_side_tittel(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     shell::WebView& webview);

// `paa_dokument_tittel`: sends "fane-oppdatert" {"id", "tittel"} to the window's chrome, the title being the
// script's result when it is a JSON string, else "".
void paa_dokument_tittel(const shell::App& app, const std::string& vindu, std::uint32_t id,
                         const std::string& resultat);

// Opens (or finds) an internal page of `vindu` with `opener` and shows it; an opener error is logged as
// "{tagg} feil: {text}", an activation error is dropped. The body of the tasks that open these pages.
void aapne_og_vis_intern_side(const shell::App& app, const std::string& vindu,
                              std::expected<std::uint32_t, std::string> (*opener)(const shell::App&,
                                                                                  std::string_view),
                              std::string_view tagg);

// ---- Page commands; they answer at once and leave the work to a task ----

// `aapne_innstillinger_fane`: a task on the worker pool opens the calling window's
// settings tab and shows it; a failure is logged "[innstillinger] feil: {}".
void aapne_innstillinger_fane(shell::Window vindu, shell::App& app);
// `aapne_historikk_fane`: the same for the history page ("[historikk] feil: {}").
void aapne_historikk_fane(shell::Window vindu, shell::App& app);

}  // namespace tarvo
