#include "src/faner/fane_drag.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/snapshot.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/state.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::FaneMiljo;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

bool vent_til(const std::function<bool()>& ferdig, std::chrono::milliseconds frist = 10s) {
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < slutt) {
    if (ferdig()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return ferdig();
}

// ---- The pieces of the decision ----

TEST(PillPaaSkjermen, ScalesFromTheWindowsOuterCornerAndIsHalfOpen) {
  const PillSkjermRekt p = pill_paa_skjermen({7, 200, 40, 80, 24}, {100, 50, 1.5});
  EXPECT_EQ(p, (PillSkjermRekt{7, 400, 110, 520, 146}));
  struct Case {
    double x, y;
    bool paa;
  };
  const Case punkter[] = {{400, 110, true},  {519.9, 145.9, true}, {520, 120, false},
                          {450, 146, false}, {399.9, 120, false},  {450, 109.9, false}};
  for (const Case& c : punkter) EXPECT_EQ(p.inneholder(c.x, c.y), c.paa) << c.x << "," << c.y;
}

TEST(PillUnder, TheFirstPillInListOrderThatHoldsThePoint) {
  const std::vector<PillSkjermRekt> pille = {{1, 0, 0, 10, 10}, {2, 5, 0, 20, 10}, {3, 30, 0, 40, 10}};
  EXPECT_EQ(pill_under(pille, 6, 5), 1);  // on both the first and the second
  EXPECT_EQ(pill_under(pille, 12, 5), 2);
  EXPECT_EQ(pill_under(pille, 25, 5), std::nullopt);
  EXPECT_EQ(pill_under({}, 6, 5), std::nullopt);
}

TEST(GhostAdresse, TitleAndIconArePercentEncoded) {
  EXPECT_EQ(ghost_adresse("a&b c", ""), "drag-ghost.html?t=a%26b%20c&f=");
  EXPECT_EQ(ghost_adresse("Blåbær", "https://x.test/i.ico?a=1"),
            "drag-ghost.html?t=Bl%C3%A5b%C3%A6r&f=https%3A%2F%2Fx.test%2Fi.ico%3Fa%3D1");
}

TEST(OverDropMaal, AnotherBrowserWindowOrAPillOfTheSource) {
  using shell::NativeWindowId;
  DragSporing d{.app = FaneMiljo().app(),
                .fane_id = 2,
                .vindu = "main",
                .url = "https://a.test/",
                .tittel = "",
                .favicon = "",
                .pille = {{7, 300, 105, 380, 125}},
                .andre_vinduer = {NativeWindowId{2}},
                .kilde_hwnd = NativeWindowId{1},
                .ferdig = nullptr};
  struct Case {
    const char* navn;
    NativeWindowId under;
    double x, y;
    bool maal;
  };
  const Case tilfeller[] = {
      {"a pill of the source", NativeWindowId{1}, 310, 110, true},
      {"the source outside its pills", NativeWindowId{1}, 500, 400, false},
      {"another browser window", NativeWindowId{2}, 310, 110, true},
      {"a window opened after the start (or a popup)", NativeWindowId{3}, 310, 110, false},
      {"the desktop or another program", NativeWindowId::none, 310, 110, false},
  };
  for (const Case& c : tilfeller) EXPECT_EQ(over_drop_maal(d, c.under, c.x, c.y), c.maal) << c.navn;
}

TEST(SlippHandlingValg, EachDropPoint) {
  const VinduPosisjon kilde{100, 50, 1.5};  // the chrome ends at 50 + 114 * 1.5 = 221
  struct Case {
    const char* navn;
    std::optional<std::string> maal;
    std::optional<VinduPosisjon> posisjon;
    double y;
    SlippHandling ut;
  };
  const Case tilfeller[] = {
      {"own tab strip", "main", kilde, 120, SlippHandling::ingenting},
      {"own chrome's last row", "main", kilde, 220.9, SlippHandling::ingenting},
      {"own page area's first row", "main", kilde, 221, SlippHandling::riv_av},
      {"own page area", "main", kilde, 600, SlippHandling::riv_av},
      {"own window, position unknown", "main", std::nullopt, 600, SlippHandling::ingenting},
      {"another window's strip", "main-2", std::nullopt, 120, SlippHandling::flytt},
      {"another window's page", "main-2", std::nullopt, 600, SlippHandling::flytt},
      {"the desktop, a popup or another program", std::nullopt, std::nullopt, 120, SlippHandling::riv_av},
  };
  for (const Case& c : tilfeller) EXPECT_EQ(slipp_handling(c.maal, "main", c.posisjon, c.y), c.ut) << c.navn;
}

TEST(RivAvPosisjon, OffsetFromTheDropPointAndClampedAtZero) {
  struct Case {
    double x, y;
    double ut_x, ut_y;
  };
  const Case tilfeller[] = {
      {900, 500, 760, 484}, {100, 10, 0, 0}, {-300, 400, 0, 384}, {500, -40, 360, 0}, {140, 16, 0, 0}};
  for (const Case& c : tilfeller) {
    const SkjermPunkt p = riv_av_posisjon(c.x, c.y);
    EXPECT_EQ(p.x, c.ut_x) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.ut_y) << c.x << "," << c.y;
  }
}

