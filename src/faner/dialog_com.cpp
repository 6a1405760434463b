#include "src/faner/dialog_com.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "src/faner/dialog_com_intern.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

namespace {

// The host of an origin ("http://127.0.0.1:8080" → "127.0.0.1:8080"); the text itself when it has none.
std::string kilde_av(const std::string& uri) {
  const auto skille = uri.find("://");
  if (skille == std::string::npos) return uri;
  std::string rest = uri.substr(skille + 3);
  const auto slutt = rest.find_first_of("/?#");
  if (slutt != std::string::npos) rest.resize(slutt);
  return rest;
}

}  // namespace

std::optional<nlohmann::json> dialog_melding(std::uint32_t fane, const shell::ScriptDialog& dialog) {
  const char* type = nullptr;
  switch (dialog.kind()) {
    case shell::ScriptDialogKind::alert:
      type = "alert";
      break;
    case shell::ScriptDialogKind::confirm:
      type = "confirm";
      break;
    case shell::ScriptDialogKind::prompt:
      type = "prompt";
      break;
    case shell::ScriptDialogKind::beforeunload:
      return std::nullopt;
  }
  const std::string tekst = dialog.message();
  return nlohmann::json{{"id", fane},
                        {"kilde", kilde_av(uten_brukerinfo(dialog.uri()))},
                        {"tekst", std::string(kutt_ved_tegngrense(tekst, DIALOG_TEKST_MAKS))},
                        {"type", type}};
}

bool dialog_skal_meldes(std::optional<std::chrono::steady_clock::time_point>& sist,
                        std::chrono::steady_clock::time_point naa) {
  if (sist && naa - *sist < DIALOG_MELDING_INTERVALL) return false;
  sist = naa;
  return true;
}

namespace {

// One tab's notices: when the last was told, and the newest one held back by the interval, told at its end
// so that what the user last sees of the page is what it last asked (an alert and then a confirm within the
// interval show the confirm).
struct FaneMeldinger {
  std::mutex laas;
  std::optional<std::chrono::steady_clock::time_point> sist;
  std::optional<nlohmann::json> venter;
  bool planlagt = false;
};

}  // namespace

void registrer_dialog_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu,
                          std::uint32_t fane) {
  (void)webview.with_native([app, vindu = std::string(vindu), fane](shell::NativeWebView& native) {
    auto tilstand = std::make_shared<FaneMeldinger>();
    (void)native.add_script_dialog_opening([app, vindu, fane, tilstand](const shell::ScriptDialog& dialog) {
      auto melding = dialog_melding(fane, dialog);
      if (!melding) return;
      const auto naa = std::chrono::steady_clock::now();
      std::unique_lock vakt(tilstand->laas);
      if (dialog_skal_meldes(tilstand->sist, naa)) {
        tilstand->venter.reset();
        vakt.unlock();
        emit_til_chrome(app, vindu, SIDE_MELDING_HENDELSE, *melding);
        return;
      }
      tilstand->venter = std::move(*melding);
      if (tilstand->planlagt) return;
      tilstand->planlagt = true;
      const auto igjen = std::chrono::ceil<std::chrono::milliseconds>(
          *tilstand->sist + DIALOG_MELDING_INTERVALL - std::chrono::steady_clock::now());
      vakt.unlock();
      // A timer on the main loop tells it at the interval's end: no worker waits for it.
      app.post_main_after(std::max(igjen, std::chrono::milliseconds(0)), [app, vindu, tilstand] {
        std::unique_lock vakt(tilstand->laas);
        tilstand->planlagt = false;
        if (!tilstand->venter) return;
        nlohmann::json melding = std::move(*tilstand->venter);
        tilstand->venter.reset();
        tilstand->sist = std::chrono::steady_clock::now();
        vakt.unlock();
        emit_til_chrome(app, vindu, SIDE_MELDING_HENDELSE, melding);
      });
    });
  });
}

}  // namespace tarvo
