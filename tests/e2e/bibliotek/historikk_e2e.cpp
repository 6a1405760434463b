// The history end to end: the real browser under Xvfb with a temporary home visits two pages served on
// 127.0.0.1 under host names of their own (this test's server is the web engine's HTTP proxy), and the
// driver in historikk_kjoring checks the database, the history page and the settings page's figures.
// Afterwards the file left in the application folder is read here, by a connection of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/testing/sqlite_testkit.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

std::string side(const std::string& tittel) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + tittel + "</title></head><body><p>" +
         tittel + "</p></body></html>";
}

using tarvo::test::sporring;

TEST(Historikk, VisitsListedSearchedDeletedAndCountedInTheRealBrowser) {
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request& req, httplib::Response& svar) {
      const std::string vert = req.get_header_value("Host");
      if (vert == "fjell.test" && req.path.ends_with("/turer.html")) {
        svar.set_content(side("Fjellturer i Jotunheimen"), "text/html; charset=utf-8");
      } else if (vert == "mat.test" && req.path.ends_with("/brunost.html")) {
        svar.set_content(side("Oppskrift på brunost"), "text/html; charset=utf-8");
      } else {
        svar.status = 404;
      }
    });
  });
  ASSERT_TRUE(server.ok());

  const tarvo::e2e::TempHjem hjem("tarvo-historikk-e2e");
  ASSERT_TRUE(hjem.ok());
  std::vector<std::string> miljo = hjem.miljo();
  miljo.insert(miljo.end(), {"QTWEBENGINE_DISABLE_SANDBOX=1",
                             "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --proxy-server=127.0.0.1:" +
                                 std::to_string(server.port())});
  const std::string forste = "http://fjell.test/turer.html";
  const std::string andre = "http://mat.test/brunost.html";
  EXPECT_EQ(tarvo::e2e::kjor_program(
                tarvo::e2e::under_xvfb("1400x900x24", {TARVO_HISTORIKK_KJORING, forste, andre}), miljo,
                {"QTWEBENGINE_CHROMIUM_FLAGS"}),
            0);

  // The file the browser left: sound, without the removed visit, with the kept one (visited again from
  // the history page at the end, so maybe twice).
  const auto sti = hjem.sti() / "data" / "no.tarvo.browser" / "historikk.db";
  ASSERT_TRUE(std::filesystem::exists(sti));
  EXPECT_EQ(sporring(sti, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(sporring(sti, "SELECT COUNT(*) FROM besok WHERE url = 'http://mat.test/brunost.html'"),
            std::vector<std::string>{"0"});
  const auto kept = sporring(sti, "SELECT DISTINCT url FROM besok");
  EXPECT_EQ(kept, std::vector<std::string>{forste});
}

}  // namespace
