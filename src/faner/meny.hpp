// The main menu: a small borderless popup window "meny-popup" with menu.html, opened below the chrome's
// menu button. Choosing an item closes it and hands the item's action to the chrome page of the window that
// opened it, as the same "snarvei" event the keyboard shortcuts send; for the four items that open internal
// pages the program opens the page itself, as a tab of that window.
//
// There is one menu popup for the whole program. It closes when an item is chosen, when it loses the
// keyboard focus, and when the menu button is pressed while it is open. The task that builds it is in
// meny_intern.hpp.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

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

}  // namespace tarvo
