#include "src/bibliotek/pill_dropp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/snapshot.hpp"
#include "src/faner/fane_drag.hpp"
#include "src/felles/state.hpp"
#include "src/testing/fane_drag_testkit.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneFlytting;
using test::FaneMiljo;
using test::vent_til;
using ::testing::IsEmpty;

// A tab dragged onto a bookmark-group pill of its window, through the whole drag.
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

}  // namespace
}  // namespace tarvo
