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
// worker threads: the shell carries their window and web-view work to the main thread. The pages' records
// and labels are in intern_side_intern.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

std::expected<std::uint32_t, std::string> aapne_innstillinger_side(const shell::App& app,
                                                                   std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_bokmerker_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_downloads_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_historikk_side(const shell::App& app, std::string_view vindu);
std::expected<std::uint32_t, std::string> aapne_arkiv_side(const shell::App& app, std::string_view vindu,
                                                           std::int64_t bokmerke_id);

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
