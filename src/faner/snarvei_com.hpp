// Keyboard shortcuts of a browser window, caught inside the web engine before the page sees the key.
//
// Every web view of a browser window (each web-page tab, each internal-page tab and the window's chrome)
// gets one accelerator-key handler. The handler does not act itself: it turns a recognised key combination
// into an action and sends it to the chrome page of the web view's window ("{vindu}-chrome"), which invokes
// the matching command. Keys the table does not name go on to the engine and the page untouched. Popups
// (menu, shield panel, bookmark popups, drag ghost) get no handler. What a key event matches is in
// snarvei_com_intern.hpp.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

inline constexpr std::string_view SNARVEI_HENDELSE = "snarvei";

// `send_snarvei`: emits "snarvei" with `handling` as a JSON string to the web view `maal`; an emit failure
// is dropped.
void send_snarvei(const shell::App& app, std::string_view maal, std::string_view handling);

// `registrer_snarvei_com`: asks the shell to run koble_accelerator_key for `webview` on the main thread and
// returns at once; a refused request is dropped. Any thread.
void registrer_snarvei_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu);

}  // namespace tarvo
