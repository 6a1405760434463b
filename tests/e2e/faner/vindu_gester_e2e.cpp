// The window gestures of the title bar's drag region in the real web engine. A press on the chrome page's
// title bar moves the window and a double press maximises or restores it; a page from the web must be able
// to do neither, whether it marks its own elements as drag region and fakes the presses in script or the
// user really presses and drags inside it. The pointer goes through the X server (xdotool), as a user's.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "tests/e2e/fixture/vindusbehandler.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 10s;         // one wait for the program or a page
constexpr auto kProsessFrist = 60s;  // the whole child
constexpr auto kStille = 800ms;      // how long nothing must happen after a gesture that must do nothing

const std::string kVindu = "main";
const std::string kChrome = "main-chrome";
const std::string kFane = "fane-1";
const std::string kChromeSide = "tarvo://tarvo.localhost/index.html";

// A page from the web that makes its whole body a drag region, as the chrome page marks its title bar.
const std::string kSide = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Greb</title></head>
<body style="margin:0">
<div id="greb" data-drag-region style="position:fixed; inset:0; background:#8ac">
Denne siden prøver å gjøre seg selv til et håndtak som flytter vinduet, og å maksimere det med et
dobbeltklikk som den lager selv.</div>
</body></html>
)";

constexpr tarvo::e2e::Frister kVent{.svar = kFrist, .totalt = kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{kVent};
constexpr tarvo::e2e::VentTil vent_til{kFrist};

const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 10};

struct Punkt {
  int x = 0;
  int y = 0;
  bool operator==(const Punkt&) const = default;
};

// What a gesture can change: the window's place on the screen and whether it is maximised.
struct Vindustilstand {
  Punkt plass;
  bool maksimert = false;
  bool operator==(const Vindustilstand&) const = default;
};

void PrintTo(const Vindustilstand& t, std::ostream* os) {
  *os << "at (" << t.plass.x << ", " << t.plass.y << ")" << (t.maksimert ? ", maximised" : "");
}

std::optional<Vindustilstand> tilstand(const shell::App& app) {
  const auto vindu = app.window(kVindu);
  if (!vindu) return std::nullopt;
  const auto plass = vindu->outer_position();
  const auto maksimert = vindu->is_maximized();
  if (!plass || !maksimert) return std::nullopt;
  return Vindustilstand{{static_cast<int>(plass->x), static_cast<int>(plass->y)}, *maksimert};
}

// A point of the window's client area on the screen, `x`, `y` logical pixels from its top-left corner.
std::optional<Punkt> paa_skjermen(const shell::App& app, double x, double y) {
  const auto vindu = app.window(kVindu);
  if (!vindu) return std::nullopt;
  const auto inne = vindu->inner_position();
  const auto skala = vindu->scale_factor();
  if (!inne || !skala) return std::nullopt;
  return Punkt{static_cast<int>(inne->x + std::lround(x * *skala)),
               static_cast<int>(inne->y + std::lround(y * *skala))};
}

// The middle of an element of the chrome page (which sits at the window's top-left corner) on the screen.
std::optional<Punkt> chrome_element(const shell::App& app, const std::string& id) {
  const auto v = eval(app, kChrome,
                      "(() => { const r = document.getElementById(" + js_tekst(id) +
                          ").getBoundingClientRect(); return JSON.stringify([r.left + r.width / 2, "
                          "r.top + r.height / 2]); })()");
  if (!v) return std::nullopt;
  const json tekst = json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return std::nullopt;
  const json xy = json::parse(tekst.get<std::string>(), nullptr, false);
  if (!xy.is_array() || xy.size() != 2) return std::nullopt;
  return paa_skjermen(app, xy[0].get<double>(), xy[1].get<double>());
}

