// Browser windows: a frameless native window whose top strip is the chrome web view "{label}-chrome" with
// index.html (tab strip, address bar, its own window buttons) and whose tabs are child web views below it.
//
// Labels: "main" for the first window, "main-{n}" for the others, numbered from AppState::vindu_teller so
// that no label is used twice in a run. A window's registry entry lives from its build to its destruction.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/felles/skjermflate.hpp"

namespace tarvo {

// The inner size of a new browser window (logical pixels) and its title.
inline constexpr shell::LogicalSize VINDU_STORRELSE{1280.0, 820.0};
inline constexpr std::string_view VINDU_TITTEL = "🔷 Tarvonett 📖";

// The label the window counter value `v` gives: "main" for 0, else "main-{v+1}".
std::string vindu_etikett_for_teller(std::uint32_t v);

// Builds the window `etikett` (shown at once, before its web views exist), moves it to `posisjon` (rounded,
// halves away from zero) when given, enters it in the registry, creates its chrome web view and registers
// its window-event handler. Stops at the first failure with its text: the shell's, or FORGIFTET_LAAS. Any
// thread.
std::expected<void, std::string> lag_vindu(const shell::App& app, std::string_view etikett,
                                           std::optional<SkjermPunkt> posisjon);

// lag_vindu, then a tab for `url` ("tarvo:nyfane" when none), then shows it. The first failure's text. An
// address no tab may open is refused before the window is built; when the tab cannot be opened in the new
// window, the window is closed again.
std::expected<void, std::string> aapne_vindu_med_fane(const shell::App& app, std::string_view etikett,
                                                      std::optional<std::string> url,
                                                      std::optional<SkjermPunkt> posisjon);

// The next label from the window counter, then aapne_vindu_med_fane.
std::expected<void, std::string> aapne_nytt_vindu(const shell::App& app, std::optional<std::string> url,
                                                  std::optional<SkjermPunkt> posisjon);

// The window-event handler: a resize lays the window out again, destruction removes its registry entry.
void paa_vindu_hendelse(const shell::App& app, const std::string& etikett,
                        const shell::WindowEvent& hendelse);

// The window's native handle as the desktop knows it (what a window-under-the-cursor query answers), or none
// when the shell has none for it. No wait; any thread.
std::optional<shell::NativeWindowId> vindu_hwnd(const shell::Window& vindu);

// A window's outer top-left corner on the screen (physical pixels) and its scale factor.
struct VinduPosisjon {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double skala = 1.0;
  bool operator==(const VinduPosisjon&) const = default;
};
// Both read from the shell, or none when either query fails (a window that is gone). Waits for the main
// thread: never under a lock.
std::optional<VinduPosisjon> vindu_posisjon_og_skala(const shell::Window& vindu);

// ---- Page commands, for the window of the calling web view ----
std::expected<void, std::string> vindu_lukk(shell::Window vindu, shell::App& app);
std::expected<void, std::string> vindu_minimer(shell::Window vindu);
std::expected<void, std::string> vindu_maks_toggle(shell::Window vindu);
// Opens a new window with a new-tab page from a task; a failure is only logged ("[nytt_vindu] feil: {}").
void nytt_vindu(shell::App& app);

}  // namespace tarvo