// ---- The program: two windows on the headless desktop ----
//
// "main" (outer corner at (100, 100), scale 1) holds the new-tab page (tab 1) and a web page (tab 2);
// "main-2" holds its new-tab page (tab 3). The desktop answers the window under a point by x alone:
// "main" left of 1400, "main-2" from 1400 to 2800, nothing (the desktop) beyond.
class FaneFlytting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.oppsett().has_value());
    const auto id = aapne_fane(m.app(), "main", "https://a.test/side");
    ASSERT_TRUE(id.has_value()) << id.error();
    ASSERT_EQ(*id, 2u);
    ASSERT_TRUE(aktiver_fane(m.app(), "main", 2).has_value());
    ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
    main_id = m.app().window("main")->native_id();
    main2_id = m.app().window("main-2")->native_id();
    m.d->set_top_level_at([this](shell::PhysicalPoint p) { return vindu_ved(p); });
    m.d->idle();
  }

  void TearDown() override {
    m.d->set_left_button(false);
    EXPECT_TRUE(vent_til([] { return aktive_drag_sporinger() == 0; })) << "a tracking thread still runs";
    m.d->idle();
  }

  shell::NativeWindowId vindu_ved(shell::PhysicalPoint p) const {
    if (p.x < 1400) return main_id;
    if (p.x < 2800) return main2_id;
    return shell::NativeWindowId::none;
  }

  bool logget(const std::string& linje) {
    const auto logg = m.d->request_log();
    return std::find(logg.begin(), logg.end(), linje) != logg.end();
  }

  // The ghost placed beside the cursor at (x, y) by a request made after the first `fra` of the log.
  bool vent_paa_ghost_ved(std::int32_t x, std::int32_t y, std::size_t fra) {
    const std::string linje = "position drag-ghost " + std::to_string(x + 12) + "," + std::to_string(y + 18);
    return vent_til([&] {
      const auto logg = m.d->request_log();
      return fra < logg.size() &&
             std::find(logg.begin() + static_cast<std::ptrdiff_t>(fra), logg.end(), linje) != logg.end();
    });
  }

  // A drag of tab 2: pressed at (start), pulled to `via` points and released at `slipp`. Gives the
  // command's answer and what the program wrote to the standard error stream.
  std::pair<std::string, std::string> dra(shell::PhysicalPoint start, std::vector<shell::PhysicalPoint> via,
                                          shell::PhysicalPoint slipp, const std::string& pille = "[]",
                                          std::uint32_t fane = 2,
                                          const std::function<void()>& underveis = nullptr) {
    ::testing::internal::CaptureStderr();
    m.d->set_cursor(start);
    m.d->set_left_button(true);
    const std::string svar = m.kall("main-chrome", "start_fane_drag",
                                    R"({"id": )" + std::to_string(fane) +
                                        R"(, "tittel": "a&b c", "favicon": "", "pille": )" + pille + "}");
    if (svar == "ok:null") {
      EXPECT_TRUE(vent_paa_ghost_ved(start.x, start.y, 0)) << "the ghost never came beside the cursor";
      if (underveis) underveis();
      via.push_back(slipp);
      for (const auto& p : via) {
        // The ghost page has taken every glow sent so far.
        m.d->idle();
        while (m.d->answer_eval("drag-ghost", "true")) {
        }
        const std::size_t fra = m.d->request_log().size();
        m.d->set_cursor(p);
        EXPECT_TRUE(vent_paa_ghost_ved(p.x, p.y, fra)) << p.x << "," << p.y;
      }
    }
    m.d->set_left_button(false);
    EXPECT_TRUE(vent_til([] { return aktive_drag_sporinger() == 0; }));
    m.d->idle();
    return {svar, ::testing::internal::GetCapturedStderr()};
  }

  // The glow scripts sent to the ghost page, in order.
  std::vector<std::string> glod() {
    std::vector<std::string> ut;
    for (const auto& linje : m.d->request_log()) {
      if (linje.starts_with("eval-result drag-ghost ")) ut.push_back(linje.substr(23));
    }
    return ut;
  }

  FaneMiljo m;
  shell::NativeWindowId main_id{};
  shell::NativeWindowId main2_id{};
};

