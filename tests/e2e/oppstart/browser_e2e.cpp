// The browser from a user's first start to the next: a fresh folder gives "main" with one new-tab page; a
// page opened from the address bar shows in the bar and lands in session.json; the next start brings it
// back. Each start is its own process (the web engine lives once per process), run under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Nettleser, FirstStartNavigationAndRestore) {
  tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
    tarvo::e2e::LoopbackServer::side(s, "/side.html",
                                     "<!doctype html><html><head><title>Fixture side</title></head>"
                                     "<body><h1>Hei fra 127.0.0.1</h1></body></html>");
  });
  ASSERT_TRUE(server.ok());

  const tarvo::e2e::TempHjem hjem("tarvo-e2e");
  ASSERT_TRUE(hjem.ok());
  const std::string adresse = server.url("/side.html");
  const std::string bilde = std::string(TARVO_E2E_UT) + "/browser_forste_start.png";

  ASSERT_EQ(tarvo::e2e::kjor_program(
                tarvo::e2e::under_xvfb("1400x900x24", {TARVO_BROWSER_KJORING, "forste", adresse, bilde}),
                hjem.miljo()),
            0)
      << "first start";
  const fs::path app_mappe = hjem.sti() / "data" / "no.tarvo.browser";
  EXPECT_EQ(tarvo::e2e::les_fil(app_mappe / "session.json"),
            "{\"vinduer\":[{\"faner\":[\"" + adresse + "\"],\"aktiv\":0}]}");
  EXPECT_TRUE(fs::exists(bilde));

  EXPECT_EQ(
      tarvo::e2e::kjor_program(
          tarvo::e2e::under_xvfb("1400x900x24", {TARVO_BROWSER_KJORING, "andre", adresse}), hjem.miljo()),
      0)
      << "second start";
}

}  // namespace
