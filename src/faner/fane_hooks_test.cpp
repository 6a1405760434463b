#include "src/faner/fane_hooks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/faner/fane.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;

std::string les(const std::filesystem::path& sti) {
  std::ifstream f(sti);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(PaaNavigasjon, RecordsTheAddressTellsTheChromeAndSavesTheSession) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/a"));
  m.d->idle();
  EXPECT_THAT(
      m.hendelser("main-chrome", "fane-oppdatert"),
      ElementsAre(
          R"({"blokkertAntall":0,"id":1,"kanGaFrem":false,"kanGaTilbake":false,"url":"https://x.no/a"})"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "https://x.no/a");
  EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":["https://x.no/a"],"aktiv":0}]})");
  {
    auto vakt = m.app().state<FaneUrlKart>()->laas();
    EXPECT_EQ((**vakt).at(1), "https://x.no/a");
  }
  // Back on the new-tab page: the bar and the session hold no address, the shield keeps the local one.
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "tarvo://tarvo.localhost/nyfane.html"));
  m.d->idle();
  EXPECT_THAT(m.hendelser("main-chrome", "fane-oppdatert").back(), ::testing::EndsWith(R"("url":""})"));
  EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[]})");
  {
    auto vakt = m.app().state<FaneUrlKart>()->laas();
    EXPECT_EQ((**vakt).at(1), "tarvo://tarvo.localhost/nyfane.html");
  }
  // A web page that merely has the file name in its address is an ordinary page.
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://evil.example/nyfane.html"));
  m.d->idle();
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "https://evil.example/nyfane.html");
}

TEST(PaaNavigasjon, NoSessionWriteWhileTheRestoreRuns) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  {
    auto vakt = m.app().state<Laas<AppState>>()->laas();
    (*vakt)->gjenoppretter = true;
  }
  m.d->fire_navigation("fane-1", "https://x.no/");
  m.d->idle();
  EXPECT_FALSE(std::filesystem::exists(m.mappe / "session.json"));
}

TEST(PaaNavigasjon, BackAndForwardPositionFollowsTheCalls) {
  struct Steg {
    const char* hva;  // "nav", "tilbake", "frem"
    std::uint64_t indeks;
    std::uint64_t lengde;
    bool tilbake;
    bool frem;
  };
  const Steg steg[] = {
      {"nav", 0, 1, false, false},    // A: the first navigation
      {"nav", 1, 2, true, false},     // B
      {"nav", 2, 3, true, false},     // C
      {"tilbake", 1, 3, true, true},  // back to B
      {"frem", 2, 3, true, false},    // forward to C
      {"tilbake", 1, 3, true, true},  // B again
      {"nav", 2, 3, true, false},     // typed at B: D replaces C
      {"tilbake", 1, 3, true, true},  {"tilbake", 0, 3, false, true},
      {"tilbake", 1, 2, true, false},  // back at 0 counts as a new entry
  };
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  int n = 0;
  for (const Steg& s : steg) {
    if (std::string(s.hva) != "nav") {
      ASSERT_EQ(m.kall("main-chrome", s.hva), "ok:null");
    }
    m.d->fire_navigation("fane-1", "https://x.no/" + std::to_string(n++));
    m.d->idle();
    const FaneNav nav = m.tilstand().vinduer.at("main").fane_nav.at(1);
    EXPECT_EQ(nav.indeks, s.indeks) << n;
    EXPECT_EQ(nav.lengde, s.lengde) << n;
    EXPECT_EQ(nav.retning, 0) << n;
  }
}