TEST_F(FaneFlytting, MoveToNewWindowOpensTheLiveAddressThereAndClosesTheOldTabAfter) {
  // The tab has navigated on since the registry last heard of it: its web view's address is the one moved.
  m.d->set_page_url("fane-2", "https://a.test/videre");
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": 2})"), "ok:null");
  const AppState s = m.tilstand();
  ASSERT_TRUE(s.vinduer.contains("main-3"));
  const VinduState& ny = s.vinduer.at("main-3");
  ASSERT_EQ(ny.fane_etiketter.size(), 1u);
  EXPECT_EQ(ny.fane_urler.begin()->second, "https://a.test/videre");
  EXPECT_EQ(ny.aktiv, ny.fane_etiketter.begin()->first);
  const VinduState& gammel = s.vinduer.at("main");
  EXPECT_THAT(gammel.fane_etiketter, ElementsAre(std::pair<const std::uint32_t, std::string>{1, "fane-1"}));
  EXPECT_EQ(gammel.aktiv, 1u);
  EXPECT_THAT(s.lukkede_faner, ElementsAre("https://a.test/side"));
  // Opened first, closed after.
  const auto logg = m.d->request_log();
  const auto bygd = std::find(logg.begin(), logg.end(), "build main-3");
  const auto lukket = std::find(logg.begin(), logg.end(), "close-view fane-2");
  ASSERT_NE(bygd, logg.end());
  ASSERT_NE(lukket, logg.end());
  EXPECT_LT(bygd, lukket);
}

TEST_F(FaneFlytting, MoveAndDragRefuseInTheirOrder) {
  ASSERT_EQ(m.kall("main-2-chrome", "aapne_innstillinger_fane"), "ok:null");
  std::uint32_t innstillinger = 0;
  const AppState foer = m.tilstand();
  for (const auto& [id, l] : foer.vinduer.at("main-2").fane_etiketter) {
    if (l == "main-2-settings") innstillinger = id;
  }
  ASSERT_NE(innstillinger, 0u);
  struct Case {
    const char* navn;
    std::uint32_t id;
    std::string flytt, dra;
  };
  const Case tilfeller[] = {
      {"unknown id", 99, "fane finnes ikke", "fane finnes ikke"},
      {"internal page", innstillinger, "kan bare flytte vanlige nettsidefaner",
       "kan bare dra vanlige nettsidefaner"},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": )" + id + "}"),
              "err:\"" + c.flytt + "\"");
    EXPECT_EQ(m.kall("main-chrome", "start_fane_drag",
                     R"({"id": )" + id + R"(, "tittel": "", "favicon": "", "pille": []})"),
              "err:\"" + c.dra + "\"");
  }
  // A window of one tab: tab 1 of main once tab 2 has gone.
  ASSERT_TRUE(lukk_fane_i(m.app(), "main", 2).has_value());
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": 1})"),
            "err:\"kan ikke flytte den eneste fanen i vinduet\"");
  EXPECT_EQ(
      m.kall("main-chrome", "start_fane_drag", R"({"id": 1, "tittel": "", "favicon": "", "pille": []})"),
      "err:\"kan ikke dra den eneste fanen i vinduet\"");
  // A tab whose web view is gone while the registry still lists it.
  ASSERT_TRUE(aapne_fane(m.app(), "main", "https://b.test/").has_value());
  const std::uint32_t b = m.tilstand().fane_teller;
  ASSERT_TRUE(m.app().webview(fane_etikett(b))->close().has_value());
  m.d->idle();
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": )" + std::to_string(b) + "}"),
            "err:\"fant ingen URL for fanen\"");
  EXPECT_EQ(m.kall("main-chrome", "start_fane_drag",
                   R"({"id": )" + std::to_string(b) + R"(, "tittel": "", "favicon": "", "pille": []})"),
            "err:\"fant ingen URL for fanen\"");
  // A malformed pill list fails before any check, also for a tab that does not exist.
  const std::string svar = m.kall("main-chrome", "start_fane_drag",
                                  R"({"id": 99, "tittel": "", "favicon": "", "pille": [{"gruppeId": 1}]})");
  EXPECT_THAT(svar, HasSubstr("pille"));
  EXPECT_THAT(svar, Not(HasSubstr("fane finnes ikke")));
  EXPECT_FALSE(m.d->window_info("drag-ghost").has_value()) << "no drag started";
  EXPECT_FALSE(m.tilstand().vinduer.contains("main-3")) << "no window opened";
}

