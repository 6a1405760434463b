#include "src/faner/dialog_com.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "src/faner/dialog_com_intern.hpp"
#include "src/faner/fane.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using shell::ScriptDialogKind;
using test::FaneMiljo;

// A fresh start whose chrome listens for page notices, and a web-page tab.
class DialogMelding : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.oppsett().has_value());
    m.d->listen("main-chrome", SIDE_MELDING_HENDELSE, true);
    const auto id = aapne_fane(m.app(), "main", "http://127.0.0.1:8080/side.html");
    ASSERT_TRUE(id.has_value()) << id.error();
    fane = *id;
    m.d->idle();
  }
  std::vector<std::string> meldinger() { return m.hendelser("main-chrome", SIDE_MELDING_HENDELSE); }

  FaneMiljo m;
  std::uint32_t fane = 0;
};

TEST_F(DialogMelding, EachKindReachesTheChromeAsItsNoticeAndLeavingTellsNothing) {
  struct Case {
    ScriptDialogKind type;
    std::string tekst;
    std::string payload;                          // empty: no notice
    std::string kilde = "http://127.0.0.1:8080";  // the asking page's address
  };
  const std::string lang(600, 'x');
  const Case tilfeller[] = {
      {ScriptDialogKind::alert, "Hei \"du\"",
       R"("kilde":"127.0.0.1:8080","tekst":"Hei \"du\"","type":"alert")"},
      {ScriptDialogKind::confirm, "Slette?",
       R"("kilde":"127.0.0.1:8080","tekst":"Slette?","type":"confirm")"},
      {ScriptDialogKind::prompt, lang,
       R"("kilde":"127.0.0.1:8080","tekst":")" + std::string(500, 'x') + R"(","type":"prompt")"},
      {ScriptDialogKind::beforeunload, "", ""},
      // The notice names the host, never a user name and password the page's address carries.
      {ScriptDialogKind::alert, "Hei", R"("kilde":"127.0.0.1:8080","tekst":"Hei","type":"alert")",
       "http://bruker:hemmelig@127.0.0.1:8080/side.html"},
  };
  // Each in a tab of its own: a tab that keeps asking is told only once per interval.
  std::size_t antall = 0;
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.payload);
    const auto id = aapne_fane(m.app(), "main", "http://127.0.0.1:8080/side.html");
    ASSERT_TRUE(id.has_value()) << id.error();
    m.d->idle();
    m.d->fire_script_dialog(fane_etikett(*id), c.type, c.kilde, c.tekst);
    m.d->idle();
    const auto alle = meldinger();
    if (c.payload.empty()) {
      EXPECT_EQ(alle.size(), antall);
      continue;
    }
    ASSERT_EQ(alle.size(), ++antall);
    EXPECT_EQ(alle.back(), "{\"id\":" + std::to_string(*id) + "," + c.payload + "}");
  }
  // A tab asking again at once is not told again then: of what it asked meanwhile, the newest is told at the
  // interval's end (an alert, then a confirm answered false: the user sees the confirm).
  m.d->fire_script_dialog(fane_etikett(fane), ScriptDialogKind::alert, "http://127.0.0.1:8080", "en");
  m.d->fire_script_dialog(fane_etikett(fane), ScriptDialogKind::alert, "http://127.0.0.1:8080", "to");
  m.d->fire_script_dialog(fane_etikett(fane), ScriptDialogKind::confirm, "http://127.0.0.1:8080", "tre");
  // Past the interval, with the timer that tells the held-back one done.
  std::this_thread::sleep_for(DIALOG_MELDING_INTERVALL + 100ms);
  m.d->idle();
  const auto alle = meldinger();
  ASSERT_EQ(alle.size(), antall + 2);
  EXPECT_NE(alle[antall].find("\"tekst\":\"en\""), std::string::npos) << alle[antall];
  EXPECT_NE(alle.back().find("\"tekst\":\"tre\",\"type\":\"confirm\""), std::string::npos) << alle.back();
}

// Tabs that keep asking hold no worker of the pool while their held-back notices wait for the interval's
// end (more flooding tabs than the pool has workers), and each tab's newest one is still told then.
TEST_F(DialogMelding, FloodingTabsHoldNoWorkerWhileTheirNoticesWait) {
  std::vector<std::uint32_t> faner{fane};
  for (int i = 0; i < 5; ++i) {
    const auto id = aapne_fane(m.app(), "main", "http://127.0.0.1:8080/side.html");
    ASSERT_TRUE(id.has_value()) << id.error();
    faner.push_back(*id);
  }
  m.d->idle();
  for (const std::uint32_t id : faner) {
    for (const char* tekst : {"en", "to", "tre"}) {
      m.d->fire_script_dialog(fane_etikett(id), ScriptDialogKind::alert, "http://127.0.0.1:8080", tekst);
    }
  }
  EXPECT_TRUE(m.d->workers_idle());
  std::this_thread::sleep_for(DIALOG_MELDING_INTERVALL + 100ms);
  m.d->idle();
  const auto alle = meldinger();
  for (const std::uint32_t id : faner) {
    SCOPED_TRACE(id);
    std::vector<std::string> egne;
    for (const auto& melding : alle) {
      if (melding.starts_with("{\"id\":" + std::to_string(id) + ",")) egne.push_back(melding);
    }
    ASSERT_EQ(egne.size(), 2u);
    EXPECT_NE(egne[0].find("\"tekst\":\"en\""), std::string::npos) << egne[0];
    EXPECT_NE(egne[1].find("\"tekst\":\"tre\""), std::string::npos) << egne[1];
  }
}

TEST_F(DialogMelding, InternalPagesAndTheChromeHaveNoHandler) {
  ASSERT_EQ(m.kall("main-chrome", "aapne_innstillinger_fane"), "ok:null");
  for (const char* webview : {"main-chrome", "main-settings"}) {
    m.d->fire_script_dialog(webview, ScriptDialogKind::alert, "tarvo://tarvo.localhost", "fra egen side");
  }
  m.d->idle();
  EXPECT_TRUE(meldinger().empty());
}

// A page that keeps asking is told once per interval, measured from the last one told.
TEST(DialogMeldingIntervall, OnePerIntervalFromTheLastOneTold) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  std::optional<std::chrono::steady_clock::time_point> sist;
  struct Steg {
    std::chrono::milliseconds etter;
    bool meldes;
  };
  const Steg steg[] = {{0ms, true},   {1ms, false},   {249ms, false},
                       {250ms, true}, {400ms, false}, {500ms, true}};
  for (const Steg& s : steg) {
    SCOPED_TRACE(s.etter.count());
    EXPECT_EQ(dialog_skal_meldes(sist, t0 + s.etter), s.meldes);
  }
  EXPECT_EQ(sist, t0 + 500ms);
}

}  // namespace
}  // namespace tarvo