// A press at `fra`, the pointer dragged by (dx, dy) in steps with the button down, then released.
void dra(Punkt fra, int dx, int dy) {
  std::string steg =
      "mousemove " + std::to_string(fra.x) + " " + std::to_string(fra.y) + " sleep 0.2 mousedown 1 sleep 0.3";
  for (int i = 1; i <= 4; ++i) {
    steg += " mousemove " + std::to_string(fra.x + dx * i / 4) + " " + std::to_string(fra.y + dy * i / 4) +
            " sleep 0.15";
  }
  xdotool(steg + " sleep 0.3 mouseup 1");
}

void dobbeltklikk(Punkt p) {
  xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) +
          " sleep 0.2 click --repeat 2 --delay 80 1");
}

// The browser as `run` starts it, in a fresh application folder, with the page of `server` in its tab.
void tilfelle(const std::function<void(const shell::App&, const tarvo::e2e::LoopbackServer&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server(
        [](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/greb.html", kSide); });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-gester", [&](const shell::App& app) {
      if (!vent_til([&] { return eval(app, kChrome, "location.href") == js_tekst(kChromeSide); })) {
        ADD_FAILURE() << "the chrome page did not load";
        return;
      }
      EXPECT_EQ(vent_paa(app, kChrome, "document.readyState", "\"complete\""), "\"complete\"");
      const std::string url = server.url("/greb.html");
      const json svar = tarvo::e2e::kall(
          app, kChrome, "window.tarvoShell.invoke('naviger', " + json{{"input", url}}.dump() + ")", kVent);
      EXPECT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
      if (vent_paa(app, kFane, "location.href", js_tekst(url)) != js_tekst(url)) {
        ADD_FAILURE() << "the tab did not load " << url;
        return;
      }
      EXPECT_EQ(vent_paa(app, kFane,
                         "performance.getEntriesByType('paint').some((e) => e.name === "
                         "'first-contentful-paint')",
                         "true"),
                "true");
      kropp(app, server);
    });
  });
}

TEST(Gester, FjernSideRorerIkkeVinduet) {
  tilfelle([](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    const auto foer = tilstand(app);
    ASSERT_TRUE(foer.has_value());
    ASSERT_FALSE(foer->maksimert);
    // A web page gets no page API (only the browser's own pages do), and fakes the presses the drag region
    // listens for.
    EXPECT_EQ(eval(app, kFane, "typeof window.tarvoShell"), "\"undefined\"");
    EXPECT_EQ(eval(app, kFane,
                   "(() => { const g = document.getElementById('greb'); for (const detail of [1, 2]) {"
                   " g.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true, button: 0,"
                   " detail: detail})); g.dispatchEvent(new MouseEvent('mouseup', {bubbles: true, button: 0,"
                   " detail: detail})); } g.dispatchEvent(new MouseEvent('dblclick', {bubbles: true,"
                   " button: 0, detail: 2})); return true; })()"),
              "true");
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(tilstand(app), foer) << "after the page's own presses";

    // The user presses and drags, and double-clicks, inside the page's "drag region".
    const auto midt = paa_skjermen(app, 640.0, 450.0);
    ASSERT_TRUE(midt.has_value());
    dra(*midt, 150, 90);
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(tilstand(app), foer) << "after a press and drag in the page";
    dobbeltklikk(*midt);
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(tilstand(app), foer) << "after a double click in the page";
  });
}

TEST(Gester, TittellinjenFlytterOgMaksimerer) {
  tilfelle([](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    const auto foer = tilstand(app);
    ASSERT_TRUE(foer.has_value());
    ASSERT_FALSE(foer->maksimert);
    const auto tittel = chrome_element(app, "titlebar-fyll");
    ASSERT_TRUE(tittel.has_value());
    dra(*tittel, 150, 90);
    const Vindustilstand flyttet{{foer->plass.x + 150, foer->plass.y + 90}, false};
    EXPECT_TRUE(vent_til([&] { return tilstand(app) == flyttet; }))
        << ::testing::PrintToString(tilstand(app));

    const auto ny_tittel = chrome_element(app, "titlebar-fyll");
    ASSERT_TRUE(ny_tittel.has_value());
    dobbeltklikk(*ny_tittel);
    EXPECT_TRUE(vent_til([&] { return tilstand(app) && tilstand(app)->maksimert; }))
        << ::testing::PrintToString(tilstand(app));
    // Past the double-click time, so the next two presses count as a new double click, not a third press.
    std::this_thread::sleep_for(kStille);
    const auto maks_tittel = chrome_element(app, "titlebar-fyll");
    ASSERT_TRUE(maks_tittel.has_value());
    dobbeltklikk(*maks_tittel);
    EXPECT_TRUE(vent_til([&] { return tilstand(app) && !tilstand(app)->maksimert; }))
        << ::testing::PrintToString(tilstand(app));
  });
}

