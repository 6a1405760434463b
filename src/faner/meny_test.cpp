/*
 * Drives the main menu end to end against a test shell: two bare windows, "main" and "main-2",
 * whose chrome pages call the menu commands as JSON. Each test then reads what came out: the
 * popup's window info, the "snarvei" events that reached each chrome, the shared state and the
 * log. What links the tests is the recorded origin, written when the menu opens and read when an
 * item is chosen, so a choice depends on an earlier opening. The last test skips the commands and
 * runs the build task directly.
 */
#include "src/faner/meny.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/faner/meny_intern.hpp"
#include "src/testing/sider_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MenyMiljo : public ::testing::Test {
 protected:
  // The scale and the position are chosen so that a mix-up of logical and physical pixels, or a
  // forgotten window offset, shows in the expected numbers.
  MenyMiljo() : m({.scale_factor = 1.5, .default_position = {100, 50}}) {
    test::lag_bart_vindu(m, "main");
    test::lag_bart_vindu(m, "main-2");
  }
  // Reads the state anew on each call, so a test can follow the origin from one press to the next.
  std::optional<std::string> opphav() { return m.tilstand().meny_opphavsvindu; }
  FaneMiljo m;
};

TEST_F(MenyMiljo, OpensUnderTheButtonAsAFocusedBorderlessPopup) {
  EXPECT_EQ(m.kall("main-chrome", "aapne_meny_popup", R"({"xLokal": 1000, "yLokal": 66})"), "ok:null");
  const auto info = m.d->window_info("meny-popup");
  ASSERT_TRUE(info.has_value());
  // The button point is scaled, then moved by the window's position: 100 + 1000 * 1.5 = 1600 and
  // 50 + 66 * 1.5 = 149.
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{1600, 149}));
  EXPECT_EQ(info->inner_size, (shell::LogicalSize{240, 420}));
  EXPECT_FALSE(info->spec.decorations);
  EXPECT_FALSE(info->spec.resizable);
  EXPECT_FALSE(info->spec.shadow);
  EXPECT_FALSE(info->spec.transparent);
  EXPECT_TRUE(info->spec.always_on_top);
  EXPECT_TRUE(info->spec.skip_taskbar);
  EXPECT_TRUE(info->focused);
  const auto side = m.d->webview_info("meny-popup");
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(side->url, "tarvo://tarvo.localhost/menu.html");
  EXPECT_TRUE(side->focused);
  EXPECT_EQ(opphav(), "main");
}

TEST_F(MenyMiljo, AMenuOpenedNearTheBottomOfTheScreenLiesOnIt) {
  // The window's chrome sits 300 px above the panel of a 1920 x 1080 screen at scale 1.5.
  m.d->set_work_areas({{{0, 0, 2880, 1560}, 1.5}});
  // The point asked for is 50 + 800 * 1.5 = 1250 down, while the lowest top that fits is 1560 -
  // 630 = 930. The width is 360 physical pixels and ends at 1960, inside 2880, so x stays as it
  // was.
  EXPECT_EQ(m.kall("main-chrome", "aapne_meny_popup", R"({"xLokal": 1000, "yLokal": 800})"), "ok:null");
  const auto info = m.d->window_info("meny-popup");
  ASSERT_TRUE(info.has_value());
  // Asked for at (1600, 1250); 420 logical pixels tall is 630 physical, so its top goes up to 930.
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{1600, 930}));
}

TEST_F(MenyMiljo, TheButtonClosesAnOpenMenuAndOpensNothing) {
  EXPECT_EQ(m.kall("main-chrome", "aapne_meny_popup", R"({"xLokal": 10, "yLokal": 10})"), "ok:null");
  ASSERT_TRUE(m.d->window_info("meny-popup").has_value());
  // The press comes from the other window on purpose: the popup is looked up by its one label, so
  // any window's button closes it.
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_meny_popup", R"({"xLokal": 10, "yLokal": 10})"), "ok:null");
  EXPECT_FALSE(m.d->window_info("meny-popup").has_value());
  EXPECT_EQ(opphav(), "main");  // the closing press is no new origin
  // The next press opens it again, for the new window.
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_meny_popup", R"({"xLokal": 10, "yLokal": 10})"), "ok:null");
  EXPECT_TRUE(m.d->window_info("meny-popup").has_value());
  EXPECT_EQ(opphav(), "main-2");
}

TEST_F(MenyMiljo, ClosesWhenItLosesTheFocusOnly) {
  EXPECT_EQ(m.kall("main-chrome", "aapne_meny_popup", R"({"xLokal": 10, "yLokal": 10})"), "ok:null");
  // Resizing, moving and activating also raise window events; a handler that closed on more than
  // lost focus would fail here.
  m.d->resize("meny-popup", {300, 500});
  m.d->move("meny-popup", {5, 5});
  m.d->activate("meny-popup");
  m.d->idle();
  EXPECT_TRUE(m.d->window_info("meny-popup").has_value());
  m.d->deactivate("meny-popup");
  m.d->idle();
  EXPECT_FALSE(m.d->window_info("meny-popup").has_value());
}

