// The callbacks the shell calls while a web-page tab (the new-tab page included) loads pages: the navigation
// hook before each top-level navigation and the page-load hook at "started" and "finished". They keep the
// program's record of the tab in step with what it shows and tell the chrome page. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// The address kept for a tab: its page address, or "" for the new-tab page (whose local address stays out of
// the address bar, the session and the shield commands).
std::string lagret_url(std::string_view url);

// `paa_navigasjon`: moves the tab's back/forward position (FaneNav), records its address in the window's
// `fane_urler` and in FaneUrlKart (the full address), starts its blocked count and host list afresh, sends
// "fane-oppdatert" {"blokkertAntall": 0, "id", "kanGaFrem", "kanGaTilbake", "url"} to the window's chrome and
// saves the session. Always lets the navigation go on.
bool paa_navigasjon(const shell::App& app, const std::string& vindu, std::uint32_t id,
                    const std::string& url);

// Whether the tab can go back and forward by the engine's own session history, or none when the shell
// cannot tell. Right from a page's "started" on (during the navigation hook it still describes the page
// being left). Waits for the main thread.
struct MotorNavFlagg {
  bool tilbake = false;
  bool frem = false;
};
std::optional<MotorNavFlagg> motorens_nav_flagg(const shell::WebView& webview);

// Sends "fane-oppdatert" {"id", "kanGaFrem", "kanGaTilbake"} from the engine's history to the window's
// chrome; nothing when the shell cannot tell.
void send_motorens_nav_flagg(const shell::App& app, const std::string& vindu, std::uint32_t id,
                             const shell::WebView& webview);

// `paa_side_lastet`, in this order: at "started", sends the back/forward state of the engine's history;
// on both load events, the shield's step (consent script, then the cosmetic style sheet); on the new-tab
// page, hands the page the search template and language of the settings
// ("window.__tarvoInit && window.__tarvoInit({ mal: "…", sprak: "…" });"), on both load events; at
// "finished", evaluates TITTEL_FAVICON_SKRIPT with paa_tittel_favicon (carrying this call's address) as
// its result callback. Every evaluation's failure is ignored.
void paa_side_lastet(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     shell::WebView& webview, const std::string& url, shell::PageLoadEvent hendelse);

// Reads a finished page's title and icon: the JSON text of {"tittel": document.title or "", "favicon": the
// first non-empty href of a link whose rel holds the word "icon", in document order, else the page's
// origin + "/favicon.ico"}. Its value, being a text, reaches the result callback JSON-encoded twice.
inline constexpr std::string_view TITTEL_FAVICON_SKRIPT =
    "(function(){var f='';var l=document.getElementsByTagName('link');"
    "for(var i=0;i<l.length;i++){var r=(l[i].getAttribute('rel')||'').toLowerCase().split(/\\s+/);"
    "if(r.indexOf('icon')>=0&&l[i].getAttribute('href')&&l[i].href){f=l[i].href;break;}}"
    "return JSON.stringify({tittel:document.title||'',favicon:f||(location.origin+'/favicon.ico')});})()";

// `paa_tittel_favicon`: the result of TITTEL_FAVICON_SKRIPT for the page `url` of tab `id`. Unless it is a
// JSON string holding JSON text, nothing happens. Otherwise: when `logg_historikk` is on, the history
// database is open (HistorikkDb in the managed state) and `url` is not of the program's own origin, the
// visit is recorded (its outcome ignored); then "fane-oppdatert" {"favicon": text or null, "id",
// "tittel": text, "" unless one} goes to the window's chrome. Main thread.
void paa_tittel_favicon(const shell::App& app, const std::string& url, const std::string& vindu,
                        std::uint32_t id, const std::string& resultat);

// `text` as a double-quoted literal: \" \\ \t \r \n \0 escaped, other non-printing characters as \u{hex}.
std::string sitert_literal(std::string_view tekst);

}  // namespace tarvo