// Every window in the registry holds at least one tab, and the shell has no browser window the registry
// lacks.
void ingen_tomme_vinduer(FaneMiljo& m) {
  const AppState s = m.tilstand();
  for (const auto& [etikett, vs] : s.vinduer) {
    EXPECT_FALSE(vs.fane_etiketter.empty()) << etikett << " has no tab";
    EXPECT_TRUE(vs.aktiv.has_value()) << etikett << " shows no tab";
  }
  for (const char* etikett : {"main", "main-2", "main-3", "main-4"}) {
    EXPECT_EQ(m.d->window_info(etikett).has_value(), s.vinduer.contains(etikett)) << etikett;
  }
}

TEST_F(FaneFlytting, TheNewTabPageMovesAsTheNewTabPage) {
  // Tab 1 of main shows the new-tab page; its web view reports the page's local address.
  ASSERT_EQ(m.d->webview_info("fane-1")->url, "tarvo://tarvo.localhost/nyfane.html");
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": 1})"), "ok:null");
  m.d->idle();
  const AppState s = m.tilstand();
  ASSERT_TRUE(s.vinduer.contains("main-3")) << "no new window";
  const VinduState& ny = s.vinduer.at("main-3");
  ASSERT_EQ(ny.fane_etiketter.size(), 1u);
  const std::uint32_t id = ny.fane_etiketter.begin()->first;
  EXPECT_EQ(ny.aktiv, id);
  EXPECT_EQ(ny.fane_urler.at(id), "") << "a new-tab page keeps the empty address";
  EXPECT_EQ(m.d->webview_info(fane_etikett(id))->url, "tarvo://tarvo.localhost/nyfane.html");
  EXPECT_THAT(s.vinduer.at("main").fane_etiketter,
              ElementsAre(std::pair<const std::uint32_t, std::string>{2, "fane-2"}));
  EXPECT_EQ(s.vinduer.at("main").aktiv, 2u);
  ingen_tomme_vinduer(m);
}

TEST_F(FaneFlytting, ATabThatHasNotCommittedMovesWithTheAddressItWasAskedToLoad) {
  // A tab a link opened a moment ago: its web view has committed nothing yet.
  ASSERT_TRUE(aapne_fane(m.app(), "main", "https://b.test/ny").has_value());
  const std::uint32_t b = m.tilstand().fane_teller;
  m.d->set_page_url(fane_etikett(b), "");
  ASSERT_EQ(m.app().webview(fane_etikett(b))->url(), "");
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": )" + std::to_string(b) + "}"),
            "ok:null");
  m.d->idle();
  AppState s = m.tilstand();
  ASSERT_TRUE(s.vinduer.contains("main-3"));
  EXPECT_EQ(s.vinduer.at("main-3").fane_urler.begin()->second, "https://b.test/ny");
  EXPECT_FALSE(s.vinduer.at("main").fane_etiketter.contains(b));

  // A navigation the hook let start, not committed yet, in a tab whose first page never committed: the
  // address asked for last is the one moved. One that did commit is moved as committed.
  ASSERT_TRUE(aapne_fane(m.app(), "main", "https://c.test/foerst").has_value());
  const std::uint32_t c = m.tilstand().fane_teller;
  m.d->set_page_url(fane_etikett(c), "");
  ASSERT_TRUE(m.d->fire_navigation(fane_etikett(c), "https://c.test/saa"));
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": )" + std::to_string(c) + "}"),
            "ok:null");
  m.d->idle();
  s = m.tilstand();
  ASSERT_TRUE(s.vinduer.contains("main-4"));
  EXPECT_EQ(s.vinduer.at("main-4").fane_urler.begin()->second, "https://c.test/saa");
  ingen_tomme_vinduer(m);
}

TEST_F(FaneFlytting, AnAddressNoTabMayOpenBuildsNoWindow) {
  struct Case {
    const char* url;
    const char* feil;
  };
  const Case tilfeller[] = {{"tarvo://tarvo.localhost/nyfane.html", "blokkert URL-skjema: tarvo"},
                            {"file:///etc/passwd", "blokkert URL-skjema: file"},
                            {"about:blank", "blokkert URL-skjema: about"}};
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.url);
    const auto r = aapne_nytt_vindu(m.app(), std::string(c.url), std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.feil);
  }
  m.d->idle();
  for (const auto& linje : m.d->request_log()) EXPECT_FALSE(linje.starts_with("build main-3")) << linje;
  EXPECT_EQ(m.tilstand().vinduer.size(), 2u);
  ingen_tomme_vinduer(m);
}

