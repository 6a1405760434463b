/*
 * Checks the rule that fits a window into a work area, using one table of corners and sizes over
 * two neighbouring screens. The screens differ in origin and scale, so offsets and scaling are
 * both exercised.
 */
#include "src/felles/skjermflate.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(InnePaaSkjermen, TheWindowIsMovedOnlyAsFarAsItMustToLieOnTheWorkArea) {
  // A work area below a 40-pixel panel on a 1920 x 1080 screen; a second screen to its right at scale 1.5.
  const shell::WorkArea venstre{{0, 40, 1920, 1040}, 1.0};
  const shell::WorkArea hoyre{{1920, 0, 2560, 1440}, 1.5};
  struct Case {
    const char* navn;
    shell::WorkArea flate;
    SkjermPunkt inn;
    shell::LogicalSize storrelse;
    SkjermPunkt ut;
  };
  // On the left screen the limits are 1920 - 1280 = 640 and 40 + 1040 - 820 = 260. On the right
  // one the window measures 1920 x 1230 physical pixels, giving 4480 - 1920 = 2560 and 1440 - 1230
  // = 210.
  const Case tilfeller[] = {
      {"fits where it is", venstre, {100, 100}, {1280, 820}, {100, 100}},
      {"past the right edge", venstre, {1500, 100}, {1280, 820}, {640, 100}},
      {"past the bottom edge", venstre, {100, 900}, {1280, 820}, {100, 260}},
      {"under the panel", venstre, {100, 0}, {1280, 820}, {100, 40}},
      {"corner off both edges", venstre, {1900, 1070}, {1280, 820}, {640, 260}},
      {"taller than the area: the top stays on it", venstre, {100, 500}, {800, 2000}, {100, 40}},
      {"the other screen counts its scale", hoyre, {4000, 1000}, {1280, 820}, {2560, 210}},
      {"left of the other screen", hoyre, {1000, 0}, {1280, 820}, {1920, 0}},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const SkjermPunkt p = inne_paa_skjermen(c.inn, c.flate, c.storrelse);
    EXPECT_EQ(p.x, c.ut.x);
    EXPECT_EQ(p.y, c.ut.y);
  }
}

}  // namespace
}  // namespace tarvo
