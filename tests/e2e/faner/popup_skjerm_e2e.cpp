// The popups a click opens are drawn on the screen, with the browser started as a user starts it: its own
// executable, in a fresh home, on an X server with no window manager. The menu button and the shield
// button are clicked with the X pointer (xdotool); the popup window must then show its page on the screen:
// the root window's pixels in the popup's area, read back from the X server in one picture of the whole
// screen (what a screenshot tool takes), are the page's and not black. (`xwd -root` is no such picture: it
// reads the screen window by window, and there a popup lying wholly over the browser window comes out
// black although the screen, Xvfb's own frame buffer and every screenshot tool show it drawn.)
//
// Nothing here reaches into the program: its windows are found by their titles on the X server, the
// buttons by the chrome's fixed layout (the toolbar row's middle lies 90 px below the window's top; the menu
// button's middle 24 px and the shield button's 68 px left of its right edge, with no blocked request).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/skjerm.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "tests/e2e/fixture/vindusbehandler.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kFrist = 20s;
// The program's start until its window shows: the web engine's start, which a machine loaded by other work
// can make take well over kFrist.
constexpr auto kStartFrist = 90s;
constexpr int kVerktoyradY = 90;
constexpr int kMenyFraHoyre = 24;
constexpr int kSkjoldFraHoyre = 68;

constexpr tarvo::e2e::VentTil vent_til{kFrist, 100ms};

const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 10};

using tarvo::e2e::Flate;
using tarvo::e2e::Skjerm;

using tarvo::e2e::forste_fane_tegnet;

// Clicks the chrome's button `fra_hoyre` px left of the window's right edge and expects the popup titled
// `tittel` to show its page on the screen, also after the pointer has moved over it.
void klikk_og_se(int fra_hoyre, const std::string& tittel) {
  const tarvo::e2e::TempHjem hjem("tarvo-popup");
  ASSERT_TRUE(hjem.ok());
  Skjerm skjerm;
  ASSERT_TRUE(skjerm.ok()) << "no X server";
  tarvo::e2e::BrukerProgram nettleser(TARVO_TARVONETT, hjem);
  ASSERT_TRUE(nettleser.startet());

  std::optional<Flate> vindu;
  ASSERT_TRUE(vent_til([&] { return (vindu = skjerm.vindu("🔷 Tarvonett 📖")).has_value(); }, kStartFrist))
      << "no browser window; its standard error:\n"
      << nettleser.stderr_tekst();
  // The reading itself tells black: the bare screen below the browser window is black.
  const Flate under{vindu->x, vindu->y + vindu->hoyde + 60, 200, 40};
  const auto bar = skjerm.svart_andel(under);
  ASSERT_TRUE(bar.has_value()) << "no picture of the screen from the X server";
  EXPECT_GT(*bar, 0.9) << "the bare screen below the window";
  // The chrome has drawn its toolbar row (dark blue, not black) before the click.
  const Flate verktoyrad{vindu->x + vindu->bredde - 140, vindu->y + kVerktoyradY - 12, 130, 24};
  ASSERT_TRUE(vent_til(
      [&] {
        const auto s = skjerm.svart_andel(verktoyrad);
        return s && *s < 0.1;
      },
      kFrist))
      << "the chrome's toolbar is not on the screen; its standard error:\n"
      << nettleser.stderr_tekst();

  // And the new-tab page below it: the window is up as a person sees it; and its first tab, drawn by the
  // chrome's script, which takes the click.
  const Flate fane{vindu->x + vindu->bredde / 2 - 100, vindu->y + 400, 200, 60};
  ASSERT_TRUE(vent_til(
      [&] {
        const auto s = skjerm.svart_andel(fane);
        return s && *s < 0.1;
      },
      kFrist))
      << "the new-tab page is not on the screen; its standard error:\n"
      << nettleser.stderr_tekst();
  ASSERT_TRUE(vent_til([&] { return forste_fane_tegnet(skjerm, *vindu); }, kFrist))
      << "the chrome's script drew no tab; its standard error:\n"
      << nettleser.stderr_tekst();

  const int x = vindu->x + vindu->bredde - fra_hoyre;
  const int y = vindu->y + kVerktoyradY;
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
  std::optional<Flate> popup;
  ASSERT_TRUE(vent_til([&] { return (popup = skjerm.vindu(tittel)).has_value(); }, kFrist))
      << "no popup " << tittel << " after the click; the standard error:\n"
      << nettleser.stderr_tekst();
  ASSERT_GT(popup->bredde, 20);
  ASSERT_GT(popup->hoyde, 20);
  const Flate inne{popup->x + 4, popup->y + 4, popup->bredde - 8, popup->hoyde - 8};
  // Drawn within the wait: at most a tenth of the area black (the pages are dark blue, never black).
  std::optional<double> svart;
  const bool tegnet = vent_til(
      [&] {
        svart = skjerm.svart_andel(inne);
        return svart && *svart < 0.1;
      },
      kFrist);
  EXPECT_TRUE(tegnet) << tittel << ": " << (svart ? std::to_string(*svart * 100) : "no")
                      << "% black on screen";
  // The pointer over the popup changes nothing of that.
  xdotool("mousemove " + std::to_string(inne.x + inne.bredde / 2) + " " +
          std::to_string(inne.y + inne.hoyde / 2) + " sleep 0.5");
  svart = skjerm.svart_andel(inne);
  EXPECT_TRUE(svart && *svart < 0.1) << tittel << " with the pointer over it: "
                                     << (svart ? std::to_string(*svart * 100) : "no") << "% black on screen";
}

