// The inside of page snapshots (src/bibliotek/snapshot.hpp): the steps of a capture, the confirmation
// popup's address and place, for snapshot.cpp and its test only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/bibliotek/snapshot.hpp"

namespace tarvo {

// Whether a tab's current address still is the bookmark's page: equal once a fragment ("#…") is dropped
// from both (an in-page jump is the same page).
bool samme_side(std::string_view fane_url, std::string_view bokmerke_url);

// How long a capture waits for the tab's load to bring the bookmark's page, and how often it looks.
inline constexpr std::chrono::milliseconds SNAPSHOT_VENT{15000};
inline constexpr std::chrono::milliseconds SNAPSHOT_VENT_STEG{100};

// Asks the tab's document for its address and load state; `paa_dokumentet` gets the answer.
void spor_dokumentet(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id, std::string url,
                     std::chrono::steady_clock::time_point frist);
// The document's answer (the JSON encoding of "[address, readyState]"; "null" when it went away): the
// bookmark's page, loaded (or still loading at `frist`), gets the snapshot script; another document is
// asked again every SNAPSHOT_VENT_STEG (a delayed post to the main thread) until `frist`, then the capture is
// dropped with the line
// "[snapshot] forkastet: fanen viser en annen side enn {bookmark address}". A tab whose recorded address is
// no longer the bookmark's ends the capture silently. Main thread.
void paa_dokumentet(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id,
                    const std::string& bokmerke_url, std::chrono::steady_clock::time_point frist,
                    const std::string& svar);

// `paa_snapshot_resultat`: the evaluation's answer (the JSON encoding of the script's completion value,
// itself a JSON text). A record with `ok` true and a non-empty `markdown`, from a tab that still shows
// `bokmerke_url`, starts `snapshot_traad` on a detached thread; everything else is dropped silently and the
// stored snapshot stays. A record cut to its 1 MiB in the page ("kuttetFra") is logged once. Main thread;
// never blocks.
void paa_snapshot_resultat(const shell::App& app, std::int64_t bokmerke_id, std::uint32_t fane_id,
                           const std::string& bokmerke_url, const std::string& resultat);

// `snapshot_traad`: waits for the start's clean-up of the archive, if it runs; stores the images (in a
// staging folder), then the rewritten Markdown with the time now and the folder with it
// (`lagre_snapshot_i`, src/bibliotek/arkiv_lagring.hpp); on failure the staging folder is removed and
// "[snapshot] lagring feilet: {}" is written. Without the database, or when the bookmark was removed
// meanwhile, nothing is kept. Blocks for the downloads: a worker thread; takes only the database's lock,
// inside the store.
void snapshot_traad(const shell::App& app, std::int64_t bokmerke_id, const std::string& markdown);

// The confirmation popup's page: "bekreft.html?bm={id}&fane={tab}&tittel={percent-encoded title}".
std::string bekreft_adresse(std::int64_t bokmerke_id, std::uint32_t fane_id, std::string_view tittel);

// Where the popup's top-left lands (physical): centred on the window's client width and 120 logical pixels
// below its top, x = outer x + (client width − 340 × scale) ÷ 2, y = outer y + 120 × scale, held to
// ±100,000 before it becomes an integer.
shell::PhysicalPoint bekreft_punkt(shell::PhysicalPoint ytre, shell::PhysicalSize klient, double skala);

// `bekreft_vindu`: closes an open "bm-bekreft" and builds the new one at `punkt`: no frame but the system's
// shadow, transparent window and page, on top, not resizable, off the taskbar, focused; it does not close on
// focus loss. A failed build writes "[bekreft] build feilet: {}". A runtime worker.
void bekreft_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt);

}  // namespace tarvo
