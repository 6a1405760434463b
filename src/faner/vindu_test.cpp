#include "src/faner/vindu.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/faner/fane.hpp"
#include "src/faner/session.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;

TEST(VinduEtikett, FromTheCounter) {
  EXPECT_EQ(vindu_etikett_for_teller(0), "main");
  EXPECT_EQ(vindu_etikett_for_teller(1), "main-2");
  EXPECT_EQ(vindu_etikett_for_teller(9), "main-10");
}

TEST(NyttVindu, NumbersAfterAFreshStartAndNeverReusesALabel) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  AppState s = m.tilstand();
  EXPECT_EQ(s.vindu_teller, 4u);
  std::uint32_t forventet_id = 2;
  for (const char* etikett : {"main-2", "main-3", "main-4"}) {
    ASSERT_TRUE(s.vinduer.contains(etikett)) << etikett;
    const VinduState& v = s.vinduer.at(etikett);
    ASSERT_EQ(v.fane_etiketter.size(), 1u) << etikett;
    EXPECT_EQ(v.aktiv, v.fane_etiketter.begin()->first) << etikett;
    EXPECT_EQ(v.fane_urler.begin()->second, "") << etikett;  // a new-tab page
    EXPECT_EQ(v.fane_etiketter.begin()->first, forventet_id++) << etikett;
    const auto info = m.d->window_info(etikett);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->spec.title, "🔷 Tarvonett 📖");
    EXPECT_EQ(info->inner_size, (shell::LogicalSize{1280, 820}));
    EXPECT_FALSE(info->spec.decorations);
    EXPECT_TRUE(info->spec.resizable);
    const auto chrome = m.d->webview_info(std::string(etikett) + "-chrome");
    ASSERT_TRUE(chrome.has_value());
    EXPECT_EQ(chrome->position, (shell::LogicalPoint{0, 0}));
    EXPECT_EQ(chrome->size, (shell::LogicalSize{1280, 114}));
    EXPECT_EQ(chrome->url, "tarvo://tarvo.localhost/index.html");
  }

  // A closed window takes its registry with it, and its label is not given again.
  // The calling page goes with its window, so its answer is dropped.
  m.d->invoke("main-3-chrome", "vindu_lukk", "{}", std::chrono::milliseconds(200));
  m.d->idle();
  s = m.tilstand();
  EXPECT_FALSE(s.vinduer.contains("main-3"));
  EXPECT_TRUE(s.lukkede_faner.empty());
  EXPECT_EQ(m.kall("main-chrome", "hent_state"), R"(ok:{"faner":[{"id":1,"url":""}],"aktiv":1})");
  EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  EXPECT_TRUE(m.tilstand().vinduer.contains("main-5"));
}

// Closing a window while a tab's view holds its newest address back: the address reaches the session before
// the window goes (the last window's close ends the program, and the next start restores the session).
TEST(VinduLukk, TheAddressATabHoldsBackReachesTheSessionBeforeTheWindowGoes) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  const auto id = aapne_fane(m.app(), "main-2", "https://a.test/side");
  ASSERT_TRUE(id.has_value()) << id.error();
  m.d->hold_url_change(fane_etikett(*id), "https://a.test/side#videre");
  m.d->idle();
  m.d->invoke("main-2-chrome", "vindu_lukk", "{}", std::chrono::milliseconds(200));
  m.d->idle();
  ASSERT_FALSE(m.tilstand().vinduer.contains("main-2"));
  const auto session = les_session(m.app());
  ASSERT_TRUE(session.has_value());
  EXPECT_THAT(session->vinduer,
              ::testing::Contains(::testing::Field(&SessionVindu::faner,
                                                   ::testing::ElementsAre("https://a.test/side#videre"))));
}

TEST(VinduKommandoer, ButtonsActOnTheCallingWindow) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  EXPECT_EQ(m.kall("main-2-chrome", "vindu_maks_toggle"), "ok:null");
  EXPECT_TRUE(m.d->window_info("main-2")->maximized);
  EXPECT_FALSE(m.d->window_info("main")->maximized);
  EXPECT_EQ(m.kall("main-2-chrome", "vindu_maks_toggle"), "ok:null");
  EXPECT_FALSE(m.d->window_info("main-2")->maximized);
  EXPECT_EQ(m.kall("main-2-chrome", "vindu_minimer"), "ok:null");
  EXPECT_TRUE(m.d->window_info("main-2")->minimized);
  EXPECT_FALSE(m.d->window_info("main")->minimized);
}

TEST(LagVindu, PlacesTheWindowRoundingHalvesAwayFromZero) {
  struct Case {
    SkjermPunkt inn;
    shell::PhysicalPoint ut;
  };
  const Case cases[] = {
      {{100.5, -20.5}, {101, -21}},
      {{0.4, -0.4}, {0, 0}},
      {{1e300, -1e300}, {1000000, -1000000}},
  };
  FaneMiljo m;
  int n = 10;
  for (const Case& c : cases) {
    const std::string etikett = "main-" + std::to_string(n++);
    ASSERT_TRUE(lag_vindu(m.app(), etikett, c.inn).has_value());
    m.d->idle();
    EXPECT_EQ(m.d->window_info(etikett)->outer_position, c.ut) << etikett;
    EXPECT_EQ(m.tilstand().vinduer.at(etikett), VinduState{});
  }
}

}  // namespace
}  // namespace tarvo
