// The inside of the main menu (src/faner/meny.hpp): the task that builds the popup, for meny.cpp and its
// test only.
#pragma once

#include "shell/shell.hpp"
#include "src/faner/meny.hpp"

namespace tarvo {

// `aapne_meny_popup_oppgave`: builds the menu popup with its top-left corner at `punkt` and gives it
// lukk_ved_fokustap; a failure is logged "[meny_popup] build feilet: {}". Any thread.
void aapne_meny_popup_oppgave(const shell::App& app, shell::PhysicalPoint punkt);

}  // namespace tarvo
