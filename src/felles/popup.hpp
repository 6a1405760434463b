// Popups: small borderless windows on top of the others (the main menu, the shield panel, the bookmark
// popups, the tab-drag ghost), each showing one page of the program. Where a popup lands on the screen,
// the window spec it is built from, and the handler that closes it when it loses the keyboard focus.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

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

// The height (logical pixels) for a popup that grows downwards from its top-left corner at `punkt` to fit
// its content of height `onsket`: `onsket` cut to what of the work area `flate` lies below `punkt`, so the
// popup stays under what it opened from and scrolls inside; never less than `minst`, which is then placed
// by `popup_inne_paa_skjermen`. Pure.
double popup_hoyde_paa_skjermen(shell::PhysicalPoint punkt, const shell::WorkArea& flate, double onsket,
                                double minst);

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

}  // namespace tarvo
