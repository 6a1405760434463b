/*
 * Appends "-chrome" to a window's label and hands the shell one event for that web view. The
 * payload is already JSON text by then. The broadcast first goes the other way: it cuts the suffix
 * off the labels of the web views it finds, gathers the window labels, and then uses the
 * single-window send for each.
 */
#include "src/felles/chrome_hendelser.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "src/felles/json.hpp"

namespace tarvo {

std::string chrome_etikett(std::string_view vindu) {
  std::string etikett(vindu);
  etikett.append("-chrome");
  return etikett;
}

void emit_til_chrome(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                     nlohmann::json payload) {
  // The result is dropped on purpose: nobody waits for the chrome page to hear it.
  (void)app.emit_to(chrome_etikett(vindu), hendelse, kompakt_json(payload));
}

void emit_til_alle_chrome(const shell::App& app, std::string_view opphav, std::string_view hendelse,
                          const nlohmann::json& payload) {
  constexpr std::string_view CHROME = "-chrome";
  std::vector<std::string> vinduer;
  for (const shell::WebView& webview : app.webviews()) {
    const std::string& etikett = webview.label();
    // "main-2-chrome" gives "main-2"; a label that is the bare suffix is skipped, since its window
    // label would be empty.
    if (etikett.size() > CHROME.size() && etikett.ends_with(CHROME))
      vinduer.push_back(etikett.substr(0, etikett.size() - CHROME.size()));
  }
  // The search keeps the originating window from getting the event twice.
  if (!opphav.empty() && std::find(vinduer.begin(), vinduer.end(), opphav) == vinduer.end())
    vinduer.emplace_back(opphav);
  for (const std::string& vindu : vinduer) emit_til_chrome(app, vindu, hendelse, payload);
}

void emit_til_chrome_tekst(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                           std::string_view tekst) {
  (void)app.emit_to(chrome_etikett(vindu), hendelse, json_streng(tekst));
}

}  // namespace tarvo
