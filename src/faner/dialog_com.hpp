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

inline constexpr std::string_view SIDE_MELDING_HENDELSE = "side-melding";
inline constexpr auto DIALOG_MELDING_INTERVALL = std::chrono::milliseconds(250);
// The longest page text a notice carries, in bytes (cut on a character boundary).
inline constexpr std::size_t DIALOG_TEKST_MAKS = 500;

// Sends the registration for tab `fane` of window `vindu` to the main thread; returns at once.
void registrer_dialog_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu,
                          std::uint32_t fane);

// The payload of "side-melding" for one dialog, or none for one that tells the user nothing ("leave this
// page?"): {"id" (the tab), "kilde" (the asking page's host), "tekst" (cut), "type" ("alert", "confirm",
// "prompt")}, keys in byte order.
std::optional<nlohmann::json> dialog_melding(std::uint32_t fane, const shell::ScriptDialog& dialog);

// Whether a dialog at `naa` is told, given the last one told at `sist` (none yet); moves `sist` on when so.
bool dialog_skal_meldes(std::optional<std::chrono::steady_clock::time_point>& sist,
                        std::chrono::steady_clock::time_point naa);

}  // namespace tarvo
