#include "src/faner/fane.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "src/faner/session.hpp"
#include "src/faner/snarvei_com.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/tittel.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FaneOmraade, FollowsTheWindowsSizeAndScale) {
  struct Case {
    shell::PhysicalSize indre;
    double skala;
    FaneOmraade forventet;
  };
  const Case cases[] = {
      {{1280, 820}, 1.0, {{0, 114}, {1280, 706}}},
      {{1280, 820}, 1.25, {{0, 114}, {1024, 542}}},
      {{1280, 200}, 1.0, {{0, 114}, {1280, 100}}},
      {{1280, 150}, 1.0, {{0, 114}, {1280, 100}}},
      {{1600, 900}, 1.0, {{0, 114}, {1600, 786}}},
      {{2560, 1640}, 2.0, {{0, 114}, {1280, 706}}},
      {{60, 60}, 1.0, {{0, 114}, {100, 100}}},
      {{3000, 2000}, 1.5, {{0, 114}, {2000, 1219.3333333333333}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fane_omraade(c.indre, c.skala), c.forventet)
        << c.indre.width << "x" << c.indre.height << " @" << c.skala;
  }
}

TEST(NyfaneSide, OnlyTheLocalPageItself) {
  EXPECT_TRUE(er_nyfane_side("tarvo://tarvo.localhost/nyfane.html"));
  EXPECT_TRUE(er_nyfane_side("tarvo://tarvo.localhost/nyfane.html?x#y"));
  EXPECT_FALSE(er_nyfane_side("https://evil.example/nyfane.html"));
  EXPECT_FALSE(er_nyfane_side("https://x.example/?q=nyfane.html"));
  EXPECT_FALSE(er_nyfane_side("tarvo://tarvo.localhost/nyfane.html.evil"));
  EXPECT_FALSE(er_nyfane_side("tarvo://tarvo.localhost.evil/nyfane.html"));
}

TEST(AapneFane, IdsAndLabelsRunAcrossWindows) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  const shell::App app = m.app();
  EXPECT_EQ(aapne_fane(app, "main", "HTTPS://A.NO"), 3u);
  EXPECT_EQ(aapne_fane(app, "main-2", "https://b.no/x"), 4u);

  const AppState s = m.tilstand();
  EXPECT_EQ(s.fane_teller, 4u);
  const VinduState& main = s.vinduer.at("main");
  EXPECT_EQ(main.fane_etiketter, (std::map<std::uint32_t, std::string>{{1, "fane-1"}, {3, "fane-3"}}));
  EXPECT_EQ(main.fane_urler, (std::map<std::uint32_t, std::string>{{1, ""}, {3, "https://a.no/"}}));
  EXPECT_EQ(main.aktiv, 1u);  // opening never shows a tab
  EXPECT_EQ(main.fane_nav.at(3), FaneNav{});
  const VinduState& andre = s.vinduer.at("main-2");
  EXPECT_EQ(andre.fane_etiketter, (std::map<std::uint32_t, std::string>{{2, "fane-2"}, {4, "fane-4"}}));
  EXPECT_EQ(andre.aktiv, 2u);

  EXPECT_THAT(m.hendelser("main-chrome", "fane-lagt-til"), ElementsAre(R"({"aktiv":false,"id":3})"));
  const auto info = m.d->webview_info("fane-3");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->window_label, "main");
  EXPECT_EQ(info->position, (shell::LogicalPoint{0, 114}));
  EXPECT_EQ(info->size, (shell::LogicalSize{1280, 706}));
  EXPECT_EQ(info->url, "https://a.no/");
}

