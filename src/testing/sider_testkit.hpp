// Test helpers for the internal pages, the menu and the shortcuts: bare browser windows on the headless
// shell (a window and its chrome web view, nothing wired), so a test sees only the wiring it makes itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "src/testing/fane_testkit.hpp"

namespace tarvo::test {

// Builds window `vindu` (frameless, inner size `indre` logical) with its chrome web view "{vindu}-chrome",
// which listens on its own web view to the events the chrome page follows.
inline void lag_bart_vindu(FaneMiljo& m, std::string_view vindu, shell::LogicalSize indre = {1280, 820}) {
  const std::string etikett(vindu);
  m.d->run_on_main([&] {
    shell::WindowSpec spec;
    spec.label = etikett;
    spec.inner_size = indre;
    spec.decorations = false;
    auto w = m.app().build_window(std::move(spec));
    ASSERT_TRUE(w.has_value()) << w.error().text;
    auto chrome =
        w->add_child(shell::WebViewSpec{.label = etikett + "-chrome", .page = shell::AppPage{"index.html"}},
                     {0, 0}, {indre.width, 114});
    ASSERT_TRUE(chrome.has_value()) << chrome.error().text;
  });
  for (const char* navn :
       {"fane-lagt-til", "fane-oppdatert", "aktiv-fane-endret", "snarvei", "snarvei-bytt-fane"}) {
    m.d->listen(etikett + "-chrome", navn, true);
  }
}

// How many native requests in `logg` begin with `start`.
inline int antall_som_begynner(const std::vector<std::string>& logg, std::string_view start) {
  int n = 0;
  for (const auto& linje : logg) {
    if (linje.starts_with(start)) ++n;
  }
  return n;
}

}  // namespace tarvo::test