TEST(PopupSkjerm, MenyenTegnesEtterKlikk) { klikk_og_se(kMenyFraHoyre, "Menu"); }

TEST(PopupSkjerm, SkjoldpaneletTegnesEtterKlikk) { klikk_og_se(kSkjoldFraHoyre, "Shield"); }

// ---- The first frame: dark from the start ----
//
// What a person sees in the moment a new tab or a popup opens, before its page has painted: the screen is
// read again and again from the key or click on, and no reading may show the page's area white. With openbox,
// as on a user's desktop.

// How much of `flate` is white or nearly so (0 to 1); none when none of it is on the screen.
std::optional<double> hvit_andel(const tarvo::e2e::Bilde& b, const Flate& f) {
  long hvite = 0, alle = 0;
  for (int y = f.y; y < f.y + f.hoyde; ++y) {
    for (int x = f.x; x < f.x + f.bredde; ++x, ++alle) {
      const auto c = b.at(x, y);
      if (c.r > 200 && c.g > 200 && c.b > 200) ++hvite;
    }
  }
  if (alle == 0) return std::nullopt;
  return static_cast<double>(hvite) / static_cast<double>(alle);
}

// The browser started as a user starts it under openbox, its window and its new-tab page drawn.
struct Startet {
  tarvo::e2e::TempHjem hjem{"tarvo-forste"};
  Skjerm skjerm;
  tarvo::e2e::Vindusbehandler wm;
  std::optional<tarvo::e2e::BrukerProgram> nettleser;
  Flate vindu;

  // False (with the case failed) when the window or its pages never came.
  bool opp() {
    EXPECT_TRUE(hjem.ok() && skjerm.ok());
    if (!hjem.ok() || !skjerm.ok()) return false;
    EXPECT_TRUE(vent_til([&] { return wm.klar(); }, kFrist)) << "openbox did not start";
    nettleser.emplace(TARVO_TARVONETT, hjem);
    EXPECT_TRUE(nettleser->startet());
    std::optional<Flate> v;
    if (!vent_til([&] { return (v = skjerm.vindu("🔷 Tarvonett 📖")).has_value(); }, kStartFrist)) {
      ADD_FAILURE() << "no browser window; its standard error:\n" << nettleser->stderr_tekst();
      return false;
    }
    vindu = *v;
    const Flate side{vindu.x + vindu.bredde / 2 - 100, vindu.y + 400, 200, 60};
    if (!vent_til(
            [&] {
              const auto s = skjerm.svart_andel(side);
              return s && *s < 0.1;
            },
            kFrist)) {
      ADD_FAILURE() << "the new-tab page is not on the screen; its standard error:\n"
                    << nettleser->stderr_tekst();
      return false;
    }
    // The chrome's script is up to take keys and clicks.
    if (!vent_til([&] { return forste_fane_tegnet(skjerm, vindu); }, kFrist)) {
      ADD_FAILURE() << "the chrome's script drew no tab; its standard error:\n" << nettleser->stderr_tekst();
      return false;
    }
    return true;
  }
};