TEST_F(FaneFlytting, AWindowWhoseTabCannotOpenIsClosedAgain) {
  // The new window's tab will be the next id's.
  const std::string neste = fane_etikett(m.tilstand().fane_teller + 1);
  m.d->fail_builds(neste, 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": 2})"), "ok:null");
  m.d->idle();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::StartsWith("[flytt-fane] kunne ikke åpne nytt vindu: "));
  EXPECT_TRUE(logget("build main-3")) << "the window was built first";
  EXPECT_TRUE(logget("close main-3")) << "and closed again";
  EXPECT_TRUE(m.tilstand().vinduer.at("main").fane_etiketter.contains(2)) << "the tab stays";
  ingen_tomme_vinduer(m);
}

TEST_F(FaneFlytting, AMoveWhoseWindowCannotOpenLeavesTheTab) {
  m.d->fail_builds("main-3", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(m.kall("main-chrome", "flytt_fane_til_nytt_vindu", R"({"id": 2})"), "ok:null");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::StartsWith("[flytt-fane] kunne ikke åpne nytt vindu: "));
  EXPECT_TRUE(m.tilstand().vinduer.at("main").fane_etiketter.contains(2));
  EXPECT_THAT(m.tilstand().lukkede_faner, IsEmpty());
}

TEST_F(FaneFlytting, TheGhostIsBuiltFollowsTheCursorAndGlowsOverTargetsOnly) {
  std::optional<shell::headless::WindowInfo> ghost;
  std::optional<shell::headless::WebViewInfo> side;
  const auto [svar, logg] =
      dra({300, 150}, {{500, 500}, {1500, 300}, {1600, 600}, {500, 500}, {320, 110}, {330, 115}}, {500, 150},
          R"([{"gruppeId": 7, "x": 200, "y": 5, "w": 80, "h": 20}])", 2, [&] {
            ghost = m.d->window_info("drag-ghost");
            side = m.d->webview_info("drag-ghost");
          });
  ASSERT_EQ(svar, "ok:null");
  ASSERT_TRUE(ghost.has_value());
  EXPECT_EQ(ghost->inner_size, (shell::LogicalSize{250, 40}));
  EXPECT_FALSE(ghost->spec.decorations);
  EXPECT_FALSE(ghost->spec.resizable);
  EXPECT_FALSE(ghost->spec.shadow);
  EXPECT_TRUE(ghost->spec.transparent);
  EXPECT_TRUE(ghost->spec.always_on_top);
  EXPECT_TRUE(ghost->spec.skip_taskbar);
  EXPECT_FALSE(ghost->spec.focused);
  EXPECT_TRUE(ghost->visible);
  EXPECT_TRUE(ghost->ignore_cursor_events);
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(side->url, "tarvo://tarvo.localhost/drag-ghost.html?t=a%26b%20c&f=");
  // Over main-2 (twice in a row: told once), back over the source's page, then onto the pill (300-380 x
  // 105-125 on the screen) and on along it (told once), then off it over the source's strip.
  EXPECT_EQ(glod(), (std::vector<std::string>{glod_skript(true), glod_skript(false), glod_skript(true),
                                              glod_skript(false)}));
  EXPECT_EQ(glod_skript(true), "window.settMaal&&(window.settMaal(true),true)");
  EXPECT_TRUE(logget("close drag-ghost"));
  // Released over the source's own strip: nothing changes.
  EXPECT_EQ(logg, "");
  const AppState s = m.tilstand();
  EXPECT_EQ(s.vinduer.size(), 2u);
  EXPECT_EQ(s.vinduer.at("main").fane_etiketter.size(), 2u);
  EXPECT_EQ(s.vinduer.at("main").aktiv, 2u);
  EXPECT_THAT(s.lukkede_faner, IsEmpty());
}

