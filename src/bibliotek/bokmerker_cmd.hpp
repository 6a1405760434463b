// The bookmark commands of the pages and the chrome's group pills: thin calls into the bookmark database
// (groups, bookmarks, search), the two group popups (the group dropdown "bm-popup" with bm-dropdown.html and
// the group menu "bm-gruppemeny" with gruppemeny.html), and the commands that act for a popup on the window
// that opened it (AppState::bm_opphavsvindu).
//
// Database commands answer "bokmerke-DB ikke åpnet" while BokmerkeDb is absent from the managed state, and
// the database's error text when a method fails. Commands that open a tab or a popup never build it
// themselves: they spawn a task and answer null at once. They run on the main thread; none holds the
// AppState lock and the database lock at once, or either while it closes a window, sends an event or spawns.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/felles/kommando_innpakning.hpp"

namespace tarvo {

inline constexpr const char* BOKMERKE_DB_IKKE_AAPNET = "bokmerke-DB ikke åpnet";
inline constexpr const char* TOMT_GRUPPENAVN = "gruppenavn kan ikke være tomt";
inline constexpr const char* UKJENT_OPPHAVSVINDU = "ukjent opphavsvindu";
inline constexpr std::string_view BOKMERKE_LAGT_TIL = "bokmerke-lagt-til";

// The two group popups (closed by bm_lukk_popup, as is the snapshot confirmation popup BM_BEKREFT of
// src/bibliotek/snapshot.hpp).
inline constexpr std::string_view BM_POPUP = "bm-popup";
inline constexpr std::string_view BM_GRUPPEMENY = "bm-gruppemeny";
inline constexpr double BM_POPUP_BREDDE = 232.0;
inline constexpr double BM_POPUP_MIN_HOYDE = 40.0;
inline constexpr double BM_POPUP_MAKS_HOYDE = 460.0;
inline constexpr shell::LogicalSize BM_POPUP_STORRELSE{BM_POPUP_BREDDE, 80.0};
inline constexpr shell::LogicalSize BM_GRUPPEMENY_STORRELSE{208.0, 116.0};

// ---- Database commands ----

std::expected<std::vector<Gruppe>, std::string> hent_grupper(shell::App& app);
// Names are trimmed of Unicode white space; an empty name answers TOMT_GRUPPENAVN, before the database is
// even looked for.
std::expected<Gruppe, std::string> lag_gruppe(std::string navn, shell::App& app);
std::expected<void, std::string> omdop_gruppe(std::int64_t id, std::string navn, shell::App& app);
// Deletes the group with its bookmarks, and then the archive images of those bookmarks.
std::expected<void, std::string> fjern_gruppe(std::int64_t id, shell::App& app);
// Stores the bookmark (or finds the one of the same address in the same group) and answers it. When the
// window that opened the group popup shows a web page in its active tab, the title is the engine's title of
// that page if the tab shows `url` and the page has one, else `url` (the chrome's `tittel` may still be the
// previous page's); otherwise `tittel`. For an address beginning "http" (case-sensitive) it then looks up
// that same tab and snapshots the page there (src/bibliotek/snapshot.hpp), or, when the bookmark has a
// snapshot already, opens the confirmation popup. Whatever that step does, the answer is the stored bookmark.
std::expected<Bokmerke, std::string> legg_til_bokmerke(std::optional<std::int64_t> gruppe_id, std::string url,
                                                       std::string tittel, std::string favicon,
                                                       shell::App& app);
std::expected<bool, std::string> er_bokmerket(std::string url, shell::App& app);
std::expected<std::vector<Bokmerke>, std::string> hent_gruppe_bokmerker(std::int64_t gruppe_id,
                                                                        shell::App& app);
std::expected<std::vector<Bokmerke>, std::string> hent_alle_bokmerker(std::optional<std::string> soke,
                                                                      shell::App& app);
std::expected<std::vector<SokTreff>, std::string> sok_bokmerker(std::string q, shell::App& app);
// The body of `sok_bokmerker` as the router runs it, off the main thread: made on the main thread when the
// call arrives, it registers the search as the calling page's newest (stopping the page's search still
// running, which then answers "interrupted") and gives the body a worker runs, with `sok_bokmerker`'s
// answers, on a reading connection of its own so the main thread never waits for it.
std::function<std::expected<std::vector<SokTreff>, std::string>(std::string, shell::App&)> sok_bokmerker_for(
    const shell::App& app, const std::string& side);
// The router's `sok_bokmerker`: the body above, with the call's arguments (`q`, `app_arg`: the specs of
// its row in the command table) read and answered as every command's, run on a thread of its own. Not on
// the worker pool: one excerpt of a long snapshot full of the searched word can take SQLite minutes and
// cannot be stopped inside, and the pool's few workers open the tabs and run the other tasks. Always
// handled.
bool sok_bokmerker_i_bakgrunnen(shell::App& app, shell::InvokeRequest& kall, const arg::Tekst& q,
                                const arg::App& app_arg);
// Deletes the bookmark, then its archive images (also when no row was deleted).
std::expected<void, std::string> fjern_bokmerke(std::int64_t id, shell::App& app);

// ---- Commands that act for the popups' window ----

// Closes "bm-popup" (first, whatever follows), then opens `url` in a new tab of the origin window and shows
// it, from a task on the worker pool ("[bm_aapne_url] feil: {}" when that fails). Errors:
// UKJENT_OPPHAVSVINDU, FORGIFTET_LAAS.
std::expected<void, std::string> bm_aapne_url(std::string url, shell::App& app);
// Sends "bokmerke-lagt-til" {} to every window's chrome (the origin window's included), so each reloads
// its pills; nothing when no popup was ever opened.
// Errors: FORGIFTET_LAAS.
std::expected<void, std::string> bm_varsle_endring(shell::App& app);
// Opens (or brings forward) the calling window's bookmarks tab from a task on
// the worker pool ("[bokmerker] feil: {}" when that fails).
void aapne_bokmerker_fane(shell::Window vindu, shell::App& app);

// ---- The popups ----

// The page address of the group dropdown: "bm-dropdown.html?gid={}&navn={}&url={}&tittel={}&favicon={}",
// texts percent-encoded.
std::string bm_dropdown_adresse(std::int64_t gruppe_id, std::string_view navn, std::string_view url,
                                std::string_view tittel, std::string_view favicon);
// The page address of the group menu: "gruppemeny.html?gid={}&navn={}&antall={}".
std::string gruppemeny_adresse(std::int64_t gruppe_id, std::string_view navn, std::int64_t antall);

// `bm_dropdown_vindu` / `gruppemeny_vindu`: build the popup at `punkt` (its outer top-left, physical):
// borderless, transparent window and page, on top, not resizable, off the taskbar, focused, closing itself
// when it loses the focus. A failed build writes "[bm-dropdown] build feilet: {}" / "[gruppemeny] build
// feilet: {}". Any thread.
void bm_dropdown_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt);
void gruppemeny_vindu(const shell::App& app, std::string side, shell::PhysicalPoint punkt);

// A click on a group pill: closes an open dropdown and does nothing else; otherwise records the calling
// window as the popups' origin and opens the dropdown with its top-left corner at the chrome point
// (xLokal, yLokal), which is held to a sane range before it becomes a screen position. Errors: the shell's
// text when the window's position or scale factor cannot be read.
std::expected<void, std::string> aapne_bm_dropdown(std::int64_t gruppe_id, std::string navn, double x_lokal,
                                                   double y_lokal, std::string side_url,
                                                   std::string side_tittel, std::string side_favicon,
                                                   shell::Window vindu, shell::App& app);
// A right click on a group pill: the same for the group menu.
std::expected<void, std::string> aapne_gruppe_meny(std::int64_t gruppe_id, std::string navn,
                                                   std::int64_t antall, double x_lokal, double y_lokal,
                                                   shell::Window vindu, shell::App& app);
// Sets the dropdown's inner size to 232 × `hoyde` (held between 40 and 460) logical pixels, when it is open.
void bm_popup_resize(double hoyde, shell::App& app);
// Closes "bm-popup", "bm-gruppemeny" and "bm-bekreft" where they are open.
void bm_lukk_popup(shell::App& app);

}  // namespace tarvo
