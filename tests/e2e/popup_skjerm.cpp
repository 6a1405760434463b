// The popups a click opens are drawn on the screen. The menu button and the shield button are clicked with
// the X pointer (xdotool), as a person clicks them; the popup window must then show its page on the
// screen itself: the root window's pixels in the popup's area, read back from the X server, are the page's
// and not black. Its own window's contents alone would not do: those can be drawn while the screen shows
// nothing of them.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/faner/meny.hpp"
#include "src/skjold/skjold.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 15s;
constexpr auto kProsessFrist = 90s;
const std::string kChrome = "main-chrome";

constexpr tarvo::e2e::Frister kVent{.svar = kFrist, .totalt = kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};

void xdotool(const std::string& argumenter) {
  const std::string linje = "timeout 10 " + std::string(TARVO_XDOTOOL) + " " + argumenter;
  const int status = std::system(linje.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << linje;
}

struct Flate {
  int x = 0, y = 0, bredde = 0, hoyde = 0;
};

// How much of `flate` of the screen (the root window, as a person sees it) is black, 0 to 1; none when the
// X server gives no picture.
std::optional<double> svart_andel(const Flate& flate) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return std::nullopt;
  }
  xcb_screen_t* skjerm = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* bilde = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, skjerm->root, static_cast<int16_t>(flate.x),
                    static_cast<int16_t>(flate.y), static_cast<uint16_t>(flate.bredde),
                    static_cast<uint16_t>(flate.hoyde), ~0u),
      nullptr);
  std::optional<double> ut;
  if (bilde && bilde->depth == 24) {
    const auto* p = xcb_get_image_data(bilde);
    const int lengde = xcb_get_image_data_length(bilde);
    long svarte = 0, alle = 0;
    for (int i = 0; i + 3 < lengde; i += 4, ++alle) {
      if (p[i] < 12 && p[i + 1] < 12 && p[i + 2] < 12) ++svarte;
    }
    if (alle > 0) ut = static_cast<double>(svarte) / static_cast<double>(alle);
  }
  std::free(bilde);
  xcb_disconnect(c);
  return ut;
}

// The middle of a chrome element on the screen (the chrome page sits at the window's top-left corner).
std::optional<std::pair<int, int>> chrome_element(const shell::App& app, const std::string& id) {
  const auto v = eval(app, kChrome,
                      "(() => { const r = document.getElementById(" + js_tekst(id) +
                          ").getBoundingClientRect(); return JSON.stringify([r.left + r.width / 2, "
                          "r.top + r.height / 2]); })()");
  const auto vindu = app.window("main");
  if (!v || !vindu) return std::nullopt;
  const json tekst = json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return std::nullopt;
  const json xy = json::parse(tekst.get<std::string>(), nullptr, false);
  const auto inne = vindu->inner_position();
  const auto skala = vindu->scale_factor();
  if (!xy.is_array() || xy.size() != 2 || !inne || !skala) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(inne->x + std::lround(xy[0].get<double>() * *skala)),
                             static_cast<int>(inne->y + std::lround(xy[1].get<double>() * *skala))};
}

// The popup's area on the screen, a few pixels inside its edges.
std::optional<Flate> popup_flate(const shell::App& app, const std::string& etikett) {
  const auto popup = app.window(etikett);
  if (!popup) return std::nullopt;
  const auto plass = popup->inner_position();
  const auto storrelse = popup->inner_size();
  if (!plass || !storrelse || storrelse->width < 20 || storrelse->height < 20) return std::nullopt;
  return Flate{static_cast<int>(plass->x) + 4, static_cast<int>(plass->y) + 4,
               static_cast<int>(storrelse->width) - 8, static_cast<int>(storrelse->height) - 8};
}

// Clicks the chrome's button `knapp` with the pointer and expects the popup `etikett` to show its page on
// the screen, also after the pointer has moved over it.
void klikk_og_se(const shell::App& app, const std::string& knapp, const std::string& etikett) {
  // The reading itself tells black: the bare screen below the browser window is black.
  const auto vindu = app.window("main");
  ASSERT_TRUE(vindu.has_value());
  const auto plass = vindu->outer_position();
  const auto storrelse = vindu->inner_size();
  ASSERT_TRUE(plass && storrelse);
  const Flate under{static_cast<int>(plass->x), static_cast<int>(plass->y + storrelse->height) + 60, 200, 40};
  const auto bar = svart_andel(under);
  ASSERT_TRUE(bar.has_value()) << "no picture of the screen from the X server";
  EXPECT_GT(*bar, 0.9) << "the bare screen below the window";
  const auto punkt = chrome_element(app, knapp);
  ASSERT_TRUE(punkt.has_value()) << knapp;
  xdotool("mousemove " + std::to_string(punkt->first) + " " + std::to_string(punkt->second) +
          " sleep 0.3 click 1");
  ASSERT_TRUE(tarvo::e2e::vent_til([&] { return app.window(etikett).has_value(); }, kFrist))
      << "no popup " << etikett << " after the click";
  EXPECT_EQ(tarvo::e2e::vent_paa(app, etikett, "document.readyState", "\"complete\"", kVent), "\"complete\"");
  const auto flate = popup_flate(app, etikett);
  ASSERT_TRUE(flate.has_value()) << etikett;
  // Drawn within the wait: at most a tenth of the area black (the pages are dark blue, never black).
  std::optional<double> svart;
  const bool tegnet = tarvo::e2e::vent_til(
      [&] {
        svart = svart_andel(*flate);
        return svart && *svart < 0.1;
      },
      kFrist);
  EXPECT_TRUE(tegnet) << etikett << ": " << (svart ? std::to_string(*svart * 100) : "no")
                      << "% black on screen";
  // The pointer over the popup changes nothing of that.
  xdotool("mousemove " + std::to_string(flate->x + flate->bredde / 2) + " " +
          std::to_string(flate->y + flate->hoyde / 2) + " sleep 0.5");
  svart = svart_andel(*flate);
  EXPECT_TRUE(svart && *svart < 0.1) << etikett << " with the pointer over it: "
                                     << (svart ? std::to_string(*svart * 100) : "no") << "% black on screen";
}

void tilfelle(const std::function<void(const shell::App&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::kjor_nettleseren("tarvo-popup", [&](const shell::App& app) {
      const std::string side = "tarvo://tarvo.localhost/index.html";
      if (tarvo::e2e::vent_paa(app, kChrome, "location.href", js_tekst(side), kVent) != js_tekst(side) ||
          tarvo::e2e::vent_paa(app, kChrome, "document.readyState", "\"complete\"", kVent) !=
              "\"complete\"") {
        ADD_FAILURE() << "the chrome page did not load";
        return;
      }
      kropp(app);
    });
  });
}

TEST(PopupSkjerm, MenyenTegnesEtterKlikk) {
  tilfelle([](const shell::App& app) { klikk_og_se(app, "meny-knapp", std::string(tarvo::MENY_POPUP)); });
}

TEST(PopupSkjerm, SkjoldpaneletTegnesEtterKlikk) {
  tilfelle([](const shell::App& app) { klikk_og_se(app, "skjold", std::string(tarvo::SKJOLD_POPUP)); });
}

}  // namespace
