// Page snapshots: a bookmark's page captured as Markdown inside the tab that shows it, its images stored
// on disk (src/bibliotek/arkiv_bilder.hpp), the result written into the bookmark database where it becomes
// searchable; and the confirmation popup "bm-bekreft" (bekreft.html) that asks before a stored snapshot is
// replaced.
//
// The capture evaluates the snapshot script (embedded: Readability, Turndown and our runner, assembled at
// build time, data/snapshot/) in the tab's document, in a script world of the program's own, once that
// document is the bookmark's page and has loaded; its answer comes back on the main thread, which only
// decodes it and starts one detached worker thread per successful capture for the image downloads and the
// database write. A capture whose tab no longer shows the bookmark's address, when the script starts or
// when its answer arrives, is dropped: the page would be stored under another page's bookmark.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// The snapshot script: Readability, a line feed, Turndown, a line feed and the runner, inside a wrapper
// that keeps all three private to the call. Its completion value is the runner's JSON text.
std::string_view snapshot_skript();

// `oppdater_snapshot` (also the page command {bokmerkeId, faneId}, answered null): starts a capture of the
// page in tab `fane_id` ("fane-{id}") for bookmark `bokmerke_id` and returns at once. Nothing happens when
// the bookmark database is absent, the bookmark is unknown, the tab has no web view or its address is not
// the bookmark's. Main thread (it reads the tab's address and the bookmark); never waits for the page.
//
// The script runs only once the tab's document is the bookmark's page and has loaded: a bookmark made while
// the tab's navigation is still pending would otherwise store the page before it. Its scripts (the
// question to the document and the snapshot script) run in the program's own script world.
void oppdater_snapshot(std::int64_t bokmerke_id, std::uint32_t fane_id, const shell::App& app);

// The confirmation popup: its window label and inner size (logical pixels).
inline constexpr std::string_view BM_BEKREFT = "bm-bekreft";
inline constexpr shell::LogicalSize BM_BEKREFT_STORRELSE{340.0, 174.0};
// `aapne_bm_bekreft`: opens "bm-bekreft" over window `vindu` asking whether the snapshot of `bokmerke_id`
// (made in tab `fane_id`) is to be replaced. A missing window or unreadable geometry ends it silently;
// otherwise `bekreft_vindu` is spawned. Any thread.
void aapne_bm_bekreft(const shell::App& app, std::string_view vindu, std::int64_t bokmerke_id,
                      std::uint32_t fane_id, std::string_view tittel);

}  // namespace tarvo
