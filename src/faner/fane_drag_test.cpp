#include "src/faner/fane_drag.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "src/faner/fane.hpp"
#include "src/faner/fane_drag_intern.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/state.hpp"
#include "src/testing/fane_drag_testkit.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::FaneFlytting;
using test::FaneMiljo;
using test::vent_til;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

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

// The moves that run on a worker and close the tab there (to a new window, dropped on another window, torn
// off), of a tab whose view holds its newest address back, while the main thread keeps the tabs' lock and
// asks the shell inline, as hent_state does for a chrome that asks for the tabs: every inline call on the
// main thread carries out the worker's queued requests first. The worker takes the held address off the
// view and records it itself, so the move completes while the main thread still asks, and the closed tab is
// kept for reopening at that address.
TEST_F(FaneFlytting, AMoveOnAWorkerCompletesWhileMainAsksTheShellUnderTheLockAndKeepsTheHeldAddress) {
  using Oppgave = std::function<void(const shell::App&, std::uint32_t id, const std::string& url)>;
  struct Tilfelle {
    const char* hva;
    Oppgave oppgave;
  };
  const Tilfelle tilfeller[] = {
      {"to a new window",
       [](const shell::App& app, std::uint32_t id, const std::string& url) {
         flytt_fane_til_nytt_vindu_oppgave(app, url, "main", id);
       }},
      {"dropped on another window",
       [this](const shell::App& app, std::uint32_t id, const std::string& url) {
         slipp_fane(app, id, "main", url, main2_id, 1800, 500);
       }},
      {"torn off", [](const shell::App& app, std::uint32_t id,
                      const std::string& url) { riv_av_fane(app, "main", id, url, 700, 600); }},
  };
  // What the two threads share; it outlives a case that gave up on them.
  struct Felles {
    std::promise<void> i_lokka;
    std::promise<void> flyttet;
    std::promise<void> lokka_slutt;
    std::atomic<bool> ferdig_under_laas{false};  // the main thread saw the move complete while it asked
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.hva);
    const auto id = aapne_fane(m.app(), "main", "https://a.test/flytter");
    ASSERT_TRUE(id.has_value()) << id.error();
    const std::string etikett = fane_etikett(*id);
    const std::string holdt = "https://a.test/flytter#steg-" + std::to_string(*id);
    m.d->hold_url_change(etikett, holdt);
    m.d->idle();
    ASSERT_EQ(m.tilstand().vinduer.at("main").fane_urler.at(*id), "https://a.test/flytter");

    const auto felles = std::make_shared<Felles>();
    auto flytting = felles->flyttet.get_future().share();
    m.app().post_main([app = m.app(), felles, flytting] {
      felles->i_lokka.set_value();
      const auto frist = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < frist) {
        {
          auto vakt = app.state<Laas<AppState>>()->laas();
          for (int i = 0; i < 3; ++i) (void)app.webview("fane-1")->title();
        }
        if (flytting.wait_for(0s) == std::future_status::ready) {
          felles->ferdig_under_laas = true;
          break;
        }
      }
      felles->lokka_slutt.set_value();
    });
    ASSERT_EQ(felles->i_lokka.get_future().wait_for(10s), std::future_status::ready);
    m.app().spawn([app = m.app(), felles, oppgave = t.oppgave, id = *id, holdt] {
      oppgave(app, id, holdt);
      felles->flyttet.set_value();
    });
    ASSERT_EQ(flytting.wait_for(15s), std::future_status::ready) << "the move never completed";
    ASSERT_EQ(felles->lokka_slutt.get_future().wait_for(15s), std::future_status::ready);
    EXPECT_TRUE(felles->ferdig_under_laas) << "the move waited for the main thread to stop asking";
    m.d->idle();
    const AppState s = m.tilstand();
    EXPECT_FALSE(s.vinduer.at("main").fane_etiketter.contains(*id));
    ASSERT_FALSE(s.lukkede_faner.empty());
    EXPECT_EQ(s.lukkede_faner.back(), holdt);
  }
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