TEST(AapneFane, RefusalsTakeNoId) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  struct Case {
    std::string vindu;
    std::string url;
    std::string feil;
  };
  const Case cases[] = {
      {"main", "TARVO:NYFANE", "blokkert URL-skjema: tarvo"},
      {"main", "tarvo:nyfane/", "blokkert URL-skjema: tarvo"},
      {"main", " tarvo:nyfane", "blokkert URL-skjema: tarvo"},
      {"main", "about:blank", "blokkert URL-skjema: about"},
      {"main", "javascript:void(0)", "blokkert URL-skjema: javascript"},
      {"main", "file:///etc/passwd", "blokkert URL-skjema: file"},
      {"main", "example.com", "relative URL without a base"},
      {"main", "http://exa mple.com/", "invalid domain character"},
      {"finnes-ikke", "https://a.no/", "ingen vindu"},
  };
  for (const Case& c : cases) {
    const auto id = aapne_fane(m.app(), c.vindu, c.url);
    ASSERT_FALSE(id.has_value()) << c.url;
    EXPECT_EQ(id.error(), c.feil) << c.url;
  }
  EXPECT_EQ(m.tilstand().fane_teller, 1u);
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_etiketter.size(), 1u);
}

TEST(AapneFane, AWebViewThatCannotBeMadeLeavesNoTab) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  // Another web view already holds the label the next tab would get.
  ASSERT_TRUE(app.window("main")
                  ->add_child({.label = "fane-2", .page = shell::AppPage{"nyfane.html"}}, {0, 0}, {10, 10})
                  .has_value());
  ASSERT_TRUE(lag_vindu(app, "main-7", std::nullopt).has_value());

  EXPECT_FALSE(aapne_fane(app, "main-7", "https://a.no/").has_value());
  const AppState s = m.tilstand();
  EXPECT_EQ(s.fane_teller, 2u);  // the id stays used
  EXPECT_EQ(s.vinduer.at("main-7"), VinduState{});
  // The next tab opens as usual.
  EXPECT_EQ(aapne_fane(app, "main-7", "https://a.no/"), 3u);
  EXPECT_EQ(m.tilstand().vinduer.at("main-7").aktiv, 3u);
}

// Activations from several threads at once: whatever order they overtake each other in, the chrome's last
// "aktiv-fane-endret" names the tab the state holds as active.
TEST(AktiverFane, TheChromeHearsTheActivationThatTookEffectLast) {
  for (int round = 0; round < 20; ++round) {
    FaneMiljo m;
    ASSERT_TRUE(m.oppsett().has_value());
    const shell::App app = m.app();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(aapne_fane(app, "main", "https://a.no/" + std::to_string(i)));
    m.lytt_paa_chrome("main");
    std::vector<std::thread> traader;
    for (std::uint32_t t = 0; t < 4; ++t) {
      traader.emplace_back([&app, t] {
        for (std::uint32_t k = 0; k < 25; ++k) (void)aktiver_fane(app, "main", 1 + (t + k) % 5);
      });
    }
    for (std::thread& traad : traader) traad.join();
    const auto aktiv = m.tilstand().vinduer.at("main").aktiv;
    ASSERT_TRUE(aktiv.has_value());
    const auto hendelser = m.hendelser("main-chrome", "aktiv-fane-endret");
    ASSERT_FALSE(hendelser.empty());
    EXPECT_THAT(hendelser.back(), ::testing::StartsWith(R"({"id":)" + std::to_string(*aktiv) + ","))
        << "round " << round;
  }
}

TEST(AktiverFane, ShowsOneTabAndParksTheOthers) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  ASSERT_TRUE(lag_vindu(app, "main-2", std::nullopt).has_value());
  m.lytt_paa_chrome("main");
  m.nye_foresporsler();

  ASSERT_TRUE(aktiver_fane(app, "main", 2).has_value());
  EXPECT_THAT(m.nye_foresporsler(), ElementsAre("move fane-1 -20000,-20000", "move fane-2 0,114",
                                                "size fane-2 1280x706", "move fane-3 -20000,-20000"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").aktiv, 2u);
  EXPECT_THAT(
      m.hendelser("main-chrome", "aktiv-fane-endret"),
      ElementsAre(R"({"id":2,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":"https://a.no/"})"));

  // The new-tab page shows its stored address (none), not its local one.
  ASSERT_TRUE(aktiver_fane(app, "main", 1).has_value());
  EXPECT_EQ(m.hendelser("main-chrome", "aktiv-fane-endret").back(),
            R"({"id":1,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":""})");

  struct Case {
    std::string vindu;
    std::uint32_t id;
    std::string feil;
  };
  const Case feil[] = {
      {"finnes-ikke", 1, "ingen vindu"},
      {"main-2", 2, "fane 2 finnes ikke i main-2"},
      {"main", 99, "fane 99 finnes ikke i main"},
  };
  m.nye_foresporsler();
  for (const Case& c : feil) {
    const auto r = aktiver_fane(app, c.vindu, c.id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.feil);
  }
  EXPECT_THAT(m.nye_foresporsler(), IsEmpty());
  EXPECT_EQ(m.tilstand().vinduer.at("main").aktiv, 1u);
  // The chrome page's switch goes the same way.
  EXPECT_EQ(m.kall("main-chrome", "bytt_fane", R"({"id":3})"), "ok:null");
  EXPECT_EQ(m.tilstand().vinduer.at("main").aktiv, 3u);
  EXPECT_EQ(m.kall("main-2-chrome", "bytt_fane", R"({"id":3})"), R"(err:"fane 3 finnes ikke i main-2")");
}

