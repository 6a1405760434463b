// The inside of moving and dragging a tab (src/faner/fane_drag.hpp): the drag's records and constants, the
// pure rules of the drop, the tracking thread, the ghost and the drop tasks, for fane_drag.cpp, its test and
// the drag's test kit (src/testing/fane_drag_testkit.hpp, which the library's pill-drop test drives) only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/fane_drag.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/pill_rekt.hpp"

namespace tarvo {

// The tracking thread sleeps this long after every cycle (ms), and makes at most DRAG_MAKS_RUNDER cycles
// (about a minute) before it ends the drag as if the button had been released.
inline constexpr int DRAG_RUNDE_MS = 12;
inline constexpr int DRAG_MAKS_RUNDER = 5000;
// The ghost's top-left corner lies this far right of and below the cursor (physical pixels), so it is
// never under the cursor; its inner size in logical pixels.
inline constexpr shell::PhysicalPoint GHOST_FORSKYVNING{12, 18};
inline constexpr shell::LogicalSize GHOST_STORRELSE{250.0, 40.0};
inline constexpr std::string_view DRAG_GHOST = "drag-ghost";
// A torn-off window's top-left corner lies this far left of and above the drop point, clamped at 0.
inline constexpr SkjermPunkt RIV_AV_FORSKYVNING{140.0, 16.0};

// A pill on the screen (physical pixels). A point is on it when venstre <= x < hoyre and topp <= y < bunn.
struct PillSkjermRekt {
  std::int64_t gruppe_id = 0;
  double venstre = 0;
  double topp = 0;
  double hoyre = 0;
  double bunn = 0;

