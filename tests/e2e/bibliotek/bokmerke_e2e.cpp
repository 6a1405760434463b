// Bookmarks from a user's hand: a group made with "+", the open page added from the group's dropdown, the
// pill's count, the bookmarks page's search, rename and delete from the group menu. The page's title holds
// markup, which must show as text everywhere. The browser runs in a process and under an X server of its
// own, with a fresh application folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

TEST(Bokmerker, GruppeLeggTilSokOmdopOgSlett) {
  const std::string tittel = "Fisk <img src=x onerror=\"window.__xss=1\"> og ørret i elva";
  tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
    tarvo::e2e::LoopbackServer::side(
        s, "/fisk.html",
        "<!doctype html><html><head><meta charset=\"utf-8\">"
        "<title>Fisk &lt;img src=x onerror=&quot;window.__xss=1&quot;&gt; og ørret i elva</title></head>"
        "<body><h1>Fiskesiden</h1></body></html>");
  });
  ASSERT_TRUE(server.ok());
  const tarvo::e2e::TempHjem hjem("tarvo-e2e-bokmerker");
  ASSERT_TRUE(hjem.ok());
  EXPECT_EQ(
      tarvo::e2e::kjor_program(
          tarvo::e2e::under_xvfb("1400x900x24", {TARVO_BOKMERKE_KJORING, server.url("/fisk.html"), tittel}),
          hjem.miljo()),
      0);
}

}  // namespace