using tarvo::e2e::Vindusbehandler;

// Under a window manager a double click on the title bar maximises and restores, at a quick and at a slow
// pace, and a press and drag still moves the window.
TEST(Gester, TittellinjenUnderVindusbehandler) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [] {
    Vindusbehandler wm;
    ASSERT_TRUE(vent_til([&] { return wm.klar(); })) << "openbox did not start";
    tarvo::e2e::kjor_nettleseren("tarvo-gester-wm", [&](const shell::App& app) {
      ASSERT_TRUE(vent_til([&] { return eval(app, kChrome, "location.href") == js_tekst(kChromeSide); }));
      ASSERT_EQ(vent_paa(app, kChrome, "!!document.getElementById('titlebar-fyll') && document.readyState",
                         "\"complete\""),
                "\"complete\"");
      ASSERT_TRUE(vent_til([&] { return tilstand(app).has_value(); }));
      ASSERT_FALSE(tilstand(app)->maksimert);
      for (const int pause_ms : {40, 100, 250}) {
        SCOPED_TRACE(std::to_string(pause_ms) + " ms between the clicks");
        for (const bool maksimert : {true, false}) {
          const auto tittel = chrome_element(app, "titlebar-fyll");
          ASSERT_TRUE(tittel.has_value());
          xdotool("mousemove " + std::to_string(tittel->x) + " " + std::to_string(tittel->y) +
                  " sleep 0.2 click --repeat 2 --delay " + std::to_string(pause_ms) + " 1");
          EXPECT_TRUE(vent_til([&] { return tilstand(app) && tilstand(app)->maksimert == maksimert; }))
              << (maksimert ? "not maximised: " : "not restored: ")
              << ::testing::PrintToString(tilstand(app));
          // Past the double-click time, so the next two clicks are a double click of their own.
          std::this_thread::sleep_for(kStille);
        }
      }
      // Presses held as a hand holds them: the first starts the manager's move, which the release ends.
      for (const bool maksimert : {true, false}) {
        SCOPED_TRACE("held presses");
        const auto tittel = chrome_element(app, "titlebar-fyll");
        ASSERT_TRUE(tittel.has_value());
        xdotool("mousemove " + std::to_string(tittel->x) + " " + std::to_string(tittel->y) +
                " sleep 0.2 mousedown 1 sleep 0.12 mouseup 1 sleep 0.1 mousedown 1 sleep 0.12 mouseup 1");
        EXPECT_TRUE(vent_til([&] { return tilstand(app) && tilstand(app)->maksimert == maksimert; }))
            << (maksimert ? "not maximised: " : "not restored: ") << ::testing::PrintToString(tilstand(app));
        std::this_thread::sleep_for(kStille);
      }
      const auto foer = tilstand(app);
      ASSERT_TRUE(foer.has_value());
      const auto tittel = chrome_element(app, "titlebar-fyll");
      ASSERT_TRUE(tittel.has_value());
      dra(*tittel, 150, 90);
      EXPECT_TRUE(vent_til([&] {
        const auto t = tilstand(app);
        return t && !t->maksimert && t->plass != foer->plass;
      })) << "the press and drag did not move the window: "
          << ::testing::PrintToString(tilstand(app));
    });
  });
}

}  // namespace
