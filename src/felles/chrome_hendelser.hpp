// Events to the chrome page of one window: the tab strip and address bar in the web view "{label}-chrome",
// which listens on its own web view only. Fire-and-forget: whatever the shell reports (a refused event
// name, no such web view, a window already gone) is dropped without a log line. Any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace tarvo {

// The label of a window's chrome web view: "{vindu}-chrome".
std::string chrome_etikett(std::string_view vindu);

// Sends `hendelse` with `payload` written as compact JSON. Window-scoped payloads are objects (nlohmann::json
// writes their keys in byte order, as the chrome page expects), a tab's id under "id".
void emit_til_chrome(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                     nlohmann::json payload);

// Sends `hendelse` with `payload` to every window's chrome page, and to `opphav`'s also when its chrome is
// not (or no longer) among the web views: news that every window shows, such as the groups' pills. An empty
// `opphav` adds no window.
void emit_til_alle_chrome(const shell::App& app, std::string_view opphav, std::string_view hendelse,
                          const nlohmann::json& payload);

// Sends `hendelse` with `tekst` as a bare JSON string ("snarvei" with the chosen action).
void emit_til_chrome_tekst(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                           std::string_view tekst);

}  // namespace tarvo
