// The inside of the keyboard shortcuts (src/faner/snarvei_com.hpp): the modifier set, a shortcut's answer
// and the table's lookup, for snarvei_com.cpp and its test only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/shell.hpp"
#include "src/faner/snarvei_com.hpp"

namespace tarvo {

// The exact set of modifiers that must be down; every modifier not set must be up.
struct Modifikatorer {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const Modifikatorer&) const = default;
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

}  // namespace tarvo