TEST_F(MenyMiljo, ActionsGoToTheWindowThatOpenedTheMenu) {
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_meny_popup", R"({"xLokal": 10, "yLokal": 10})"), "ok:null");
  // Whoever reports the choice, the origin decides where it goes.
  EXPECT_EQ(m.kall("main-chrome", "meny_handlingvalgt", R"({"action": "historikk"})"), "ok:null");
  EXPECT_FALSE(m.d->window_info("meny-popup").has_value());
  EXPECT_THAT(m.hendelser("main-2-chrome", "snarvei"), ElementsAre("\"historikk\""));
  EXPECT_THAT(m.hendelser("main-chrome", "snarvei"), IsEmpty());

  AppState s = m.tilstand();
  // The page must open in the origin only, so the window that reported the choice has not even got
  // a tab record.
  EXPECT_FALSE(s.vinduer.contains("main"));
  EXPECT_EQ(s.vinduer.at("main-2").fane_etiketter,
            (std::map<std::uint32_t, std::string>{{1, "main-2-history"}}));
  EXPECT_EQ(s.vinduer.at("main-2").aktiv, 1u);

  // Again: the tab is only brought to the front. The origin is kept after a choice.
  m.nye_foresporsler();
  // No popup is open this time. Closing is skipped when none is found, and the action is still
  // carried out.
  EXPECT_EQ(m.kall("main-chrome", "meny_handlingvalgt", R"({"action": "historikk"})"), "ok:null");
  EXPECT_EQ(test::antall_som_begynner(m.nye_foresporsler(), "view "), 0);
  // The events add up over the test: one from opening the tab, one from bringing it to the front
  // again.
  EXPECT_EQ(m.hendelser("main-2-chrome", "aktiv-fane-endret").size(), 2u);
  EXPECT_EQ(opphav(), "main-2");
}

TEST_F(MenyMiljo, EachPageItemOpensItsPageAndOtherActionsOnlyReachTheChrome) {
  // The last three open no page. "Historikk" differs from "historikk" only in its capital, which
  // pins that actions are compared exactly.
  for (const char* action :
       {"innstillinger", "bokmerker", "downloads", "ny-fane", "sjekk-oppdatering", "Historikk"}) {
    EXPECT_EQ(m.kall("main-chrome", "meny_handlingvalgt", std::string(R"({"action": ")") + action + "\"}"),
              "ok:null");
  }
  // Never opened: the actions go to "main".
  EXPECT_THAT(m.hendelser("main-chrome", "snarvei"),
              ElementsAre("\"innstillinger\"", "\"bokmerker\"", "\"downloads\"", "\"ny-fane\"",
                          "\"sjekk-oppdatering\"", "\"Historikk\""));
  const AppState s = m.tilstand();
  std::set<std::string> etiketter;
  // Collected into a set, so the check does not depend on the ids the tabs were given.
  for (const auto& [id, l] : s.vinduer.at("main").fane_etiketter) etiketter.insert(l);
  EXPECT_EQ(etiketter, (std::set<std::string>{"main-settings", "main-bokmerker", "main-downloads"}));
}

TEST_F(MenyMiljo, AnOriginWindowThatIsGoneOnlyLogs) {
  // Sets an origin that no window has. The guard lives only as long as this if statement, which
  // matters because the command below takes the same lock.
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->meny_opphavsvindu = "main-9";
  ::testing::internal::CaptureStderr();
  // The command still answers ok, since the page is opened in a task whose failure can only be
  // logged. The action is not redirected to "main" either.
  EXPECT_EQ(m.kall("main-chrome", "meny_handlingvalgt", R"({"action": "historikk"})"), "ok:null");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[meny] historikk feil: ingen vindu\n");
  EXPECT_THAT(m.hendelser("main-chrome", "snarvei"), IsEmpty());
}

TEST_F(MenyMiljo, ABuildFailureIsOnlyLogged) {
  // A web view already holds the popup's label.
  m.d->run_on_main([&] {
    // An ASSERT inside this lambda leaves the lambda only; the test itself would go on.
    ASSERT_TRUE(m.app().window("main")->add_child({.label = "meny-popup", .page = shell::AppPage{"x.html"}},
                                                  {0, 0}, {1, 1}));
  });
  ::testing::internal::CaptureStderr();
  // Called directly, so neither the toggle nor the recording of an origin plays a part.
  aapne_meny_popup_oppgave(m.app(), {0, 0});
  m.d->idle();
  const std::string logg = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(logg, ::testing::StartsWith("[meny_popup] build feilet: "));
  // The label belongs to a child web view, not a window, so this shows that the failed build left
  // no window behind.
  EXPECT_FALSE(m.d->window_info("meny-popup").has_value());
}

}  // namespace
}  // namespace tarvo