TEST(OppdaterVinduLayout, ResizeFitsTheChromeAndTheActiveTabOnly) {
  struct Case {
    double skala;
    shell::PhysicalSize ny;
    std::string chrome;
    std::string aktiv;
  };
  const Case cases[] = {
      {1.0, {1600, 900}, "size main-chrome 1600x114", "size fane-1 1600x786"},
      {1.25, {1280, 820}, "size main-chrome 1024x114", "size fane-1 1024x542"},
      {1.0, {1280, 150}, "size main-chrome 1280x114", "size fane-1 1280x100"},
      {2.0, {2560, 1640}, "size main-chrome 1280x114", "size fane-1 1280x706"},
      {1.0, {60, 600}, "size main-chrome 100x114", "size fane-1 100x486"},
  };
  for (const Case& c : cases) {
    FaneMiljo m({.scale_factor = c.skala});
    ASSERT_TRUE(m.oppsett().has_value());
    ASSERT_EQ(aapne_fane(m.app(), "main", "https://a.no/"), 2u);
    ASSERT_TRUE(aktiver_fane(m.app(), "main", 1).has_value());
    m.nye_foresporsler();
    m.d->resize("main", c.ny);
    m.d->idle();
    EXPECT_THAT(m.nye_foresporsler(), ElementsAre(c.chrome, "move fane-1 0,114", c.aktiv)) << c.skala;
  }
}

TEST(HentState, ListsTheWindowsTabsByIdWithTheActiveOne) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  ASSERT_TRUE(aktiver_fane(app, "main", 3).has_value());
  // A tab with no stored address (an internal page) is listed with what its web view reports.
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    (*vakt)->vinduer.at("main").fane_urler.erase(2);
  }
  EXPECT_EQ(
      m.kall("main-chrome", "hent_state"),
      R"(ok:{"faner":[{"id":1,"url":""},{"id":2,"url":"https://a.no/"},{"id":3,"url":"https://b.no/"}],)"
      R"("aktiv":3})");
  ASSERT_TRUE(lag_vindu(app, "main-2", std::nullopt).has_value());
  EXPECT_EQ(m.kall("main-2-chrome", "hent_state"), R"(ok:{"faner":[],"aktiv":null})");
}

TEST(HentState, ATabsTitleIsListedAsTheEngineHasIt) {
  // A restored tab may have its title before the chrome page listens for it: the list carries it.
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  m.d->fire_title_changed("fane-2", "Side A");
  m.d->fire_title_changed("fane-3", std::string(10000, 'b'));
  EXPECT_EQ(m.kall("main-chrome", "hent_state"),
            R"(ok:{"faner":[{"id":1,"url":""},{"id":2,"url":"https://a.no/","tittel":"Side A"},)"
            R"({"id":3,"url":"https://b.no/","tittel":")" +
                std::string(MAKS_TITTEL_TEGN, 'b') + R"("}],"aktiv":1})");
}