// The whitest reading of `flate` over `lenge`, read as fast as the X server gives pictures, and on until
// `minst` pictures were read (a loaded machine's X server gives fewer a second) or kFrist has passed.
double hvitest(Skjerm& skjerm, const Flate& flate, std::chrono::milliseconds lenge, int minst,
               int& lesninger) {
  double mest = 0;
  lesninger = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto slutt = start + lenge;
  const auto tak = start + kFrist;
  while (std::chrono::steady_clock::now() < slutt ||
         (lesninger < minst && std::chrono::steady_clock::now() < tak)) {
    const auto b = skjerm.bilde();
    if (!b.ok()) continue;
    ++lesninger;
    if (const auto h = hvit_andel(b, flate)) mest = std::max(mest, *h);
  }
  return mest;
}

TEST(PopupSkjerm, NyFaneErMorkFraForsteBilde) {
  Startet s;
  if (!s.opp()) return;
  // The page area of the tab (below the 114-pixel chrome), keeping off the new-tab page's bright text.
  const Flate side{s.vindu.x + 40, s.vindu.y + 114 + 20, 300, s.vindu.hoyde - 114 - 40};
  xdotool("mousemove " + std::to_string(side.x + 10) + " " + std::to_string(side.y + 10) +
          " click 1 sleep 0.5 key ctrl+t");
  int lesninger = 0;
  const double mest = hvitest(s.skjerm, side, 4s, 11, lesninger);
  EXPECT_GT(lesninger, 10);
  EXPECT_LT(mest, 0.05) << "the page area was " << mest * 100 << "% white at its whitest";
  // A second tab did open: the strip's second place has the active tab's colour (#2e3354).
  const auto b = s.skjerm.bilde();
  ASSERT_TRUE(b.ok());
  int aktiv = 0;
  for (int x = s.vindu.x + 240; x < s.vindu.x + 420; ++x) {
    if (tarvo::e2e::Bilde::naer(b.at(x, s.vindu.y + 56), {0x2e, 0x33, 0x54}, 4)) ++aktiv;
  }
  EXPECT_GT(aktiv, 90) << "no second, active tab in the strip";
}

TEST(PopupSkjerm, MenyenErMorkFraForsteBilde) {
  Startet s;
  if (!s.opp()) return;
  const int x = s.vindu.x + s.vindu.bredde - kMenyFraHoyre;
  const int y = s.vindu.y + kVerktoyradY;
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
  std::optional<Flate> meny;
  ASSERT_TRUE(vent_til([&] { return (meny = s.skjerm.vindu("Menu")).has_value(); }, kFrist))
      << "no menu after the click; the standard error:\n"
      << s.nettleser->stderr_tekst();
  const Flate inne{meny->x + 4, meny->y + 4, meny->bredde - 8, meny->hoyde - 8};
  // From the window's first appearance until its items are drawn (bright text), and a moment more.
  double mest = 0;
  bool tegnet = false;
  const auto slutt = std::chrono::steady_clock::now() + kFrist;
  while (std::chrono::steady_clock::now() < slutt) {
    const auto b = s.skjerm.bilde();
    if (!b.ok()) continue;
    if (const auto h = hvit_andel(b, inne)) mest = std::max(mest, *h);
    if (b.lyse(inne) > 200) {
      tegnet = true;
      break;
    }
  }
  EXPECT_TRUE(tegnet) << "the menu's items were never drawn";
  EXPECT_LT(mest, 0.05) << "the menu was " << mest * 100 << "% white at its whitest";
}

TEST(PopupSkjerm, EscapeRettEtterKlikketLukkerMenyen) {
  Startet s;
  if (!s.opp()) return;
  const int x = s.vindu.x + s.vindu.bredde - kMenyFraHoyre;
  const int y = s.vindu.y + kVerktoyradY;
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
  // Escape as soon as the menu is on the screen, before its page has drawn anything (it may still be
  // loading).
  ASSERT_TRUE(tarvo::e2e::vent_til([&] { return s.skjerm.vindu("Menu").has_value(); }, kFrist, 5ms))
      << "no menu after the click";
  xdotool("key Escape");
  EXPECT_TRUE(vent_til([&] { return !s.skjerm.vindu("Menu").has_value(); }, 5s))
      << "the menu stayed open after Escape";
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(s.skjerm.vindu("Menu").has_value()) << "the menu came back";
}

}  // namespace
