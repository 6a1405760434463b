#include "src/skjold/consent_com.hpp"

#include "embedded_data.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

std::string_view consent_bundle() { return data::consent_bundle; }

namespace {

// `paa_consent_skript_lagt_til`: the completion of the registration; logs "[consent-com] add script
// feilet: {error}" on failure and drops the script's id on success.
void paa_consent_skript_lagt_til(const shell::Result<std::string>& resultat) {
  if (!resultat) logg_linje("[consent-com] add script feilet: " + resultat.error().text);
}

// `koble_consent_skript`: adds the script on the native surface; "[consent-com]
// AddScriptToExecuteOnDocumentCreated: {error}" when that fails at once. Main thread.
void koble_consent_skript(shell::NativeWebView& native) {
  auto lagt_til = native.add_script_to_execute_on_document_created(
      std::string(consent_bundle()),
      [](shell::Result<std::string> resultat) { paa_consent_skript_lagt_til(resultat); });
  if (!lagt_til) logg_linje("[consent-com] AddScriptToExecuteOnDocumentCreated: " + lagt_til.error().text);
}

}  // namespace

void registrer_consent_com(const shell::WebView& webview) {
  (void)webview.with_native([](shell::NativeWebView& native) { koble_consent_skript(native); });
}

}  // namespace tarvo