TEST(LukkFane, TheActiveTabGivesWayAndTheLastGivesANewTabPage) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  m.lytt_paa_chrome("main");

  // Not the active one: only it goes.
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":2})"), "ok:null");
  EXPECT_THAT(m.alle_hendelser("main-chrome"), ElementsAre(R"(fane-fjernet {"id":2})"));
  EXPECT_EQ(m.tilstand().vinduer.at("main").aktiv, 1u);
  EXPECT_FALSE(m.d->webview_info("fane-2").has_value());

  // The active one (the new-tab page): another tab is shown; nothing to reopen from it.
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":1})"), "ok:null");
  auto hendelser = m.alle_hendelser("main-chrome");
  ASSERT_EQ(hendelser.size(), 3u);
  EXPECT_EQ(hendelser[1], R"(fane-fjernet {"id":1})");
  EXPECT_EQ(
      hendelser[2],
      R"(aktiv-fane-endret {"id":3,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":"https://b.no/"})");
  EXPECT_EQ(m.tilstand().lukkede_faner, std::vector<std::string>{"https://a.no/"});

  // The last one: the window stays and gets a new-tab page.
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":3})"), "ok:null");
  const AppState s = m.tilstand();
  const VinduState& main = s.vinduer.at("main");
  EXPECT_EQ(main.fane_etiketter, (std::map<std::uint32_t, std::string>{{4, "fane-4"}}));
  EXPECT_EQ(main.aktiv, 4u);
  EXPECT_EQ(main.fane_urler.at(4), "");
  EXPECT_EQ(s.lukkede_faner, (std::vector<std::string>{"https://a.no/", "https://b.no/"}));
  hendelser = m.alle_hendelser("main-chrome");
  ASSERT_EQ(hendelser.size(), 6u);
  EXPECT_EQ(hendelser[3], R"(fane-fjernet {"id":3})");
  EXPECT_EQ(hendelser[4], R"(fane-lagt-til {"aktiv":false,"id":4})");
  EXPECT_THAT(hendelser[5], ::testing::StartsWith(R"(aktiv-fane-endret {"id":4,)"));

  // Unknown ids, also another window's, change nothing.
  ASSERT_TRUE(aapne_vindu_med_fane(app, "main-2", "https://c.no/", std::nullopt).has_value());
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":5})"), R"(err:"fane finnes ikke")");
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":77})"), R"(err:"fane finnes ikke")");
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 1u);
}

// The keyboard focus around a close: the active tab's view loses it to the chrome before it goes (a
// focused view that goes hands the focus on as a Tab press would, and the chrome's page then puts it on
// its first button at a moment of the engine's choosing), then it goes on to the page now shown, or stays
// in the chrome with the address bar asked for when the new-tab page is shown, also when that tab's view
// has committed nothing yet (a tab opened a moment ago, on a busy machine). An inactive tab's close leaves
// the focus alone.
TEST(LukkFane, TheFocusLeavesTheActiveTabBeforeItsViewGoes) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  ASSERT_EQ(aapne_fane(app, "main", NYFANE_ADRESSE), 4u);
  ASSERT_EQ(aapne_fane(app, "main", "https://c.no/"), 5u);
  ASSERT_EQ(aapne_fane(app, "main", NYFANE_ADRESSE), 6u);
  ASSERT_EQ(aapne_fane(app, "main", "https://d.no/"), 7u);
  ASSERT_TRUE(aktiver_fane(app, "main", 7).has_value());
  m.d->listen("main-chrome", std::string(SNARVEI_HENDELSE), true);
  const auto fokus_og_lukking = [&] {
    std::vector<std::string> ut;
    for (const std::string& f : m.nye_foresporsler()) {
      if (f.starts_with("focus") || f.starts_with("close")) ut.push_back(f);
    }
    return ut;
  };
  const auto adressefokus = [&] {
    std::size_t n = 0;
    for (const std::string& h : m.alle_hendelser("main-chrome")) n += h == R"(snarvei "fokuser-adresse")";
    return n;
  };
  m.nye_foresporsler();

  struct Tilfelle {
    std::uint32_t lukk;
    std::uint32_t vist;                       // the tab shown after the close
    std::optional<std::string> motorens_url;  // what its view has committed, when not its page yet
    std::vector<std::string> foresporsler;
    std::size_t adressefokus;  // "fokuser-adresse" events so far
  };
  const Tilfelle tilfeller[] = {
      {2, 7, std::nullopt, {"close-view fane-2"}, 0},  // not the active tab
      // Views that have committed nothing yet: the new-tab page gets the address bar, a web page the focus.
      {7, 6, "", {"focus-view main-chrome", "close-view fane-7", "focus-view main-chrome"}, 1},
      {6, 5, "", {"focus-view main-chrome", "close-view fane-6", "focus-view fane-5"}, 1},
      {5, 4, "about:blank", {"focus-view main-chrome", "close-view fane-5", "focus-view main-chrome"}, 2},
      // Views with their pages committed.
      {4, 3, std::nullopt, {"focus-view main-chrome", "close-view fane-4", "focus-view fane-3"}, 2},
      {3, 1, std::nullopt, {"focus-view main-chrome", "close-view fane-3", "focus-view main-chrome"}, 3},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE("closing tab " + std::to_string(t.lukk));
    if (t.motorens_url) m.d->set_page_url(fane_etikett(t.vist), *t.motorens_url);
    EXPECT_EQ(m.kall("main-chrome", "lukk_fane", nlohmann::json{{"id", t.lukk}}.dump()), "ok:null");
    EXPECT_EQ(fokus_og_lukking(), t.foresporsler);
    EXPECT_EQ(adressefokus(), t.adressefokus);
  }
  EXPECT_EQ(m.tilstand().vinduer.at("main").aktiv, 1u);
}

