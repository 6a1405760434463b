// The archive's page commands: the stored snapshot of a bookmark for the archive page, and the two ways of
// opening that page as a tab (from the bookmarks page of a window, and from the group dropdown for the window
// that opened it). The archive's images are src/bibliotek/arkiv_bilder.hpp (`hent_arkiv_bilde`).
//
// Main thread. Tabs are opened by tasks on the worker pool; the commands answer at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"

namespace tarvo {

// `hent_snapshot` {id}: the bookmark's Snapshot, or null when it has none. Errors: "bokmerke-DB ikke åpnet",
// the database's text.
std::expected<std::optional<Snapshot>, std::string> hent_snapshot(std::int64_t id, shell::App& app);

// `aapne_arkiv_fane` {bokmerkeId}: a task on the worker pool opens (or finds) the calling window's archive
// tab of the bookmark and shows it; a failure is logged "[arkiv] feil: {}".
void aapne_arkiv_fane(std::int64_t bokmerke_id, shell::Window vindu, shell::App& app);

// `bm_aapne_arkiv` {bokmerkeId}: closes "bm-popup" first (whatever follows), then a task on
// the worker pool opens the bookmark's archive tab in the window that opened the group popup and
// shows it ("[bm_aapne_arkiv] feil: {}" when that fails). Errors: "ukjent opphavsvindu" when no popup was
// ever opened, FORGIFTET_LAAS.
std::expected<void, std::string> bm_aapne_arkiv(std::int64_t bokmerke_id, shell::App& app);

}  // namespace tarvo
