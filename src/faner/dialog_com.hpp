// A page's script dialogs (alert, confirm, prompt) in a web-page tab. The engine would show them modal over
// the whole program, so the shell answers them at once (an alert returns, confirm gives false, prompt gives
// null, "leave this page?" leaves) and nothing waits. What the page said goes to the chrome page of the tab's
// window as the event "side-melding", which shows it as a notice for that tab until the user dismisses it.
// A page that keeps asking is told to the chrome at most once per DIALOG_MELDING_INTERVALL; the newest
// dialog held back by the interval is told at its end, from a timer on the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// Sends the registration for tab `fane` of window `vindu` to the main thread; returns at once.
void registrer_dialog_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu,
                          std::uint32_t fane);

}  // namespace tarvo
