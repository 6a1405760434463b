// Tabs: the per-window registry (VinduState in AppState::vinduer), opening web-page tabs, showing one tab and
// parking the others, the tab list the chrome page asks for, address-bar navigation, closing and reopening.
//
// Every tab of a window is a child web view; they all exist side by side. The shown one lies at the tab area
// below the chrome, the others are parked far outside the window, keeping their size. A tab id comes from
// AppState::fane_teller (first 1, never given twice in a run); a web-page tab's web view is "fane-{id}".
//
// Threads: the command bodies run on the main thread; aapne_fane and aktiver_fane also on the worker pool
// (the tasks that open tabs). Locks are held only for bookkeeping, never across a call that waits for the
// main thread, an event or a file; aktiver_fane and oppdater_vindu_layout keep the AppState lock while they
// queue moves and resizes (queued calls never wait), hent_state while it reads addresses on the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

// Height of the chrome web view; tab web views begin there (logical pixels).
inline constexpr double CHROME_HOYDE = 114.0;
// Lower bound of each side of a tab web view (logical pixels).
inline constexpr double MIN_FANE_STORRELSE = 100.0;
// Where the inactive tabs of a window are parked (logical pixels).
inline constexpr shell::LogicalPoint SKJULT_POSISJON{-20000.0, -20000.0};
// The address that opens the built-in new-tab page; it is never loaded itself.
inline constexpr std::string_view NYFANE_ADRESSE = "tarvo:nyfane";

struct FaneOmraade {
  shell::LogicalPoint posisjon;
  shell::LogicalSize storrelse;
  bool operator==(const FaneOmraade&) const = default;
};

// The tab area of a window whose inner size is (w, h) physical pixels at scale factor s: (0, 114) with size
// (max(w / s, 100), max(h / s - 114, 100)).
FaneOmraade fane_omraade(shell::PhysicalSize indre, double skala);

// A window and its tab area at its current inner size and scale factor. Errors: "ingen vindu" when no window
// has the label, else the shell's text.
struct FaneVindu {
  shell::Window vindu;
  FaneOmraade omraade;
};
std::expected<FaneVindu, std::string> fane_vindu(const shell::App& app, std::string_view vindu);

// True for the built-in new-tab page's own address: origin tarvo://tarvo.localhost and path /nyfane.html
// exactly (a query or fragment after it allowed), nothing else that merely contains the file name.
bool er_nyfane_side(std::string_view url);

// The address the shell reports for a web view, or none when it answers with an error. Waits for the main
// thread.
std::optional<std::string> webview_url(const shell::WebView& webview);

// What a web-page tab for `url` shows and keeps as its address: "tarvo:nyfane" byte for byte gives the
// new-tab page with the address ""; an http or https address gives that page in its normal form. Errors:
// the URL parser's text, "blokkert URL-skjema: {scheme}". Callers that build something before the tab
// (a window) ask this first, so a refused address builds nothing.
struct FaneSide {
  shell::Page side;
  std::string adresse;
};
std::expected<FaneSide, std::string> fane_side_for(std::string_view url);

// Opens a web-page tab in the window `vindu` for `url` ("tarvo:nyfane" byte for byte: the new-tab page,
// stored address ""; else an http or https address, stored in its normal form). Registers it (becoming the
// window's active tab when it has none), creates its web view at the tab area with the navigation and
// page-load hooks, and sends "fane-lagt-til" {"aktiv": false, "id"} to the window's chrome. It does not show
// the tab: callers follow with aktiver_fane. Errors: "ingen vindu", the shell's text, the URL parser's text,
// "blokkert URL-skjema: {scheme}", FORGIFTET_LAAS. When the web view cannot be created the registration is
// undone (the id stays used) and the shell's text is returned.
std::expected<std::uint32_t, std::string> aapne_fane(const shell::App& app, std::string_view vindu,
                                                     std::string_view url);

