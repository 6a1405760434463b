// Keyboard shortcuts of a browser window, caught inside the web engine before the page sees the key.
//
// Every web view of a browser window (each web-page tab, each internal-page tab and the window's chrome)
// gets one accelerator-key handler. The handler does not act itself: it turns a recognised key combination
// into an action and sends it to the chrome page of the web view's window ("{vindu}-chrome"), which invokes
// the matching command. Keys the table does not name go on to the engine and the page untouched. Popups
// (menu, shield panel, bookmark popups, drag ghost) get no handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// Windows virtual-key codes the table is written in.
inline constexpr std::uint32_t VK_VENSTRE = 0x25;
inline constexpr std::uint32_t VK_HOYRE = 0x27;
inline constexpr std::uint32_t VK_1 = 0x31;
inline constexpr std::uint32_t VK_9 = 0x39;
inline constexpr std::uint32_t VK_F5 = 0x74;

inline constexpr std::string_view SNARVEI_HENDELSE = "snarvei";
inline constexpr std::string_view BYTT_FANE_HENDELSE = "snarvei-bytt-fane";

// The exact set of modifiers that must be down; every modifier not set must be up.
struct Modifikatorer {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const Modifikatorer&) const = default;
};

// One row of the shortcut table: a modifier set and a range of keys (one key for most rows). A row with an
// action sends "snarvei" with it; a row without one sends "snarvei-bytt-fane" with the key's offset from
// the range's first key (Ctrl+1 gives 0, Ctrl+9 gives 8).
struct SnarveiRad {
  Modifikatorer modifikatorer;
  std::uint32_t fra = 0;
  std::uint32_t til = 0;
  std::string_view handling;
};

// What a recognised key combination sends to the chrome page.
struct Snarvei {
  std::string_view hendelse;   // SNARVEI_HENDELSE or BYTT_FANE_HENDELSE
  std::string_view handling;   // the action text for "snarvei"; empty for "snarvei-bytt-fane"
  std::uint32_t posisjon = 0;  // the tab position (0 to 8) for "snarvei-bytt-fane"
  bool operator==(const Snarvei&) const = default;
};

// The table's answer for one key event: only key-down and system-key-down events match, and only with the
// exact modifier set of a row. So Ctrl+Alt (AltGr on Windows) never matches, nor does a key release.
std::optional<Snarvei> finn_snarvei(shell::KeyEventKind art, std::uint32_t tast, Modifikatorer mod);

// `send_snarvei`: emits "snarvei" with `handling` as a JSON string to the web view `maal`; an emit failure
// is dropped.
void send_snarvei(const shell::App& app, std::string_view maal, std::string_view handling);

// `paa_snarvei`: the handler for one key event of a web view whose window's chrome is `maal`. A failing read
// of the event's kind or key is handed back to the engine; a match marks the key handled (neither engine
// nor page gets it), sends its event to `maal`, and for Ctrl+L gives `maal` the keyboard focus. Main thread.
shell::Result<void> paa_snarvei(const shell::App& app, const std::string& maal, shell::AcceleratorKey& tast);

// `koble_accelerator_key`: registers paa_snarvei for the window `vindu` on the native web view. A failing
// registration is dropped; the web view then has no shortcuts. Main thread.
void koble_accelerator_key(shell::NativeWebView& webview, const shell::App& app, std::string_view vindu);

// `registrer_snarvei_com`: asks the shell to run koble_accelerator_key for `webview` on the main thread and
// returns at once; a refused request is dropped. Any thread.
void registrer_snarvei_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu);

}  // namespace tarvo