TEST(LukkFane, ALastTabThatWasNotTheActiveOneLeavesTheWindowEmpty) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  {
    auto vakt = m.app().state<Laas<AppState>>()->laas();
    (*vakt)->vinduer.at("main").aktiv = 77;  // a stale mark
  }
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":1})"), "ok:null");
  const AppState s = m.tilstand();
  EXPECT_TRUE(s.vinduer.at("main").fane_etiketter.empty());
  EXPECT_EQ(s.vinduer.at("main").aktiv, 77u);
  EXPECT_EQ(s.fane_teller, 1u);  // no new-tab page was opened
  EXPECT_TRUE(m.d->window_info("main").has_value());
}

TEST(LukkFane, ClosingWritesTheSession) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  EXPECT_EQ(m.kall("main-chrome", "lukk_fane", R"({"id":2})"), "ok:null");
  std::ifstream f(m.mappe / "session.json");
  std::stringstream innhold;
  innhold << f.rdbuf();
  EXPECT_EQ(innhold.str(), R"({"vinduer":[{"faner":["https://b.no/"],"aktiv":0}]})");
}

TEST(GjenapneLukketFane, KeepsThe25NewestAndReopensThemNewestFirst) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  for (int i = 0; i < 26; ++i) {
    const auto id = aapne_fane(app, "main", "https://s" + std::to_string(i) + ".no/");
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(lukk_fane_i(app, "main", *id).has_value());
  }
  const auto lukkede = m.tilstand().lukkede_faner;
  ASSERT_EQ(lukkede.size(), 25u);
  EXPECT_EQ(lukkede.front(), "https://s1.no/");
  EXPECT_EQ(lukkede.back(), "https://s25.no/");

  // Reopened in the calling window, whatever window they were closed in.
  ASSERT_TRUE(aapne_vindu_med_fane(app, "main-2", std::nullopt, std::nullopt).has_value());
  for (int i = 0; i < 25; ++i) EXPECT_EQ(m.kall("main-2-chrome", "gjenapne_lukket_fane"), "ok:null");
  std::vector<std::string> apnet;
  const AppState etter = m.tilstand();
  for (const auto& [id, url] : etter.vinduer.at("main-2").fane_urler) {
    if (!url.empty()) apnet.push_back(url);
  }
  ASSERT_EQ(apnet.size(), 25u);
  EXPECT_EQ(apnet.front(), "https://s25.no/");
  EXPECT_EQ(apnet[1], "https://s24.no/");
  EXPECT_EQ(apnet.back(), "https://s1.no/");
  const auto teller = m.tilstand().fane_teller;
  EXPECT_EQ(m.kall("main-2-chrome", "gjenapne_lukket_fane"), "ok:null");
  EXPECT_EQ(m.tilstand().fane_teller, teller);
}

