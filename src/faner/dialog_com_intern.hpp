// The inside of page dialogs told in the chrome (src/faner/dialog_com.hpp): the event, the notice's payload
// and its rate, for dialog_com.cpp and its test only.
#pragma once

#include "src/faner/dialog_com.hpp"

namespace tarvo {

inline constexpr std::string_view SIDE_MELDING_HENDELSE = "side-melding";
inline constexpr auto DIALOG_MELDING_INTERVALL = std::chrono::milliseconds(250);
// The longest page text a notice carries, in bytes (cut on a character boundary).
inline constexpr std::size_t DIALOG_TEKST_MAKS = 500;

// The payload of "side-melding" for one dialog, or none for one that tells the user nothing ("leave this
// page?"): {"id" (the tab), "kilde" (the asking page's host), "tekst" (cut), "type" ("alert", "confirm",
// "prompt")}, keys in byte order.
std::optional<nlohmann::json> dialog_melding(std::uint32_t fane, const shell::ScriptDialog& dialog);

// Whether a dialog at `naa` is told, given the last one told at `sist` (none yet); moves `sist` on when so.
bool dialog_skal_meldes(std::optional<std::chrono::steady_clock::time_point>& sist,
                        std::chrono::steady_clock::time_point naa);

}  // namespace tarvo
