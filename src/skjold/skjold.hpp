// The shield around the filter engine as the user meets it: the four commands behind the shield panel
// (what was blocked on a tab's page, grouped by host; the per-site off switch saved in the settings), the
// panel popup "skjold-popup" itself, and the shield's part of a web page's load (consent script and
// cosmetic hiding).
//
// The site of a tab is its registrable domain (utled_domene); the sites with the shield off are the
// settings' `shield_av`, which the request handler and the page-load step read afresh each time, so a switch
// takes effect for the tab's next requests and page loads.
//
// Threads: the commands run on the main thread, the panel build on a worker; each holds at most one lock at
// a time and releases it before it saves the settings, evaluates a script or touches a window.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/engine.hpp"
#include "shell/shell.hpp"

namespace tarvo {

inline constexpr std::string_view SKJOLD_POPUP = "skjold-popup";
inline constexpr shell::LogicalSize SKJOLD_STORRELSE{320.0, 380.0};

// `ShieldStatus`, the answer of `shield_status`: {"av", "domene", "kanToggle"} in this order.
struct ShieldStatus {
  bool av = false;                    // the tab's site is in `shield_av`
  std::optional<std::string> domene;  // the site, or none (null)
  bool kan_toggle = false;            // a site was found: the panel can show its switch

  bool operator==(const ShieldStatus&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ShieldStatus& status);

// `fane_url`: the address the application state records for tab `fane_id` in any window, or none when no
// window has a non-empty one (the new-tab page's "" does not count) or the lock is broken.
std::optional<std::string> fane_url(const shell::App& app, std::uint32_t fane_id);

// Command `sett_shield`: switches the shield off (`av` true) or on for the tab's site: every entry of the
// site leaves `shield_av`, and `av` appends it at the end; the settings are saved (also when nothing
// changed), then the tab "fane-{faneId}" is reloaded. Errors: "ingen URL for fane", "kan ikke utlede
// domene", FORGIFTET_LAAS (nothing changed), or the save's error text (nothing changed: the shield stays as
// it was for the site, the tab is not reloaded).
std::expected<void, std::string> sett_shield(std::uint32_t fane_id, bool av, shell::App& app);

// Command `hent_blokkert`: a copy of the tab's blocked hosts on its current page (at most 300, in blocking
// order, repeats kept); empty when there is none or the lock is broken.
std::vector<std::string> hent_blokkert(std::uint32_t fane_id, shell::App& app);

// Command `shield_status`: the tab's site and whether the shield is off there. Never fails: no address, no
// site or a broken settings lock give the empty answers.
ShieldStatus shield_status(std::uint32_t fane_id, shell::App& app);

// Command `aapne_skjold_panel`: closes the panel when it is open (and does nothing else); otherwise opens it
// from a task with its top-left corner below the point (xLokal, yLokal) of the calling page, in the calling
// window's screen pixels. Errors: the shell's text when the window's position or scale cannot be read.
std::expected<void, std::string> aapne_skjold_panel(double x_lokal, double y_lokal, std::uint32_t fane_id,
                                                    shell::Window vindu, shell::App& app);

// `bygg_skjold_panel`: builds the panel "skjold-popup" with "skjold.html?id={faneId}" at `punkt` (physical),
// 320 × 380, borderless, fixed size, no shadow, not in the taskbar, always on top and focused, closing
// itself when it loses the focus. A failure is logged "[skjold] build feilet: {}". Any thread.
void bygg_skjold_panel(const shell::App& app, std::uint32_t fane_id, shell::PhysicalPoint punkt);

// The shield's steps of the page-load hook of a web-page tab, for both load events (`paa_side_lastet`):
//  - the consent script, when the address begins with "http", is not of the program's own pages and
//    `cookie_avvis` is on (or the settings lock is broken);
//  - the cosmetic script of the page, unless the page's site is in `shield_av` (a broken lock or no site
//    counts as on), when it is not empty.
// Both are evaluated in `webview` without a result; failures are ignored. Main thread.
void skjold_paa_side_lastet(const shell::App& app, const adblock::Engine& motor,
                            const shell::WebView& webview, std::string_view url);
// The same with the engine from the managed state (no cosmetic step without one: the tab code's own test
// harness).
void skjold_paa_side_lastet(const shell::App& app, const shell::WebView& webview, std::string_view url);

}  // namespace tarvo