// Shows tab `id` of window `vindu`: moves it to the tab area, parks every other tab of the window, sets
// `aktiv` and sends "aktiv-fane-endret" {"id", "kanGaFrem", "kanGaTilbake", "tittel": "", "url"}, the two
// flags from the web view's own history (from its FaneNav when the shell cannot tell). Errors: "ingen
// vindu", the shell's text, FORGIFTET_LAAS, "vindu finnes ikke", "fane {id} finnes ikke i {vindu}"; nothing
// has changed when one is returned.
std::expected<void, std::string> aktiver_fane(const shell::App& app, std::string_view vindu,
                                              std::uint32_t id);

// Fits the chrome (width only) and the active tab to the window after a resize. Main thread.
std::expected<void, std::string> oppdater_vindu_layout(const shell::App& app, std::string_view vindu);

// Records a pending history move (-1 back, +1 forward) on the active tab's FaneNav. Errors: FORGIFTET_LAAS,
// "vindu finnes ikke", "ingen aktiv fane".
std::expected<void, std::string> merk_nav_retning(const shell::App& app, std::string_view vindu,
                                                  std::int32_t retning);

// Moves the active tab of `vindu` back or forward through its web view's own history, or reloads it: the
// browser's navigation, which a page's scripts cannot replace or hold up, and which brings back a page
// whose process died. Errors: FORGIFTET_LAAS, "vindu finnes ikke", "ingen aktiv fane", "fane finnes ikke",
// "webview finnes ikke", the shell's text.
std::expected<void, std::string> historikk_steg_i_aktiv_fane(const shell::App& app, std::string_view vindu,
                                                             shell::HistoryMove steg);

// Closes tab `id` of window `vindu` (also called by the tasks that move a tab elsewhere): removes it from the
// registry, keeps a web page's address among the recently closed, closes its web view, sends "fane-fjernet",
// shows another tab or, when the active last tab went, opens a new-tab page; then saves the session.
// Errors: FORGIFTET_LAAS, "vindu finnes ikke", "fane finnes ikke" (nothing changed), or aktiver_fane's text
// for the next tab (the tab is closed, the session not saved).
std::expected<void, std::string> lukk_fane_i(const shell::App& app, std::string_view vindu, std::uint32_t id);

// For a command that takes tab `id`'s address for keeps (a closed tab to reopen, a bookmark, the session of
// a window that closes): the address its web view `webview` still holds back from the url hook is taken
// off the view (WebView::take_held_url) and recorded as the hook would have recorded it
// (paa_adresse_endret), on the calling thread. Nothing when none waits, or when the view is no web-page
// tab's (only those have the hook). Any thread; the caller holds no lock (paa_adresse_endret takes them).
// Error: the shell's text (the web view is gone).
std::expected<void, std::string> ta_med_holdt_adresse(const shell::App& app, const std::string& vindu,
                                                      std::uint32_t id, const shell::WebView& webview);

// ---- Page commands; `vindu` is the window of the calling web view ----

// {"faner": [{"id", "url", and "tittel" and "favicon" (its data: address) when the page has one} ascending
// by id], "aktiv": id or null}, and "varsel": {"kode", "grunn"} when the start left the window a notice
// (src/faner/vindu_varsel.hpp).
std::expected<nlohmann::ordered_json, std::string> hent_state(shell::Window vindu, shell::App& app);
std::expected<void, std::string> bytt_fane(std::uint32_t id, shell::Window vindu, shell::App& app);
std::expected<void, std::string> naviger(std::string input, shell::Window vindu, shell::App& app);
// Back and forward mark the pending direction on the tab's FaneNav, then move through the web view's own
// history; reload only reloads (historikk_steg_i_aktiv_fane).
std::expected<void, std::string> tilbake(shell::Window vindu, shell::App& app);
std::expected<void, std::string> frem(shell::Window vindu, shell::App& app);
std::expected<void, std::string> last_paa_nytt(shell::Window vindu, shell::App& app);
std::expected<void, std::string> lukk_fane(std::uint32_t id, shell::Window vindu, shell::App& app);
// The three below answer at once; a task opens and shows the tab and only logs a failure.
std::expected<void, std::string> gjenapne_lukket_fane(shell::Window vindu, shell::App& app);
void ny_fane(shell::Window vindu, shell::App& app);
void aapne_bokmerke_ny_fane(std::string url, shell::Window vindu, shell::App& app);

}  // namespace tarvo