TEST_F(FaneFlytting, AGlowTheGhostPageDidNotTakeIsSentAgainUntilItDoes) {
  const auto [svar, logg] = dra({300, 150}, {}, {1500, 300}, "[]", 2, [&] {
    m.d->set_cursor(shell::PhysicalPoint{1500, 300});
    // Over main-2: the glow goes out; a page still loading answers nothing, so it goes again, once per
    // answer, until the page takes it.
    for (int gang = 1; gang <= 3; ++gang) {
      EXPECT_TRUE(vent_til([&] { return glod().size() == static_cast<std::size_t>(gang); })) << gang;
      EXPECT_TRUE(vent_til([&] { return m.d->answer_eval("drag-ghost", gang < 3 ? "null" : "true"); }));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(glod(), std::vector<std::string>(3, glod_skript(true)));
  });
  ASSERT_EQ(svar, "ok:null");
}

TEST_F(FaneFlytting, ADropOnAnotherWindowMovesTheTabThereAndFocusesIt) {
  const auto [svar, logg] = dra({300, 150}, {}, {1500, 700});
  ASSERT_EQ(svar, "ok:null");
  EXPECT_EQ(logg, "");
  const AppState s = m.tilstand();
  const VinduState& maal = s.vinduer.at("main-2");
  ASSERT_EQ(maal.fane_etiketter.size(), 2u);
  const std::uint32_t ny = maal.fane_etiketter.rbegin()->first;
  EXPECT_EQ(maal.fane_urler.at(ny), "https://a.test/side");
  EXPECT_EQ(maal.aktiv, ny);
  EXPECT_FALSE(s.vinduer.at("main").fane_etiketter.contains(2));
  EXPECT_EQ(s.vinduer.at("main").aktiv, 1u);
  EXPECT_TRUE(logget("focus main-2"));
  EXPECT_EQ(s.vinduer.size(), 2u);
}

TEST_F(FaneFlytting, ADropOnAnotherWindowWhereTheTabCannotOpenLeavesTheTab) {
  m.d->fail_builds(fane_etikett(m.tilstand().fane_teller + 1), 1);
  const auto [svar, logg] = dra({300, 150}, {}, {1500, 700});
  ASSERT_EQ(svar, "ok:null");
  const AppState s = m.tilstand();
  EXPECT_TRUE(s.vinduer.at("main").fane_etiketter.contains(2));
  EXPECT_EQ(s.vinduer.at("main").aktiv, 2u);
  EXPECT_EQ(s.vinduer.at("main-2").fane_etiketter.size(), 1u);
  EXPECT_THAT(s.lukkede_faner, IsEmpty());
}

TEST_F(FaneFlytting, ADropOnTheOwnPageAreaOrTheDesktopTearsTheTabOffAtTheDropPoint) {
  struct Case {
    const char* navn;
    shell::PhysicalPoint slipp;
    shell::PhysicalPoint vindu;
  };
  // main's chrome covers y 100 to 213 on the screen; its page area begins at 214.
  const Case tilfeller[] = {
      {"own page area", {900, 500}, {760, 484}},
      {"own page area's first row", {100, 214}, {0, 198}},
      {"the desktop", {3000, 10}, {2860, 0}},
  };
  std::uint32_t vindu_nr = 3;
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    // A tab to drag each time: the one dragged before has gone.
    const auto id = aapne_fane(m.app(), "main", "https://a.test/" + std::to_string(vindu_nr));
    ASSERT_TRUE(id.has_value());
    const auto [svar, logg] = dra({300, 150}, {}, c.slipp, "[]", *id);
    ASSERT_EQ(svar, "ok:null");
    const std::string etikett = "main-" + std::to_string(vindu_nr++);
    const AppState s = m.tilstand();
    ASSERT_TRUE(s.vinduer.contains(etikett));
    EXPECT_EQ(s.vinduer.at(etikett).fane_urler.begin()->second,
              "https://a.test/" + std::to_string(vindu_nr - 1));
    EXPECT_EQ(m.d->window_info(etikett)->outer_position, c.vindu);
    EXPECT_FALSE(s.vinduer.at("main").fane_etiketter.contains(*id));
  }
}

TEST(InnePaaSkjermen, TheWindowIsMovedOnlyAsFarAsItMustToLieOnTheWorkArea) {
  // A work area below a 40-pixel panel on a 1920 x 1080 screen; a second screen to its right at scale 1.5.
  const shell::WorkArea venstre{{0, 40, 1920, 1040}, 1.0};
  const shell::WorkArea hoyre{{1920, 0, 2560, 1440}, 1.5};
  struct Case {
    const char* navn;
    shell::WorkArea flate;
    SkjermPunkt inn;
    shell::LogicalSize storrelse;
    SkjermPunkt ut;
  };
  const Case tilfeller[] = {
      {"fits where it is", venstre, {100, 100}, {1280, 820}, {100, 100}},
      {"past the right edge", venstre, {1500, 100}, {1280, 820}, {640, 100}},
      {"past the bottom edge", venstre, {100, 900}, {1280, 820}, {100, 260}},
      {"under the panel", venstre, {100, 0}, {1280, 820}, {100, 40}},
      {"corner off both edges", venstre, {1900, 1070}, {1280, 820}, {640, 260}},
      {"taller than the area: the top stays on it", venstre, {100, 500}, {800, 2000}, {100, 40}},
      {"the other screen counts its scale", hoyre, {4000, 1000}, {1280, 820}, {2560, 210}},
      {"left of the other screen", hoyre, {1000, 0}, {1280, 820}, {1920, 0}},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const SkjermPunkt p = inne_paa_skjermen(c.inn, c.flate, c.storrelse);
    EXPECT_EQ(p.x, c.ut.x);
    EXPECT_EQ(p.y, c.ut.y);
  }
}

