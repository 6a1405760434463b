#include "src/faner/new_window_com.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "src/faner/fane.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::HasSubstr;

// A fresh start ("main" with its new-tab page), a second window "main-2", and a web-page tab there whose
// page asks for new windows.
class NyttVinduForesporsel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.oppsett().has_value());
    ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
    const auto id = aapne_fane(m.app(), "main-2", "https://side.test/lenker.html");
    ASSERT_TRUE(id.has_value()) << id.error();
    side = *id;
    m.d->idle();
  }

  // Fires a request from the page and waits for what it started; gives whether it was handled and what was
  // written to the standard error stream meanwhile.
  std::pair<bool, std::string> be_om(std::string_view webview, std::string uri, bool gesture = true) {
    ::testing::internal::CaptureStderr();
    const bool handled = m.d->fire_new_window(webview, std::move(uri), gesture);
    m.d->idle();
    return {handled, ::testing::internal::GetCapturedStderr()};
  }

  bool aapnet_popup() {
    for (const auto& linje : m.d->request_log()) {
      if (linje.starts_with("popup ")) return true;
    }
    return false;
  }

  FaneMiljo m;
  std::uint32_t side = 0;
};

TEST_F(NyttVinduForesporsel, OpensTheAddressAsTheActiveTabOfTheSameWindow) {
  const auto [handled, logg] = be_om(fane_etikett(side), "https://annen.test/maal?x=1");
  EXPECT_TRUE(handled);
  EXPECT_EQ(logg, "[new-window] -> ny fane: https://annen.test/maal?x=1\n");
  const AppState s = m.tilstand();
  const VinduState& v = s.vinduer.at("main-2");
  ASSERT_EQ(v.fane_etiketter.size(), 3u);
  const std::uint32_t ny = v.fane_etiketter.rbegin()->first;
  EXPECT_EQ(v.aktiv, ny);
  EXPECT_EQ(v.fane_urler.at(ny), "https://annen.test/maal?x=1");
  EXPECT_TRUE(v.fane_etiketter.contains(side)) << "the requesting tab stays";
  EXPECT_EQ(s.vinduer.at("main").fane_etiketter.size(), 1u) << "no tab in the other window";
  EXPECT_FALSE(aapnet_popup());
  // The new tab is a web-page tab like any other: its own page's requests are handled too.
  const auto [igjen, _] = be_om(fane_etikett(ny), "https://tredje.test/");
  EXPECT_TRUE(igjen);
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 4u);
}

TEST_F(NyttVinduForesporsel, ARefusedAddressIsHandledLoggedAndOpensNothing) {
  const auto [handled, logg] = be_om(fane_etikett(side), "about:blank");
  EXPECT_TRUE(handled);
  EXPECT_EQ(logg,
            "[new-window] -> ny fane: about:blank\n"
            "[new-window] kunne ikke åpne fane: blokkert URL-skjema: about\n");
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 2u);
  EXPECT_FALSE(aapnet_popup());
}

TEST_F(NyttVinduForesporsel, AnEmptyAddressIsLeftToTheEngine) {
  const auto [handled, logg] = be_om(fane_etikett(side), "");
  EXPECT_FALSE(handled);
  EXPECT_EQ(logg, "");
  EXPECT_TRUE(aapnet_popup());
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 2u);
}

TEST_F(NyttVinduForesporsel, TheLogShowsTheAddressCutOnACharacterBoundary) {
  struct Case {
    const char* navn;
    std::string uri;
    std::string logget;
  };
  const std::string grunn = "https://lang.test/";  // 18 bytes
  const std::string lang = grunn + std::string(282, 'a');
  // "ø" is two bytes: placed at bytes 119 and 120 it would be split by a cut at 120.
  const std::string delt = grunn + std::string(101, 'b') + "ø" + std::string(30, 'c');
  const Case tilfeller[] = {
      {"300 bytes", lang, lang.substr(0, 120)},
      {"a character across byte 120", delt, grunn + std::string(101, 'b')},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const auto [handled, logg] = be_om(fane_etikett(side), c.uri);
    EXPECT_TRUE(handled);
    EXPECT_EQ(logg, "[new-window] -> ny fane: " + c.logget + "\n");
    // The tab opens the whole address (in its normal form: "ø" percent-encoded).
    const VinduState v = m.tilstand().vinduer.at("main-2");
    EXPECT_THAT(v.fane_urler.at(*v.aktiv), ::testing::EndsWith(c.uri.substr(c.uri.size() - 30)));
  }
}

// A page's own script without the user's click opens nothing: no tab, no engine popup, also for an empty
// address; the refusals are counted per tab and logged once per page load.
TEST_F(NyttVinduForesporsel, WithoutTheUsersGestureNothingOpensAndEachPageLoadLogsOnce) {
  const std::string fane = fane_etikett(side);
  std::string logg;
  for (int i = 0; i < 50; ++i) {
    const auto [handled, linje] = be_om(fane, i % 2 ? "" : "https://reklame.test/pop?n=" + std::to_string(i),
                                        /*gesture=*/false);
    EXPECT_TRUE(handled) << i;
    logg += linje;
  }
  EXPECT_EQ(logg, "[new-window] avvist uten brukerhandling (1 i " + fane + "): https://reklame.test/pop?n=0\n");
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 2u);
  EXPECT_FALSE(aapnet_popup());

  // The next page load of the tab logs its first refusal again, with the tab's count so far.
  m.d->fire_page_load(fane, "https://side.test/neste.html", shell::PageLoadEvent::started);
  const auto [handled, neste] = be_om(fane, "https://reklame.test/igjen", /*gesture=*/false);
  EXPECT_TRUE(handled);
  EXPECT_EQ(neste, "[new-window] avvist uten brukerhandling (51 i " + fane + "): https://reklame.test/igjen\n");
  // Another tab counts for itself.
  const auto annen = aapne_fane(m.app(), "main-2", "https://side.test/annen.html");
  ASSERT_TRUE(annen.has_value()) << annen.error();
  m.d->idle();
  const auto [_, egen] = be_om(fane_etikett(*annen), "https://reklame.test/", /*gesture=*/false);
  EXPECT_EQ(egen, "[new-window] avvist uten brukerhandling (1 i " + fane_etikett(*annen) +
                      "): https://reklame.test/\n");

  // With the gesture the same page opens its tab as before.
  const auto [aapnet, linje] = be_om(fane, "https://annen.test/klikket");
  EXPECT_TRUE(aapnet);
  EXPECT_EQ(linje, "[new-window] -> ny fane: https://annen.test/klikket\n");
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 4u);
}

TEST_F(NyttVinduForesporsel, InternalPagesAndTheChromeHaveNoHandler) {
  ASSERT_EQ(m.kall("main-2-chrome", "aapne_innstillinger_fane"), "ok:null");
  ASSERT_TRUE(m.d->webview_info("main-2-settings").has_value());
  for (const char* webview : {"main-2-chrome", "main-2-settings"}) {
    SCOPED_TRACE(webview);
    const auto [handled, logg] = be_om(webview, "https://annen.test/");
    EXPECT_FALSE(handled);
    EXPECT_THAT(logg, ::testing::Not(HasSubstr("[new-window]")));
  }
  // Two tabs and the settings page, nothing more.
  EXPECT_EQ(m.tilstand().vinduer.at("main-2").fane_etiketter.size(), 3u);
}

}  // namespace
}  // namespace tarvo
