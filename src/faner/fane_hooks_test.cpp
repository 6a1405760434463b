#include "src/faner/fane_hooks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "src/faner/fane.hpp"
#include "src/faner/fane_hooks_intern.hpp"
#include "src/skjold/skjold.hpp"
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

TEST(PaaAdresseEndret, TheAddressBarHistoryAndSessionHoldTheDocumentShown) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  auto url_hendelser = [&] {
    std::vector<std::string> ut;
    for (const auto& h : m.hendelser("main-chrome", "fane-oppdatert")) {
      if (const auto j = nlohmann::json::parse(h); j.contains("url")) ut.push_back(j["url"]);
    }
    return ut;
  };
  const std::string tom_session = R"({"vinduer":[]})";
  // A navigation that has begun tells the chrome its back/forward state only; its address is nobody's yet.
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/a"));
  m.d->idle();
  EXPECT_THAT(m.hendelser("main-chrome", "fane-oppdatert"),
              ElementsAre(R"({"blokkertAntall":0,"id":1,"kanGaFrem":false,"kanGaTilbake":false})"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "");
  EXPECT_FALSE(std::filesystem::exists(m.mappe / "session.json"));
  {
    auto vakt = m.app().state<FaneUrlKart>()->laas();
    EXPECT_EQ((**vakt).at(1), "https://x.no/a") << "the shield sees the page's requests as its own";
  }
  // It commits: the address is the tab's, the chrome hears it and the session holds it.
  m.d->fire_page_load("fane-1", "https://x.no/a", shell::PageLoadEvent::started);
  m.d->idle();
  EXPECT_THAT(url_hendelser(), ElementsAre("https://x.no/a"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "https://x.no/a");
  EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":["https://x.no/a"],"aktiv":0}]})");

  // The page sends the tab elsewhere, and that navigation never commits (no content, stopped): the tab,
  // the chrome and the session keep the page shown, and the shield's view goes back to it.
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://bank.example/logg-inn"));
  m.d->fire_page_load("fane-1", "https://bank.example/logg-inn", shell::PageLoadEvent::finished);
  m.d->idle();
  EXPECT_THAT(url_hendelser(), ElementsAre("https://x.no/a"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "https://x.no/a");
  EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":["https://x.no/a"],"aktiv":0}]})");
  EXPECT_EQ(m.d->pending_evals("fane-1"), 0u) << "no title read, no visit, for a load without a document";
  {
    auto vakt = m.app().state<FaneUrlKart>()->laas();
    EXPECT_EQ((**vakt).at(1), "https://x.no/a");
  }

  // The shown document moves itself (pushState, a hash): the address follows.
  m.d->fire_url_changed("fane-1", "https://x.no/a#del-2");
  m.d->idle();
  EXPECT_THAT(url_hendelser(), ElementsAre("https://x.no/a", "https://x.no/a#del-2"));
  EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":["https://x.no/a#del-2"],"aktiv":0}]})");

  // Back on the new-tab page: the bar and the session hold no address, the shield keeps the local one.
  EXPECT_TRUE(m.d->load("fane-1", "tarvo://tarvo.localhost/nyfane.html"));
  m.d->idle();
  EXPECT_EQ(url_hendelser().back(), "");
  EXPECT_EQ(les(m.mappe / "session.json"), tom_session);
  {
    auto vakt = m.app().state<FaneUrlKart>()->laas();
    EXPECT_EQ((**vakt).at(1), "tarvo://tarvo.localhost/nyfane.html");
  }
  // A web page that merely has the file name in its address is an ordinary page.
  EXPECT_TRUE(m.d->load("fane-1", "https://evil.example/nyfane.html"));
  m.d->idle();
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), "https://evil.example/nyfane.html");
}

