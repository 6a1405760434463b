/*
 * Checks popup placement, height and background with plain numbers, without opening a window. The
 * placement and height tests run tables of cases through one loop each, with work areas built by
 * hand at scale 1 and 1.5 to show where logical sizes become physical pixels. The last test builds
 * two specs and compares the window's background with its web view's.
 */
#include "src/felles/popup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/felles/farger.hpp"

namespace tarvo {
namespace {

// The main menu's size, the popup these placements were first written for.
constexpr shell::LogicalSize MENY_STORRELSE{240.0, 420.0};

TEST(PopupSkjermpunkt, WindowPositionPlusScaledPagePoint) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  struct Case {
    shell::PhysicalPoint indre;
    double skala;
    double x, y;
    shell::PhysicalPoint forventet;
  };
  // The first row gives 100 + 1.5 * 1000 = 1600 and 50 + 1.5 * 66 = 149. In the fourth, 10.25 and
  // 10.75 round to 10 and 11, so rounding must follow the scaling and the addition.
  const Case cases[] = {
      {{100, 50}, 1.5, 1000, 66, {1600, 149}},
      {{0, 0}, 1.0, 1040, 82, {1040, 82}},
      {{-1920, 0}, 1.0, 10.5, -0.5, {-1910, -1}},  // halves away from zero
      {{10, 10}, 1.25, 0.2, 0.6, {10, 11}},
      // Numbers from the page that are off every screen are held, not turned into undefined integers.
      {{100, 50}, 1.0, 1e300, -1e300, {1'000'000, -1'000'000}},
      {{100, 50}, 2.0, INF, -INF, {1'000'000, -1'000'000}},
      {{100, 50}, 1.0, std::nan(""), 3, {0, 53}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popup_skjermpunkt(c.indre, c.skala, c.x, c.y), c.forventet) << c.x << "," << c.y;
  }
}

// Covers each edge of the work area, a corner that may stay, and a popup that can't fit.
TEST(PopupInnePaaSkjermen, APopupIsMovedOntoTheWorkArea) {
  // A screen of 1920 x 1080 with a 40-pixel panel at the bottom; at scale 1.5 the same desktop in physical
  // pixels is 2880 x 1620 with a 60-pixel panel.
  const shell::WorkArea en{{0, 0, 1920, 1040}, 1.0};
  const shell::WorkArea halv{{0, 0, 2880, 1560}, 1.5};
  struct Case {
    const char* navn;
    shell::WorkArea flate;
    shell::PhysicalPoint punkt;
    shell::LogicalSize storrelse;
    shell::PhysicalPoint ut;
  };
  // At scale 1 the menu's lowest corner is 1040 - 420 = 620 and its rightmost 1920 - 240 = 1680.
  // At scale 1.5 it is 630 pixels tall, so 1560 - 630 = 930. In the 300-pixel area the bottom rule
  // gives -120, which the top edge then raises to 0.
  const Case tilfeller[] = {
      {"the menu that fits stays", en, {1000, 200}, MENY_STORRELSE, {1000, 200}},
      {"the menu of a window near the bottom goes up", en, {1000, 900}, MENY_STORRELSE, {1000, 620}},
      {"its bottom exactly on the panel's edge stays", en, {1000, 620}, MENY_STORRELSE, {1000, 620}},
      {"past the right edge goes left", en, {1800, 200}, MENY_STORRELSE, {1680, 200}},
      {"a window above the screen's top", en, {500, -300}, MENY_STORRELSE, {500, 0}},
      {"left of the screen", en, {-50, 100}, MENY_STORRELSE, {0, 100}},
      {"the scale counts the popup's size", halv, {100, 1400}, MENY_STORRELSE, {100, 930}},
      {"taller than the area: its top on it", {{0, 0, 1920, 300}, 1.0}, {10, 200}, MENY_STORRELSE, {10, 0}},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    EXPECT_EQ(popup_inne_paa_skjermen(c.punkt, c.flate, c.storrelse), c.ut);
  }
}

TEST(PopupHoydePaaSkjermen, APopupGrowingDownEndsAtTheWorkAreasEdge) {
  const shell::WorkArea en{{0, 0, 1920, 1040}, 1.0};
  const shell::WorkArea halv{{0, 0, 2880, 1560}, 1.5};
  // Its bottom edge is at 200 + 800 = 1000, so a calculation that left out the area's own top
  // would go wrong here.
  const shell::WorkArea andre{{1920, 200, 1280, 800}, 1.0};  // a second screen, lower and shorter
  struct Case {
    const char* navn;
    shell::WorkArea flate;
    shell::PhysicalPoint punkt;
    double onsket, minst, ut;
  };
  // Room is the bottom edge minus the corner: 1040 - 730 = 310 cuts the wanted 454, while 1040 -
  // 586 fits it exactly. At 1000 only 40 remain, so the minimum of 80 applies.
  const Case tilfeller[] = {
      {"room enough", en, {100, 130}, 454, 80, 454},
      {"cut at the panel", en, {100, 730}, 454, 80, 310},
      {"exactly to the edge", en, {100, 586}, 454, 80, 454},
      {"never below the least", en, {100, 1000}, 454, 80, 80},
      {"physical room counted in logical pixels", halv, {100, 1200}, 454, 80, 240},
      {"the area's own top and height", andre, {2000, 700}, 454, 80, 300},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    EXPECT_DOUBLE_EQ(popup_hoyde_paa_skjermen(c.punkt, c.flate, c.onsket, c.minst), c.ut);
  }
}

TEST(PopupSpek, AnOpaquePopupIsDarkFromItsFirstFrameASeeThroughOneStaysClear) {
  const auto tett = popup_spek("meny-popup", "Menu", MENY_STORRELSE, std::nullopt, "menu.html");
  EXPECT_EQ(tett.background, SIDE_BAKGRUNN);
  // ASSERT stops the test here, since the next line dereferences the optional.
  ASSERT_TRUE(tett.webview.has_value());
  EXPECT_EQ(tett.webview->background, SIDE_BAKGRUNN);
  EXPECT_FALSE(tett.transparent);

  // Only transparency is set; the other choices keep their defaults. Both backgrounds must stay
  // unset, or a colour would be painted behind the see-through page.
  const auto klar = popup_spek("bm-popup", "Bokmerker", {232, 80}, std::nullopt, "bm-dropdown.html",
                               {.gjennomsiktig = true});
  EXPECT_TRUE(klar.transparent);
  EXPECT_FALSE(klar.background.has_value());
  ASSERT_TRUE(klar.webview.has_value());
  EXPECT_TRUE(klar.webview->transparent);
  EXPECT_FALSE(klar.webview->background.has_value());
}

}  // namespace
}  // namespace tarvo
