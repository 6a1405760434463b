// Moving a tab out of its window: "Move to new window" from the tab's context menu, and dragging a tab out
// of the tab strip with the mouse.
//
// A move is an open-and-close: the address opens afresh in a new tab (a new id, no history carried over) in
// the other window, and only once that tab exists is the old one closed; a failure on the way leaves the
// tab where it was.
//
// A drag has three actors in turn. The page command start_fane_drag (main thread) checks the tab and
// collects what the drag needs: the tab's address, the native handles of the browser windows, and the
// bookmark-group pills of the source window on the screen. A tracking thread of its own then follows the
// cursor every DRAG_RUNDE_MS until the left button is up, with a small ghost window ("drag-ghost") showing
// the tab's title beside the cursor and glowing while the cursor is over a drop target; it takes no lock.
// At the release a task on the worker pool carries out the drop:
//   - on a pill of the source window: the page is bookmarked in that group;
//   - on another browser window (its strip or its page): the tab moves there;
//   - on the source window's page area, or outside every browser window: it is torn off into a new
//     window at the drop point;
//   - on the source window's chrome (strip and title bar): nothing, the drag is cancelled.
// Where the cursor cannot be read (no X11 pointer), the drag ends as a cancel with a log line.
// The drag's records, its rules and its tasks are in fane_drag_intern.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/pill_rekt.hpp"

namespace tarvo {

// ---- Page commands; the tab is looked up in every window, the calling window is not used ----

// Checks the tab (in this order: "fane finnes ikke", "kan bare flytte vanlige nettsidefaner", "kan ikke
// flytte den eneste fanen i vinduet", then "fant ingen URL for fanen"; FORGIFTET_LAAS), reads its live
// address and starts flytt_fane_til_nytt_vindu_oppgave. Main thread.
std::expected<void, std::string> flytt_fane_til_nytt_vindu(std::uint32_t id, shell::App& app);

// Checks the tab as above with "dra" in the texts ("kan bare dra vanlige nettsidefaner", "kan ikke dra
// den eneste fanen i vinduet"), collects the windows and the pills on the screen and starts the drag.
// `pille` was read from the page before any check (a malformed list fails the command). Main thread.
std::expected<void, std::string> start_fane_drag(std::uint32_t id, std::string tittel, std::string favicon,
                                                 std::vector<PillRekt> pille, shell::App& app);

}  // namespace tarvo
