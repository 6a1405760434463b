// The main menu: a small borderless popup window "meny-popup" with menu.html, opened below the chrome's
// menu button. Choosing an item closes it and hands the item's action to the chrome page of the window that
// opened it, as the same "snarvei" event the keyboard shortcuts send; for the four items that open internal
// pages the program opens the page itself, as a tab of that window.
//
// There is one menu popup for the whole program. It closes when an item is chosen, when it loses the
// keyboard focus, and when the menu button is pressed while it is open.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

inline constexpr std::string_view MENY_POPUP = "meny-popup";
inline constexpr shell::LogicalSize MENY_STORRELSE{240.0, 420.0};

// Where a popup's top-left corner lands on the screen, in physical pixels: the calling window's inner
// position plus the scale factor times the point the page gave in its own pixels. The page's numbers are
// outside input: a value far off any screen (or not finite) is held to a sane range before it becomes an
// integer. Rounded to the nearest pixel, halves away from zero.
shell::PhysicalPoint popup_skjermpunkt(shell::PhysicalPoint indre_posisjon, double skala, double x_lokal,
                                       double y_lokal);

// Where a popup of `storrelse` (logical pixels) whose corner the chrome asked for at `punkt` goes so that it
// lies wholly inside the work area `flate` (the screen without panels): moved up or left as little as
// needed; one larger than the area keeps its top-left corner on it. Pure.
shell::PhysicalPoint popup_inne_paa_skjermen(shell::PhysicalPoint punkt, const shell::WorkArea& flate,
                                             shell::LogicalSize storrelse);

// The same against the work area of the screen holding `punkt`; `punkt` itself when no screen is known.
// Waits for the main thread: not under a lock.
shell::PhysicalPoint popup_paa_skjermen(const shell::App& app, shell::PhysicalPoint punkt,
                                        shell::LogicalSize storrelse);

// `lukk_ved_fokustap`: a window-event handler for `popup` that closes it when it loses the keyboard focus
// and ignores every other event. For the menu, the shield panel and the bookmark-group popups.
std::function<void(const shell::WindowEvent&)> lukk_ved_fokustap(shell::Window popup);

// How a popup differs from the plain one: a see-through background (window and web view), a shadow, whether
// it takes the focus when it opens, and whether the mouse passes through it.
struct PopupValg {
  bool gjennomsiktig = false;
  bool skygge = false;
  bool fokus = true;
  bool mus_gjennom = false;
};

// The window of a popup: borderless, fixed size, on top, off the taskbar, shown at once, holding one web
// view with the window's own label that shows `side` (a path under the local origin), its top-left
// corner at `punkt` when given. Pure.
shell::WindowSpec popup_spek(std::string_view etikett, std::string_view tittel, shell::LogicalSize storrelse,
                             std::optional<shell::PhysicalPoint> punkt, std::string side,
                             PopupValg valg = {});

// Builds a popup window: borderless, fixed size, no shadow, on top, off the taskbar, focused, holding one
// web view with the window's own label that shows `side` (a path under the local origin). Its top-left
// corner lands at `punkt`; it closes when it loses the focus. A failed build is logged as
// "{logg_tagg} build feilet: {}". Any thread.
void bygg_popup(const shell::App& app, std::string_view etikett, std::string_view tittel,
                shell::LogicalSize storrelse, shell::PhysicalPoint punkt, std::string side,
                std::string_view logg_tagg);

// `aapne_meny_popup_oppgave`: builds the menu popup with its top-left corner at `punkt` and gives it
// lukk_ved_fokustap; a failure is logged "[meny_popup] build feilet: {}". Any thread.
void aapne_meny_popup_oppgave(const shell::App& app, shell::PhysicalPoint punkt);

// Command `aapne_meny_popup`: closes the popup when it is open (and does nothing else); otherwise records
// the calling window as the menu's origin and opens the popup below the point (xLokal, yLokal) of the
// calling chrome page from a task. Errors: the shell's text when the window's position or scale cannot be
// read.
std::expected<void, std::string> aapne_meny_popup(double x_lokal, double y_lokal, shell::Window vindu,
                                                  shell::App& app);

// Command `meny_handlingvalgt`: closes the popup, sends "snarvei" with `action` to the chrome of the window
// that opened the menu ("main" when none did), and for "downloads", "historikk", "bokmerker" and
// "innstillinger" opens that page as a tab there. Errors: FORGIFTET_LAAS (nothing sent or opened).
std::expected<void, std::string> meny_handlingvalgt(std::string action, shell::App& app);

// The tasks behind the four page items: open the page in `vindu` and show it; an opener error is logged
// "[meny] {downloads|historikk|bokmerker|innstillinger} feil: {}".
void meny_downloads_oppgave(const shell::App& app, const std::string& vindu);
void meny_historikk_oppgave(const shell::App& app, const std::string& vindu);
void meny_bokmerker_oppgave(const shell::App& app, const std::string& vindu);
void meny_innstillinger_oppgave(const shell::App& app, const std::string& vindu);

}  // namespace tarvo