  bool inneholder(double x, double y) const { return venstre <= x && x < hoyre && topp <= y && y < bunn; }
  bool operator==(const PillSkjermRekt&) const = default;
};

// The pill measured by the chrome page (CSS pixels from the window's top-left corner) on the screen of a
// window at outer position (px, py) with scale factor s: px + x·s, py + y·s, px + (x + w)·s, py + (y + h)·s.
PillSkjermRekt pill_paa_skjermen(const PillRekt& pill, const VinduPosisjon& vindu);

// The group of the first pill, in list order, that holds the point; none when no pill does.
std::optional<std::int64_t> pill_under(const std::vector<PillSkjermRekt>& pille, double x, double y);

// The ghost page's address: "drag-ghost.html?t={}&f={}", title and icon address percent-encoded (every
// byte but A-Z a-z 0-9 - . _ ~).
std::string ghost_adresse(std::string_view tittel, std::string_view favicon);

// Everything the tracking thread gets; owned by it.
struct DragSporing {
  shell::App app;
  std::uint32_t fane_id = 0;
  std::string vindu;  // the source window's label
  std::string url;    // the tab's address at the start of the drag
  std::string tittel;
  std::string favicon;
  std::vector<PillSkjermRekt> pille;                 // empty when the source's position was unknown
  std::vector<shell::NativeWindowId> andre_vinduer;  // the other browser windows at the start
  shell::NativeWindowId kilde_hwnd = shell::NativeWindowId::none;
  // Set by the thread when the drag has ended, for a ghost built only after that.
  std::shared_ptr<std::atomic<bool>> ferdig = std::make_shared<std::atomic<bool>>(false);
};

// What the thread hands to the drop task; owned by it.
struct DragSlipp {
  shell::App app;
  std::optional<std::int64_t> pill_gruppe;  // the pill of the source window under the cursor, if any
  std::uint32_t fane_id = 0;
  std::string vindu;
  std::string url;
  std::string tittel;
  std::string favicon;
  shell::NativeWindowId maal_hwnd = shell::NativeWindowId::none;  // our top-level window under the cursor
  double x = 0;  // the cursor at the release, physical pixels
  double y = 0;
};

// Whether the cursor over the top-level window `under` is over a drop target: over the source window only
// on one of its pills, else over any browser window known at the start of the drag.
bool over_drop_maal(const DragSporing& d, shell::NativeWindowId under, double x, double y);

// What a drop that hit no pill does.
enum class SlippHandling {
  flytt,   // to the target window, as a new active tab there
  riv_av,  // into a new window at the drop point
  ingenting,
};

// The drop decision. `maal`: the browser window under the cursor (its label), none over the desktop,
// another program or one of our popups. `kilde_posisjon`: the source window's outer position and scale,
// read only when the target is the source (none: unknown, so nothing happens). Over the source, the drop
// tears the tab off when y >= py + CHROME_HOYDE·s (the page area), and is cancelled above (the chrome).
SlippHandling slipp_handling(const std::optional<std::string>& maal, std::string_view kilde,
                             const std::optional<VinduPosisjon>& kilde_posisjon, double y);

// Where a tab torn off at the drop point (x, y) gets its window: (max(x - 140, 0), max(y - 16, 0)).
SkjermPunkt riv_av_posisjon(double x, double y);

// ---- The move and the drag ----

// Opens a new window showing `url`, then closes the tab in its old window. A window that cannot be opened
// is logged "[flytt-fane] kunne ikke åpne nytt vindu: {}" and the tab stays; a tab that cannot be closed
// "[flytt-fane] kunne ikke lukke originalfane: {}" (the page is then open twice). Worker pool.
void flytt_fane_til_nytt_vindu_oppgave(const shell::App& app, const std::string& url,
                                       const std::string& vindu, std::uint32_t id);

// Starts the ghost task and the tracking thread (not joined). A thread that cannot be started is logged
// and the tab stays where it is.
void start_drag_sporing(DragSporing d);

// Builds the ghost window with drag-ghost.html at `adresse` (closing one left from an earlier drag first):
// 250 x 40, no decorations or shadow, transparent, always on top, not in the taskbar, never focused, mouse
// input passing through it. A failure is logged "[ghost] build feilet: {}"; the drag goes on without it.
// When the drag has ended by the time it is built (`ferdig`), it is closed again. Worker pool.
void lag_drag_ghost(const shell::App& app, const std::string& adresse,
                    std::shared_ptr<const std::atomic<bool>> ferdig);

// The tracking thread's body: follows the cursor until the left button is up (or DRAG_MAKS_RUNDER cycles
// passed), moving the ghost beside it every cycle and telling the ghost page when the glow changes (and
// again while the page has not taken it); then closes the ghost and hands the drop to slipp_fane_oppgave.
// Takes no lock.
void drag_sporing_traad(DragSporing d);

// The script that switches the ghost's glow on or off: "window.settMaal&&(window.settMaal(true),true)". It
// answers true once the page has taken it, and nothing while the page is not ready.
std::string glod_skript(bool paa);

// How many tracking threads are running now (tests wait for a drag to end).
std::size_t aktive_drag_sporinger();

// ---- The drop (worker pool) ----

// On a pill: slipp_paa_pill; otherwise slipp_fane.
void slipp_fane_oppgave(DragSlipp s);

// Finds the target window afresh (a window opened during the drag counts) and acts on slipp_handling's
// answer. A move closes the old tab only after the address opened in the target window, which is then
// shown and focused. Nothing is logged.
void slipp_fane(const shell::App& app, std::uint32_t fane_id, const std::string& vindu,
                const std::string& url, shell::NativeWindowId maal_hwnd, double x, double y);

// Opens a new window at riv_av_posisjon(x, y), kept inside the work area of the screen under the drop point
// (inne_paa_skjermen), showing `url`; only then closes the tab in `vindu`. A failure leaves the tab,
// silently.
void riv_av_fane(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                 const std::string& url, double x, double y);

// The drop on a bookmark-group pill, for an address of at least 4 bytes beginning with "http" (others:
// nothing). Hands the page to the library through the managed PillDropp (felles/pill_dropp_handle), which
// stores it in the group (or finds it there), sends "bokmerke-lagt-til" {"gruppeId"} to the window's chrome
// and takes or offers the page's snapshot; the tab stays where it is. Without the bookmark database (no
// PillDropp) it writes "[pill-dropp] bokmerke-DB ikke åpnet"; a database error "[pill-dropp] kunne ikke
// lagre bokmerke: {}".
void slipp_paa_pill(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                    std::int64_t gruppe_id, const std::string& url, const std::string& tittel,
                    const std::string& favicon);

}  // namespace tarvo