TEST_F(FaneFlytting, ATornOffWindowLiesOnTheScreenUnderTheDropPoint) {
  // Two screens side by side: 2800 x 1400 and, to its right, 1920 x 1080 with a 30-pixel panel on top.
  m.d->set_work_areas({{{0, 0, 2800, 1400}, 1.0}, {{2800, 30, 1920, 1050}, 1.0}});
  struct Case {
    const char* navn;
    shell::PhysicalPoint slipp;
    shell::PhysicalPoint vindu;
  };
  const Case tilfeller[] = {
      {"near the bottom of main's page area", {900, 1300}, {760, 580}},
      {"near the right edge of the desktop", {4700, 500}, {3440, 260}},
      {"under the other screen's panel", {3000, 35}, {2860, 30}},
  };
  std::uint32_t vindu_nr = 3;
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const auto id = aapne_fane(m.app(), "main", "https://a.test/" + std::to_string(vindu_nr));
    ASSERT_TRUE(id.has_value());
    // The page area of main reaches down to 1400 here.
    if (c.slipp.x < 1400) m.d->resize("main", {1280, 1300});
    const auto [svar, logg] = dra({300, 150}, {}, c.slipp, "[]", *id);
    ASSERT_EQ(svar, "ok:null");
    const std::string etikett = "main-" + std::to_string(vindu_nr++);
    ASSERT_TRUE(m.tilstand().vinduer.contains(etikett));
    EXPECT_EQ(m.d->window_info(etikett)->outer_position, c.vindu);
  }
}