TEST(PaaSideLastet, TheNewTabPageGetsTheSearchTemplateAndLanguage) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  // A second tab that shows a web page.
  const auto web = aapne_fane(m.app(), "main", "https://a.no/");
  ASSERT_TRUE(web.has_value());
  auto init_i = [&](const std::string& etikett) {
    std::vector<std::string> init;
    const auto info = m.d->webview_info(etikett);
    if (!info) return init;
    for (const std::string& skript : info->evaluated) {
      if (skript.find("__tarvoInit") != std::string::npos) init.push_back(skript);
    }
    return init;
  };
  const std::string ventet =
      R"(window.__tarvoInit && window.__tarvoInit({ mal: "https://s.no/?q=%s&x=\"y\"", sprak: "no" });)";
  EXPECT_EQ(
      m.kall(
          "main-chrome", "lagre_innstillinger",
          R"({"nye":{"sok_motor":"egendefinert","sok_egendefinert":"https://s.no/?q=%s&x=\"y\"","sprak":"no"}})"),
      "ok:null");
  m.d->idle();
  // The page in the new-tab tab follows the saved settings at once; it may not subscribe to the language
  // event itself. The web page is left alone.
  EXPECT_THAT(init_i("fane-1"), ElementsAre(ventet));
  EXPECT_THAT(init_i(fane_etikett(*web)), ::testing::IsEmpty());

  m.d->fire_page_load("fane-1", "tarvo://tarvo.localhost/nyfane.html", shell::PageLoadEvent::started);
  m.d->fire_page_load("fane-1", "https://vg.no/nyfane.html", shell::PageLoadEvent::finished);
  m.d->idle();
  // The shield's scripts go to the web page too; only the local new-tab page is handed the settings.
  EXPECT_THAT(init_i("fane-1"), ElementsAre(ventet, ventet));
}

TEST(PaaSideLastet, TheEnginesOwnHistoryGivesTheBackAndForwardState) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  // The first page, then a second navigation call for it: by the calls alone a step back is possible.
  m.d->fire_navigation("fane-1", "https://x.no/a");
  m.d->fire_navigation("fane-1", "https://x.no/a");
  m.d->idle();
  EXPECT_THAT(m.hendelser("main-chrome", "fane-oppdatert").back(),
              ::testing::HasSubstr(R"("kanGaFrem":false,"kanGaTilbake":true)"));
  // The engine knows better once the document is there: it was a reload.
  m.d->fire_page_load("fane-1", "https://x.no/a", shell::PageLoadEvent::started);
  m.d->fire_page_load("fane-1", "https://x.no/a", shell::PageLoadEvent::finished);
  m.d->idle();
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").back(),
            R"({"id":1,"kanGaFrem":false,"kanGaTilbake":false})");
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").size(), 3u);  // nothing more at "finished"

  struct Case {
    bool tilbake;
    bool frem;
    std::string forventet;
  };
  const Case cases[] = {
      {true, false, R"("kanGaFrem":false,"kanGaTilbake":true)"},
      {true, true, R"("kanGaFrem":true,"kanGaTilbake":true)"},
      {false, true, R"("kanGaFrem":true,"kanGaTilbake":false)"},
  };
  for (const Case& c : cases) {
    m.d->set_history("fane-1", c.tilbake, c.frem);
    m.d->fire_page_load("fane-1", "https://x.no/b", shell::PageLoadEvent::started);
    m.d->idle();
    EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").back(), "{\"id\":1," + c.forventet + "}");
    // Showing the tab reports the same, not the count of navigation calls.
    ASSERT_TRUE(aktiver_fane(m.app(), "main", 1).has_value());
    EXPECT_THAT(m.hendelser("main-chrome", "aktiv-fane-endret").back(), ::testing::HasSubstr(c.forventet));
  }
  // The navigation record itself is left as the calls made it.
  const FaneNav nav = m.tilstand().vinduer.at("main").fane_nav.at(1);
  EXPECT_EQ(nav.indeks, 1u);
  EXPECT_EQ(nav.lengde, 2u);
}

TEST(SitertLiteral, EscapesLikeADebugString) {
  EXPECT_EQ(sitert_literal("a\"b\\c\td\re\nf"), R"("a\"b\\c\td\re\nf")");
  EXPECT_EQ(sitert_literal(std::string("x\0y", 3)), R"("x\0y")");
  EXPECT_EQ(sitert_literal("\x1b\x7f"), R"("\u{1b}\u{7f}")");
  EXPECT_EQ(sitert_literal("søk ✓"), "\"søk ✓\"");
  EXPECT_EQ(sitert_literal("\xC2\x85"), R"("\u{85}")");
}

}  // namespace
}  // namespace tarvo