// A page that gives itself addresses of megabytes: the chrome, the tab list, the shield's view and the
// session hold each in its bounded working form, the same page of the same site.
TEST(PaaAdresseEndret, AnOverlongAddressIsKeptInItsWorkingForm) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  EXPECT_TRUE(m.d->load("fane-1", "https://x.no/app?id=7"));
  m.d->idle();
  const std::string lang(1900 * 1024, 'q');
  struct Case {
    std::string til;
    std::string holdt;
  };
  const Case cases[] = {
      {"https://x.no/app?id=7&s=" + lang, "https://x.no/app"},
      {"https://x.no/app?id=7#" + lang, "https://x.no/app?id=7"},
      {"https://x.no/" + lang, "https://x.no/"},
      {"https://x.no/app?id=8", "https://x.no/app?id=8"},
  };
  for (const Case& c : cases) {
    m.d->fire_url_changed("fane-1", c.til);
    m.d->idle();
    const auto sist = nlohmann::json::parse(m.hendelser("main-chrome", "fane-oppdatert").back());
    EXPECT_EQ(sist.value("url", std::string("(none)")), c.holdt);
    EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), c.holdt);
    {
      auto vakt = m.app().state<FaneUrlKart>()->laas();
      EXPECT_EQ((**vakt).at(1), c.holdt);
    }
    EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":[")" + c.holdt + R"("],"aktiv":0}]})");
  }
}

// An address with a user name and password: the engine is handed the address as typed, and everything the
// program shows or keeps of the tab (the chrome's events and state, the tab list, the shield's view, the
// session, the closed tabs) holds it without them, whatever else the address has.
TEST(PaaAdresseEndret, AUserNameAndPasswordAreNeitherShownNorKept) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  m.nye_foresporsler();
  const std::string skrevet = "http://bank.no:secret@evil.example/page.html";
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":")" + skrevet + R"("})"), "ok:null");
  EXPECT_THAT(m.nye_foresporsler(), ElementsAre("navigate fane-1 " + skrevet));

  struct Case {
    std::string motorens;  // the address as the engine reports it
    std::string vist;
  };
  const Case cases[] = {
      {skrevet, "http://evil.example/page.html"},
      {"http://user:secret@127.0.0.1:8080/a?q=1#f", "http://127.0.0.1:8080/a?q=1#f"},
      {"http://user:secret@[::1]:8080/", "http://[::1]:8080/"},
      {"https://user@xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"https://a.example/@user?to=x@y.no#u:p@z", "https://a.example/@user?to=x@y.no#u:p@z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motorens);
    EXPECT_TRUE(m.d->fire_navigation("fane-1", c.motorens));
    m.d->idle();
    {
      auto vakt = m.app().state<FaneUrlKart>()->laas();
      EXPECT_EQ((**vakt).at(1), c.vist) << "the shield's view while the page loads";
    }
    m.d->fire_page_load("fane-1", c.motorens, shell::PageLoadEvent::started);
    m.d->idle();
    std::string vist = "(none)";  // the address in the chrome's newest event that names one
    for (const auto& h : m.hendelser("main-chrome", "fane-oppdatert")) {
      if (const auto j = nlohmann::json::parse(h); j.contains("url")) vist = j["url"];
    }
    EXPECT_EQ(vist, c.vist);
    EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), c.vist);
    {
      auto vakt = m.app().state<FaneUrlKart>()->laas();
      EXPECT_EQ((**vakt).at(1), c.vist);
    }
    EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":[")" + c.vist + R"("],"aktiv":0}]})");
    // The page moves itself to an address with user info of its own.
    const std::string tillegg = c.motorens.find('#') == std::string::npos ? "#del" : "-del";
    m.d->fire_url_changed("fane-1", c.motorens + tillegg);
    m.d->idle();
    EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(1), c.vist + tillegg);
    EXPECT_EQ(les(m.mappe / "session.json").find("secret"), std::string::npos);
  }

  // A tab opened for such an address loads it as given; its state, the chrome's view of it and the closed
  // tab it leaves hold it without the user info.
  const auto id = aapne_fane(m.app(), "main", "https://user:secret@a.no/side?q=1");
  ASSERT_TRUE(id.has_value()) << id.error();
  m.d->idle();
  EXPECT_EQ(m.d->webview_info(fane_etikett(*id))->url, "https://user:secret@a.no/side?q=1");
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(*id), "https://a.no/side?q=1");
  const std::string state = m.kall("main-chrome", "hent_state");
  EXPECT_EQ(state.find("secret"), std::string::npos) << state;
  EXPECT_EQ(state.find("user@"), std::string::npos) << state;
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":)" + std::to_string(*id) + "}"), "ok:null");
  EXPECT_EQ(m.tilstand().lukkede_faner, std::vector<std::string>{"https://a.no/side?q=1"});
}