TEST_F(FaneFlytting, ADropOnAPillBookmarksThePageInThatGroupAndTakesItsSnapshot) {
  const auto db = m.app().try_state<BokmerkeDb>();
  ASSERT_TRUE(db) << "the setup hook opened no bookmark database";
  const auto gruppe = db->lag_gruppe("Lesestoff");
  ASSERT_TRUE(gruppe.has_value()) << gruppe.error();
  // Both windows show the pills: both chromes hear of the new bookmark.
  for (const char* chrome : {"main-chrome", "main-2-chrome"}) m.d->listen(chrome, "bokmerke-lagt-til", true);
  // The tab's address as its navigation recorded it.
  if (auto vakt = m.app().state<FaneUrlKart>()->laas()) (**vakt)[2] = "https://a.test/side";
  // The pill at (200, 5) 80 x 20 in the chrome lies at 300-380 x 105-125 on the screen.
  const std::string pille = R"([{"gruppeId": 99, "x": 0, "y": 0, "w": 1, "h": 1}, {"gruppeId": )" +
                            std::to_string(gruppe->id) + R"(, "x": 200, "y": 5, "w": 80, "h": 20}])";
  auto isolert = [&] { return m.d->webview_info("fane-2")->evaluated_isolated; };
  for (int gang = 1; gang <= 2; ++gang) {
    SCOPED_TRACE(gang);
    const auto [svar, logg] = dra({300, 150}, {}, {310, 110}, pille);
    ASSERT_EQ(svar, "ok:null");
    const auto bokmerker = db->hent_gruppe(gruppe->id);
    ASSERT_TRUE(bokmerker.has_value());
    // The same page on the same pill again finds the bookmark it made the first time.
    ASSERT_EQ(bokmerker->size(), 1u);
    const std::int64_t id = bokmerker->front().id;
    EXPECT_EQ(bokmerker->front().url, "https://a.test/side");
    EXPECT_EQ(bokmerker->front().tittel, "a&b c");
    EXPECT_EQ(logg, "");
    for (const char* chrome : {"main-chrome", "main-2-chrome"})
      EXPECT_EQ(m.hendelser(chrome, "bokmerke-lagt-til"),
                std::vector<std::string>(gang, R"({"gruppeId":)" + std::to_string(gruppe->id) + "}"))
          << chrome;
    const AppState s = m.tilstand();
    EXPECT_EQ(s.vinduer.at("main").fane_etiketter.size(), 2u);
    EXPECT_EQ(s.vinduer.at("main").aktiv, 2u);
    if (gang == 1) {
      // The dropped tab is asked for its page, which is the bookmark's and loaded: the snapshot script
      // runs there and its article is stored.
      ASSERT_TRUE(vent_til([&] {
        m.d->idle();
        return m.d->pending_evals("fane-2") == 1;
      }));
      ASSERT_TRUE(m.d->answer_eval("fane-2", nlohmann::json(R"(["https://a.test/side","complete"])").dump()));
      ASSERT_FALSE(isolert().empty());
      EXPECT_EQ(isolert().back(), snapshot_skript());
      const std::string artikkel = "Artikkelen om siden. " + std::string(240, 'x');
      ASSERT_TRUE(m.d->answer_eval(
          "fane-2", nlohmann::json(nlohmann::json{{"ok", true}, {"markdown", artikkel}}.dump()).dump()));
      EXPECT_TRUE(vent_til([&] {
        const auto lagret = db->hent_snapshot(id);
        return lagret && *lagret && (*lagret)->markdown == artikkel;
      }));
      EXPECT_FALSE(m.d->window_info("bm-bekreft"));
    } else {
      // Now it has one: the question whether to take it anew, over the window, and no capture yet.
      EXPECT_TRUE(vent_til([&] {
        m.d->idle();
        return m.d->window_info("bm-bekreft").has_value();
      }));
      ASSERT_TRUE(m.d->webview_info("bm-bekreft"));
      EXPECT_EQ(m.d->webview_info("bm-bekreft")->url,
                "tarvo://tarvo.localhost/bekreft.html?bm=" + std::to_string(id) + "&fane=2&tittel=a%26b%20c");
      EXPECT_EQ(m.d->pending_evals("fane-2"), 0u);
      const std::vector<std::string> kjort = isolert();
      EXPECT_EQ(std::count(kjort.begin(), kjort.end(), snapshot_skript()), 1);
    }
  }
}

TEST_F(FaneFlytting, APillDropThatCannotBeStoredOrIsNoWebPageChangesNothing) {
  m.d->listen("main-chrome", "bokmerke-lagt-til", true);
  ::testing::internal::CaptureStderr();
  // A group that no longer exists.
  slipp_paa_pill(m.app(), "main", 2, 4711, "https://a.test/side", "A", "");
  // Not a web page: never bookmarked, and nothing said.
  slipp_paa_pill(m.app(), "main", 2, 1, "tarvo://tarvo.localhost/nyfane.html", "", "");
  slipp_paa_pill(m.app(), "main", 2, 1, "htt", "", "");
  m.d->idle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[pill-dropp] kunne ikke lagre bokmerke: FOREIGN KEY constraint failed\n");
  EXPECT_THAT(m.hendelser("main-chrome", "bokmerke-lagt-til"), IsEmpty());
  EXPECT_THAT(m.app().try_state<BokmerkeDb>()->hent_alle(std::nullopt).value(), IsEmpty());
}

TEST(SlippPaaPill, WithoutTheBookmarkDatabaseItOnlySaysSo) {
  FaneMiljo m({}, /*data_mappe=*/false);
  m.d->set_app_data_dir(std::nullopt);  // no application folder: no database
  ASSERT_TRUE(m.oppsett().has_value());
  ASSERT_FALSE(m.app().try_state<BokmerkeDb>());
  ::testing::internal::CaptureStderr();
  slipp_paa_pill(m.app(), "main", 1, 1, "https://a.test/", "A", "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[pill-dropp] bokmerke-DB ikke åpnet\n");
}

TEST_F(FaneFlytting, WithoutAReadableCursorTheDragEndsAsACancel) {
  ::testing::internal::CaptureStderr();
  m.d->set_cursor(std::nullopt);
  m.d->set_left_button(false);
  EXPECT_EQ(
      m.kall("main-chrome", "start_fane_drag", R"({"id": 2, "tittel": "", "favicon": "", "pille": []})"),
      "ok:null");
  EXPECT_TRUE(vent_til([] { return aktive_drag_sporinger() == 0; }));
  m.d->idle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[drag] markøren kan ikke leses: dra avbrutt, fanen blir der den er\n");
  const AppState s = m.tilstand();
  EXPECT_EQ(s.vinduer.size(), 2u);
  EXPECT_TRUE(s.vinduer.at("main").fane_etiketter.contains(2));
  // The ghost of a drag that ended before it was built does not stay.
  EXPECT_TRUE(vent_til([&] { return !m.app().window("drag-ghost").has_value(); }));
}

}  // namespace
}  // namespace tarvo
