// Downloads that break off in a window just opened, in the real browser in a process of its own with a fresh
// HOME; the driver program does the checks and prints the rounds (see download_nytt_vindu_kjoring.cpp).
#include <gtest/gtest.h>

#include "tests/e2e/fixture/barn_prosess.hpp"

namespace {

TEST(NedlastingNyttVindu, TjueBruddIEtFerskVinduEnderHverIEnPostSomIkkeLoeper) {
  const tarvo::e2e::TempHjem hjem("tarvo-nedlasting-nytt-vindu");
  ASSERT_TRUE(hjem.ok());
  EXPECT_EQ(
      tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1400x900x24", {TARVO_DOWNLOAD_NYTT_VINDU_KJORING}),
                               hjem.miljo(), {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}),
      0);
}

}  // namespace
