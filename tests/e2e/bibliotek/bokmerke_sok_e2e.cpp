// A large library searched as a user searches it: 5,000 bookmarks with 20 KB snapshots, the bookmarks
// page drawn with every row, a one-letter search while the chrome page keeps answering, and a newer search
// that supersedes an older one. The browser runs in a process and under an X server of its own, with a
// fresh application folder.
#include <gtest/gtest.h>

#include "tests/e2e/fixture/barn_prosess.hpp"

namespace {

TEST(BokmerkeSok, StortBibliotekSokesUtenAtNoeVenter) {
  const tarvo::e2e::TempHjem hjem("tarvo-e2e-bokmerke-sok");
  ASSERT_TRUE(hjem.ok());
  EXPECT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1400x900x24", {TARVO_BOKMERKE_SOK_KJORING}),
                                     hjem.miljo()),
            0);
}

}  // namespace
