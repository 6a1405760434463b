// The cookie-consent script in web-page tabs: registered with the web engine when a tab is created (it then
// runs in every document of the tab, top level and frames, before the page's own scripts) and evaluated
// again by the page-load hook in the top document. The script acts once per document, leaves the program's
// own pages and consent-or-pay frames alone, and answers the consent dialogs it recognises by refusing
// everything but what is strictly necessary.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// `consent_bundle`: the consent script, one text for both uses (assembled at build time from our start-up
// code and rules and the consent engine with its rule set; data/autoconsent/README.md).
std::string_view consent_bundle();

// `registrer_consent_com`: queues the registration of the consent script on the tab's web view. The tab
// opener calls it last of the tab's web-engine wirings, and only when `cookie_avvis` is on (or the settings
// lock is broken). The script is never removed: switching the setting off later only stops the page-load
// evaluation. When the shell refuses (the web view is gone) nothing is reported. Any thread.
void registrer_consent_com(const shell::WebView& webview);

}  // namespace tarvo