// The shield commands name the site of the page a tab shows once its document committed, through the
// hooks the tab opener wires (the start-up tab navigated by the engine, not through the address bar); a
// navigation only begun leaves the page shown before.
TEST(PaaAdresseEndret, TheShieldNamesTheCommittedPage) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  shell::App app = m.app();
  const auto status = [&] { return shield_status(1, app); };
  EXPECT_EQ(status().domene, std::nullopt) << "the new-tab page has no site";
  EXPECT_EQ(sett_shield(1, true, app), std::unexpected(std::string("ingen URL for fane")));

  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://www.side.no/a"));
  m.d->idle();
  EXPECT_EQ(status().domene, std::nullopt) << "begun, not committed";
  m.d->fire_page_load("fane-1", "https://www.side.no/a", shell::PageLoadEvent::started);
  m.d->idle();
  EXPECT_EQ(status(), (ShieldStatus{.av = false, .domene = "side.no", .kan_toggle = true}));
  ASSERT_TRUE(sett_shield(1, true, app).has_value());
  EXPECT_EQ(status(), (ShieldStatus{.av = true, .domene = "side.no", .kan_toggle = true}));

  // A navigation elsewhere that never commits: still the page shown.
  EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://annen.example/"));
  m.d->fire_page_load("fane-1", "https://annen.example/", shell::PageLoadEvent::finished);
  m.d->idle();
  EXPECT_EQ(status().domene, "side.no");
}

TEST(PaaSideKrasjet, TheTabSaysSoUntilItShowsAPageAgain) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  ASSERT_TRUE(m.d->load("fane-1", "https://x.no/a"));
  m.d->idle();
  const std::size_t foer = m.hendelser("main-chrome", "fane-oppdatert").size();
  m.d->fire_crash("fane-1");
  m.d->idle();
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").back(), R"({"id":1,"krasjet":true})");
  // Reload goes through the web view's own navigation, which brings the page back.
  EXPECT_EQ(m.kall("main-chrome", "last_paa_nytt"), "ok:null");
  m.d->idle();
  EXPECT_EQ(m.d->webview_info("fane-1")->history_moves.back(), shell::HistoryMove::reload);
  ASSERT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/a"));
  m.d->fire_page_load("fane-1", "https://x.no/a", shell::PageLoadEvent::started);
  m.d->idle();
  std::vector<std::string> krasj;
  const auto hendelser = m.hendelser("main-chrome", "fane-oppdatert");
  for (std::size_t i = foer; i < hendelser.size(); ++i) {
    if (hendelser[i].find("krasjet") != std::string::npos) krasj.push_back(hendelser[i]);
  }
  EXPECT_THAT(krasj, ElementsAre(R"({"id":1,"krasjet":true})", R"({"id":1,"krasjet":false})"));
  // A document without a crash before it tells nothing of one.
  ASSERT_TRUE(m.d->load("fane-1", "https://x.no/b"));
  m.d->idle();
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").back().find("krasjet"), std::string::npos);
}

TEST(PaaNavigasjon, NoSessionWriteWhileTheRestoreRuns) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  {
    auto vakt = m.app().state<Laas<AppState>>()->laas();
    (*vakt)->gjenoppretter = true;
  }
  m.d->load("fane-1", "https://x.no/");
  m.d->fire_url_changed("fane-1", "https://x.no/#b");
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
  // The commit's address, then the flags at "started"; nothing more at "finished".
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").size(), 4u);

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
