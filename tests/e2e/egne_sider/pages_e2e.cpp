// The menu, the settings page and the interface language across two starts of the browser: the first
// start opens the menu under its button and closes it again with the button, switches the language from the
// menu and from the settings page, and saves Norwegian with cookie answering off; the second start shows
// them. Each start is its own process (the web engine lives once per process), run under Xvfb.
#include <gtest/gtest.h>

#include "tests/e2e/fixture/barn_prosess.hpp"

namespace {

TEST(Sider, MenuLanguageAndSettingsAcrossARestart) {
  const tarvo::e2e::TempHjem hjem("tarvo-sider");
  ASSERT_TRUE(hjem.ok());
  ASSERT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1400x900x24", {TARVO_PAGES_KJORING, "forste"}),
                                     hjem.miljo()),
            0)
      << "first start";
  EXPECT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1400x900x24", {TARVO_PAGES_KJORING, "andre"}),
                                     hjem.miljo()),
            0)
      << "second start";
}

}  // namespace