// A tab shown before its web view has committed an address (a reopened tab, a link's new tab): the chrome
// hears the address the tab was opened for, and a new-tab page stays without one.
TEST(AktiverFane, ATabThatHasCommittedNothingYetShowsTheAddressItWasOpenedFor) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  struct Case {
    const char* url;
    const char* ventet;
  };
  const Case tilfeller[] = {{"https://b.no/side", "https://b.no/side"}, {"tarvo:nyfane", ""}};
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.url);
    const auto id = aapne_fane(m.app(), "main", c.url);
    ASSERT_TRUE(id.has_value());
    m.d->set_page_url(fane_etikett(*id), "");
    ASSERT_TRUE(aktiver_fane(m.app(), "main", *id).has_value());
    m.d->idle();
    EXPECT_EQ(m.hendelser("main-chrome", "aktiv-fane-endret").back(),
              R"({"id":)" + std::to_string(*id) +
                  R"(,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":")" + c.ventet + R"("})");
  }
}

TEST(Navigering, AddressBarCommandsActOnTheActiveTab) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.nye_foresporsler();
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":"Example.com/Path"})"), "ok:null");
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":"katt og hund"})"), "ok:null");
  EXPECT_EQ(m.kall("main-chrome", "tilbake"), "ok:null");
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_nav.at(1).retning, -1);
  EXPECT_EQ(m.kall("main-chrome", "frem"), "ok:null");
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_nav.at(1).retning, 1);
  EXPECT_EQ(m.kall("main-chrome", "last_paa_nytt"), "ok:null");
  EXPECT_EQ(m.tilstand().vinduer.at("main").fane_nav.at(1).retning, 1);
  EXPECT_THAT(m.nye_foresporsler(),
              ElementsAre("navigate fane-1 https://example.com/Path",
                          "navigate fane-1 https://duckduckgo.com/?q=katt%20og%20hund", "history fane-1 back",
                          "history fane-1 forward", "history fane-1 reload"));
  // The moves are the browser's own, never a script in the page (which the page could replace).
  const auto fane = m.d->webview_info("fane-1");
  ASSERT_TRUE(fane.has_value());
  for (const std::string& skript : fane->evaluated) {
    EXPECT_EQ(skript.find("history."), std::string::npos) << skript;
    EXPECT_EQ(skript.find("location.reload"), std::string::npos) << skript;
  }

  // A search template of another scheme is refused.
  EXPECT_EQ(m.kall("main-chrome", "lagre_innstillinger",
                   R"({"nye":{"sok_motor":"egendefinert","sok_egendefinert":"ftp://s/%s"}})"),
            "ok:null");
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":"katt"})"), R"(err:"blokkert URL-skjema")");
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":"http://a b/"})"),
            R"(err:"invalid domain character")");

  // A window without an active tab.
  ASSERT_TRUE(lag_vindu(m.app(), "main-2", std::nullopt).has_value());
  for (const char* kommando : {"naviger", "tilbake", "frem", "last_paa_nytt"}) {
    EXPECT_EQ(m.kall("main-2-chrome", kommando, R"({"input":"x.no"})"), R"(err:"ingen aktiv fane")")
        << kommando;
  }
}

TEST(Navigering, AnInternalPageTabIsNotTurnedIntoAWebPage) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  // Stand in for an internal-page tab: a tab whose label is not "fane-".
  ASSERT_TRUE(app.window("main")
                  ->add_child({.label = "main-settings", .page = shell::AppPage{"settings.html"}}, {0, 114},
                              {1280, 706})
                  .has_value());
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    auto& main = (*vakt)->vinduer.at("main");
    main.fane_etiketter[9] = "main-settings";
    main.fane_nav[9] = FaneNav{};
    main.aktiv = 9;
  }
  EXPECT_EQ(m.kall("main-chrome", "naviger", R"({"input":"https://a.no/"})"), "ok:null");
  const AppState s = m.tilstand();
  const VinduState& main = s.vinduer.at("main");
  ASSERT_EQ(main.fane_etiketter.size(), 3u);
  EXPECT_EQ(main.fane_etiketter.at(2), "fane-2");
  EXPECT_EQ(main.fane_urler.at(2), "https://a.no/");
  EXPECT_EQ(main.aktiv, 2u);
  EXPECT_TRUE(m.d->webview_info("main-settings")->navigations.empty());
}

}  // namespace
}  // namespace tarvo
