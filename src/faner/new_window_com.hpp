// Pages' requests for a new window (a link with a target of its own, a script opening a window). Every
// web-page tab gets one handler: a request that names an address is marked handled, so the engine opens no
// popup of its own, and the address opens as a new tab of the same browser window, which becomes its
// active tab. A request whose address is empty or cannot be read is left to the engine's default handling.
// Internal-page tabs and the chrome get no handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// Sends the registration to the main thread for the tab's web view; returns at once. A web view that is
// already gone takes no registration, without a log line. Any thread.
void registrer_nytt_vindu_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu);

}  // namespace tarvo
