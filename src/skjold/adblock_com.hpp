// The shield's per-request blocking in web-page tabs: one resource-request handler per tab web view that
// asks the filter engine about every request the tab's documents make, blocks what a rule matches, counts
// it for the tab, keeps the blocked hosts (at most 300) and tells the chrome page of the tab's window.
//
// Also `utled_domene`, the site of an address (its registrable domain), which the shield commands and the
// page-load hook use to decide whether the shield is off for a page.
//
// Threads: the handler and its registration run on the main thread (the web engine raises the requests
// there). The per-tab maps are shared with the navigation hook and the shield commands; every access takes
// the map's own lock for one operation only, never while the web engine is called, an event is sent or a
// line is logged.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adblock/engine.hpp"
#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

// The filter engine's request-type text for the web engine's resource context (WebView2's numbers);
// "other" for 0, 16 and every value the table lacks.
std::string_view ressurs_type_tekst(int verdi);
std::string_view ressurs_type_tekst(shell::ResourceContext kontekst);

// `utled_domene`: the registrable domain of an address (public suffix plus one label), or none when the
// address does not parse or has no host. A host the public-suffix lookup does not take as a domain name (an
// address literal, a name without a dot) and a host that is itself a public suffix give the host unchanged.
std::optional<std::string> utled_domene(std::string_view adresse);

// `er_shield_av`: whether `domene` is listed in `shield_av` (whole texts, case-sensitive). Takes the
// settings lock for the comparison only.
enum class ShieldAvSvar { listet, ikke_listet, laas_forgiftet };
ShieldAvSvar er_shield_av(std::string_view domene, Laas<Innstillinger>& innstillinger);

// The context each tab's handler keeps, filled once at registration.
struct AdblockKontekst {
  shell::App app;
  std::string maal;  // "{window label}-chrome": the chrome of the window the tab was created in
  std::shared_ptr<FaneUrlKart> fane_urler;
  std::shared_ptr<const adblock::Engine> motor;
  std::shared_ptr<BlokkertTellingKart> telling;
  std::shared_ptr<BlokkertListeKart> liste;
  std::uint32_t fane_id = 0;
  // The settings record (never replaced during the run); null when the application has none, which counts
  // as the shield on everywhere.
  std::shared_ptr<Laas<Innstillinger>> innstillinger{};

  // The site of the page last seen, so that the many requests of one page derive it once. Only the
  // handler touches it, on the main thread.
  struct SideMinne {
    std::string side;
    std::optional<std::string> domene;
  };
  mutable SideMinne side_minne{};

  // The count's way to the chrome (`meld_telling` in adblock_com.cpp): when it may go next and whether a
  // send waits for that moment. Main thread only.
  struct TellingUt {
    std::optional<std::chrono::steady_clock::time_point> aapen_til;
    bool venter = false;
  };
  std::shared_ptr<TellingUt> telling_ut = std::make_shared<TellingUt>();
};

// `registrer_adblock_com`: installs the tab's handler, first of the tab's web-engine wirings. The wiring
// itself (`koble_web_resource_requested`) is queued to the main thread through `with_native`; when the
// shell refuses (the web view is gone) the tab simply has no shield and nothing is reported. Any thread.
void registrer_adblock_com(const shell::WebView& webview, std::uint32_t fane_id,
                           std::shared_ptr<FaneUrlKart> fane_urler,
                           std::shared_ptr<const adblock::Engine> motor,
                           std::shared_ptr<BlokkertTellingKart> telling,
                           std::shared_ptr<BlokkertListeKart> liste, const shell::App& app,
                           std::string_view vindu);
// The same with the maps and the engine taken from the managed state: what the tab opener calls. Without
// an engine in the managed state (the tab code's own test harness) nothing is wired.
void registrer_adblock_com(const shell::App& app, const shell::WebView& webview, std::uint32_t fane_id,
                           std::string_view vindu);

// `paa_ressurs_forespurt`: the handler's body for one request. Passes page and frame documents, everything
// on a site with the shield off, every address the engine cannot parse and every request no rule blocks;
// answers the rest with BLOKKERT_STATUS, counts it, records its host, sends "fane-oppdatert"
// {"blokkertAntall", "id"} to the chrome and logs "[adblock][{id}] [{type:8}] {address ≤120 bytes}".
// Returns the web engine's error when the request's address cannot be read or the answer cannot be set
// (then nothing is counted, sent or logged). Main thread.
shell::Result<void> paa_ressurs_forespurt(const AdblockKontekst& kontekst,
                                          shell::WebResourceRequest& foresporsel);

}  // namespace tarvo
