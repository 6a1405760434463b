// The callbacks the shell calls while a web-page tab (the new-tab page included) loads pages: the navigation
// hook before each top-level navigation and the page-load hook at "started" and "finished". They keep the
// program's record of the tab in step with what it shows and tell the chrome page. Main thread. The icon
// script and the quoting of a script's text are in fane_hooks_intern.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"

namespace tarvo {

// `paa_navigasjon`: moves the tab's back/forward position (FaneNav), starts its blocked count and host list
// afresh (FaneUrlKart gets the address being loaded, for the shield's view of its requests) and sends
// "fane-oppdatert" {"blokkertAntall": 0, "id", "kanGaFrem", "kanGaTilbake"} to the window's chrome. The
// address itself is the shown document's: a navigation is told to the address bar, the history and the
// session only once it commits (paa_adresse_endret), so one that is abandoned leaves the old address.
// Always lets the navigation go on.
bool paa_navigasjon(const shell::App& app, const std::string& vindu, std::uint32_t id,
                    const std::string& url);

// The tab shows the document at `url` (a committed navigation, or the document's own pushState or hash
// change): records it in the window's `fane_urler` (the new-tab page as "") and in FaneUrlKart, sends
// "fane-oppdatert" {"id", "kanGaFrem", "kanGaTilbake", "url"} to the window's chrome (the engine's
// back/forward state, else FaneNav's) and saves the session. Any thread, with no lock held: the url hook
// calls it on the main thread, ta_med_holdt_adresse (fane.hpp) on its caller's.
void paa_adresse_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                        const shell::WebView& webview, const std::string& url);

// The tab's page process is gone: "fane-oppdatert" {"id", "krasjet": true} to the window's chrome, which
// says so in the tab until the tab shows a document again ({"krasjet": false}, told at its "started").
void paa_side_krasjet(const shell::App& app, const std::string& vindu, std::uint32_t id,
                      struct FaneMinne& minne);

// Whether the tab can go back and forward by the engine's own session history, or none when the shell
// cannot tell. Right from a page's "started" on (during the navigation hook it still describes the page
// being left). Waits for the main thread.
struct MotorNavFlagg {
  bool tilbake = false;
  bool frem = false;
};
std::optional<MotorNavFlagg> motorens_nav_flagg(const shell::WebView& webview);

// What one tab's hooks remember between their calls: the addresses of its navigations that turned into
// downloads (the newest few), whose load ends without a page of their own. Main thread only.
struct FaneMinne {
  static constexpr std::size_t MAKS = 8;
  std::vector<std::string> nedlastinger;
  // Whether a document was made since the latest navigation began: a load that ends without one (no
  // content, stopped, a download) leaves the old page shown, which is no new visit.
  bool dokument_siden_navigasjon = true;
  // The page process died and no document was shown since.
  bool krasjet = false;

  void husk_nedlasting(std::string url);
  // True once for an address remembered, which is then forgotten.
  bool var_nedlasting(std::string_view url);
};

// A download started in tab `id` for `url`. When the tab's latest navigation was that download (the
// navigation hook recorded its address while the page stayed), the tab's address goes back to the page it
// still shows: in `fane_urler`, in FaneUrlKart and in the chrome ("fane-oppdatert" {"id", "url"}, then the
// engine's back/forward state), and the session is saved again. The address is remembered in `minne`, so
// the end of that load records no visit and sends no title. Main thread.
void paa_nedlasting_i_fane(const shell::App& app, const std::string& vindu, std::uint32_t id,
                           const shell::WebView& webview, const std::string& url, FaneMinne& minne);

// The page set its title: "fane-oppdatert" {"id", "tittel"} (at most MAKS_TITTEL_TEGN characters) to the
// window's chrome, at once rather than only at the end of the load. The shell tells a title a few times
// a second at most, however often the page changes it.
void paa_tittel_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                       const std::string& tittel);

// The command `lagre_innstillinger`, and then the new-tab pages hear of the new settings.
std::expected<void, std::string> lagre_innstillinger_for_sidene(Innstillinger nye, shell::App& app);

// `paa_side_lastet`, in this order: at "started", sends the back/forward state of the engine's history;
// on both load events, the shield's step (consent script, then the cosmetic style sheet); on the new-tab
// page, hands the page the search template and language of the settings
// ("window.__tarvoInit && window.__tarvoInit({ mal: "…", sprak: "…" });"), on both load events; at
// "finished", runs FERDIG_SKRIPT in the program's own script world and on its answer hands
// paa_tittel_favicon the engine's title of the page (never the page's scripts' word for it) as it is when
// the script answers, or as it was at "finished" when the tab has left the page by then. Every
// evaluation's failure is ignored. A load that made no document (`minne`: nothing since the navigation,
// or a download) reads no title and records no visit.
void paa_side_lastet(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     shell::WebView& webview, const std::string& url, shell::PageLoadEvent hendelse,
                     std::shared_ptr<FaneMinne> minne = nullptr);

// The title damper (data/tittel_demper.js), run at the creation of every document of a web-page tab, before
// the page's scripts: however often and whichever way a page changes the text of its <title>, at most four
// titles a second reach the engine, the newest last, and the page reads back at once what it wrote. Each
// title the engine takes costs its main thread, which the whole browser shares.
std::string_view tittel_demper_skript();

}  // namespace tarvo
