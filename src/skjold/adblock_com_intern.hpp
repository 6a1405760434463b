// The inside of request blocking (src/skjold/adblock_com.hpp): the answer to a blocked request, the
// resource-type table, the host of an address, the wiring and the log line, for adblock_com.cpp and its
// test only.
#pragma once

#include <chrono>

#include "src/skjold/adblock_com.hpp"

namespace tarvo {

// How many blocked hosts a tab keeps per page; the count goes on past it.
inline constexpr std::size_t MAKS_BLOKKERTE_VERTER = 300;
// How often at most a tab's new blocked count goes to the chrome while blocks come quickly.
inline constexpr std::chrono::milliseconds TELLING_INTERVALL{250};
// The answer to a blocked request. (The web engine here cannot make up a response for a request it has
// intercepted: any answer blocks it, and the page sees a failed request.)
inline constexpr int BLOKKERT_STATUS = 403;
inline constexpr std::string_view BLOKKERT_GRUNN = "Blocked by Tarvonett";

// `RESSURS_KONTEKST_TABELL`: the web engine's resource context (WebView2's numbers) to the request-type text
// the filter engine takes.
struct RessursKontekstRad {
  int verdi;
  std::string_view type;
};
inline constexpr std::array<RessursKontekstRad, 15> RESSURS_KONTEKST_TABELL = {{
    {1, "document"},
    {2, "stylesheet"},
    {3, "image"},
    {4, "media"},
    {5, "font"},
    {6, "script"},
    {7, "xhr"},
    {8, "xhr"},  // fetch: the lists know no type of its own
    {9, "other"},
    {10, "other"},
    {11, "websocket"},
    {12, "other"},
    {13, "other"},
    {14, "ping"},
    {15, "csp_report"},
}};

// `url_vert`: the host of a parsed address as an owned text, or none when it has no host.
std::optional<std::string> url_vert(const Url& url);

// `koble_web_resource_requested`: adds the handler on the native surface; a refusal is logged as
// "[adblock-com][{id}] add_WebResourceRequested: {error}". Main thread.
void koble_web_resource_requested(shell::NativeWebView& native, AdblockKontekst kontekst);

// The log line of one block: "[adblock][{id}] [{type padded to 8}] {address cut at 120 bytes}".
std::string blokkert_logglinje(std::uint32_t fane_id, std::string_view type, std::string_view adresse);

}  // namespace tarvo
