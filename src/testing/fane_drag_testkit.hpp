// Test harness for dragging tabs: the program set up by its setup hook on the headless desktop with two
// windows, and a drag of a tab driven by the cursor and the left button as the user does it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/fane_drag.hpp"
#include "src/faner/fane_drag_intern.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo::test {

// Polls `ferdig` every 5 ms until it holds or `frist` has passed; its last answer.
inline bool vent_til(const std::function<bool()>& ferdig,
                     std::chrono::milliseconds frist = std::chrono::seconds(10)) {
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < slutt) {
    if (ferdig()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ferdig();
}

// "main" (outer corner at (100, 100), scale 1) holds the new-tab page (tab 1) and a web page (tab 2);
// "main-2" holds its new-tab page (tab 3). The desktop answers the window under a point by x alone:
// "main" left of 1400, "main-2" from 1400 to 2800, nothing (the desktop) beyond.
class FaneFlytting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.oppsett().has_value());
    const auto id = aapne_fane(m.app(), "main", "https://a.test/side");
    ASSERT_TRUE(id.has_value()) << id.error();
    ASSERT_EQ(*id, 2u);
    ASSERT_TRUE(aktiver_fane(m.app(), "main", 2).has_value());
    ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
    main_id = m.app().window("main")->native_id();
    main2_id = m.app().window("main-2")->native_id();
    m.d->set_top_level_at([this](shell::PhysicalPoint p) { return vindu_ved(p); });
    m.d->idle();
  }

  void TearDown() override {
    m.d->set_left_button(false);
    EXPECT_TRUE(vent_til([] { return aktive_drag_sporinger() == 0; })) << "a tracking thread still runs";
    m.d->idle();
  }

  shell::NativeWindowId vindu_ved(shell::PhysicalPoint p) const {
    if (p.x < 1400) return main_id;
    if (p.x < 2800) return main2_id;
    return shell::NativeWindowId::none;
  }

  bool logget(const std::string& linje) {
    const auto logg = m.d->request_log();
    return std::find(logg.begin(), logg.end(), linje) != logg.end();
  }

  // The ghost placed beside the cursor at (x, y) by a request made after the first `fra` of the log.
  bool vent_paa_ghost_ved(std::int32_t x, std::int32_t y, std::size_t fra) {
    const std::string linje = "position drag-ghost " + std::to_string(x + 12) + "," + std::to_string(y + 18);
    return vent_til([&] {
      const auto logg = m.d->request_log();
      return fra < logg.size() &&
             std::find(logg.begin() + static_cast<std::ptrdiff_t>(fra), logg.end(), linje) != logg.end();
    });
  }

  // A drag of tab 2: pressed at (start), pulled to `via` points and released at `slipp`. Gives the
  // command's answer and what the program wrote to the standard error stream.
  std::pair<std::string, std::string> dra(shell::PhysicalPoint start, std::vector<shell::PhysicalPoint> via,
                                          shell::PhysicalPoint slipp, const std::string& pille = "[]",
                                          std::uint32_t fane = 2,
                                          const std::function<void()>& underveis = nullptr) {
    ::testing::internal::CaptureStderr();
    m.d->set_cursor(start);
    m.d->set_left_button(true);
    const std::string svar = m.kall("main-chrome", "start_fane_drag",
                                    R"({"id": )" + std::to_string(fane) +
                                        R"(, "tittel": "a&b c", "favicon": "", "pille": )" + pille + "}");
    if (svar == "ok:null") {
      EXPECT_TRUE(vent_paa_ghost_ved(start.x, start.y, 0)) << "the ghost never came beside the cursor";
      if (underveis) underveis();
      via.push_back(slipp);
      for (const auto& p : via) {
        // The ghost page has taken every glow sent so far.
        m.d->idle();
        while (m.d->answer_eval("drag-ghost", "true")) {
        }
        const std::size_t fra = m.d->request_log().size();
        m.d->set_cursor(p);
        EXPECT_TRUE(vent_paa_ghost_ved(p.x, p.y, fra)) << p.x << "," << p.y;
      }
    }
    m.d->set_left_button(false);
    EXPECT_TRUE(vent_til([] { return aktive_drag_sporinger() == 0; }));
    m.d->idle();
    return {svar, ::testing::internal::GetCapturedStderr()};
  }

  // The glow scripts sent to the ghost page, in order.
  std::vector<std::string> glod() {
    std::vector<std::string> ut;
    for (const auto& linje : m.d->request_log()) {
      if (linje.starts_with("eval-result drag-ghost ")) ut.push_back(linje.substr(23));
    }
    return ut;
  }

  FaneMiljo m;
  shell::NativeWindowId main_id{};
  shell::NativeWindowId main2_id{};
};

}  // namespace tarvo::test
