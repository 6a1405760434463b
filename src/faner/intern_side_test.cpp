/*
 * Drives the openers of the browser's own pages against a simulated shell and checks three things
 * after each run: the answered id, the tab registry, and the events and web-view requests that
 * came out. Most cases make bare windows, which have no registry entry until an opener registers a
 * tab in them. The openers are called straight from the test or from threads, while the page
 * commands go through the simulated command channel. Waiting for the shell to go idle comes before
 * events and web views are examined, since that work is handed to other threads.
 */
#include "src/faner/intern_side.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "src/faner/fane.hpp"
#include "src/faner/intern_side_intern.hpp"
#include "src/testing/sider_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The label is the window label plus a suffix, with nothing escaped or trimmed. A negative
// bookmark id therefore gives two hyphens in a row: "-arkiv-" followed by "-12" ends as
// "main-arkiv--12".
TEST(InternSide, LabelsAndPagesFollowTheWindowAndThePage) {
  EXPECT_EQ(innstillinger_side("main"), (InternSide{"main-settings", "settings.html"}));
  EXPECT_EQ(bokmerker_side("main-2"), (InternSide{"main-2-bokmerker", "bokmerker.html"}));
  EXPECT_EQ(downloads_side("main"), (InternSide{"main-downloads", "downloads.html"}));
  EXPECT_EQ(historikk_side("main-3"), (InternSide{"main-3-history", "history.html"}));
  EXPECT_EQ(arkiv_side("main", 7), (InternSide{"main-arkiv-7", "arkiv.html?id=7"}));
  EXPECT_EQ(arkiv_side("main", -12), (InternSide{"main-arkiv--12", "arkiv.html?id=-12"}));
}

TEST(AapneInternSide, TheSecondOpenFindsTheFirstTab) {
  FaneMiljo m({.scale_factor = 1.25});
  // 1280 x 820 physical pixels at scale 1.25.
  test::lag_bart_vindu(m, "main", {1024, 656});
  // Takes the requests logged while the window was made, so that the later read counts just those
  // the two opens caused.
  m.nye_foresporsler();
  const shell::App app = m.app();

  const auto id = aapne_innstillinger_side(app, "main");
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(*id, 1u);
  // The second open finds the label "main-settings" at its first look at the registry and returns
  // before it reads the window or touches the counter.
  EXPECT_EQ(aapne_innstillinger_side(app, "main"), id);
  m.d->idle();

  const auto logg = m.nye_foresporsler();
  // The space after the label closes it, so a longer label with the same beginning would not be
  // counted.
  EXPECT_EQ(test::antall_som_begynner(logg, "view main-settings "), 1) << ::testing::PrintToString(logg);
  EXPECT_THAT(m.hendelser("main-chrome", "fane-lagt-til"), ElementsAre(R"({"aktiv":false,"id":1})"));

  // A window without a registry entry gets one with this tab as its only tab; the opener shows nothing.
  const AppState s = m.tilstand();
  // The counter is raised before it is used, so the first tab gets 1; the second open leaves it
  // there.
  EXPECT_EQ(s.fane_teller, 1u);
  const VinduState& vs = s.vinduer.at("main");
  EXPECT_EQ(vs.fane_etiketter, (std::map<std::uint32_t, std::string>{{1, "main-settings"}}));
  EXPECT_EQ(vs.fane_nav.at(1), FaneNav{});
  // Opening writes the label and the zero FaneNav only. The address map and the active tab stay
  // untouched, and the latter changes only when the tab is activated.
  EXPECT_THAT(vs.fane_urler, IsEmpty());
  EXPECT_FALSE(vs.aktiv.has_value());

  const auto info = m.d->webview_info("main-settings");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->window_label, "main");
  EXPECT_EQ(info->url, "tarvo://tarvo.localhost/settings.html");
  EXPECT_EQ(info->position, (shell::LogicalPoint{0, 114}));
  // The tab area starts 114 below the top of the window and takes the rest of the height: 656 -
  // 114 = 542.
  EXPECT_EQ(info->size, (shell::LogicalSize{1024, 542}));
}

TEST(AapneInternSide, EachWindowAndEachBookmarkHasItsOwnTab) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  // A height of 150 leaves 150 - 114 = 36 for the page, less than the least height of 100, so the
  // lower limit decides the size.
  test::lag_bart_vindu(m, "main-2", {1280, 150});
  const shell::App app = m.app();

  EXPECT_EQ(aapne_innstillinger_side(app, "main"), 1u);
  EXPECT_EQ(aapne_innstillinger_side(app, "main-2"), 2u);
  EXPECT_EQ(aapne_arkiv_side(app, "main", 7), 3u);
  EXPECT_EQ(aapne_arkiv_side(app, "main", 8), 4u);
  // Finding an existing tab uses up no id: the repeated open of bookmark 7 answers 3, and the
  // history page after it gets 5, the next after 4.
  EXPECT_EQ(aapne_arkiv_side(app, "main", 7), 3u);
  EXPECT_EQ(aapne_historikk_side(app, "main"), 5u);
  EXPECT_EQ(aapne_bokmerker_side(app, "main"), 6u);
  EXPECT_EQ(aapne_downloads_side(app, "main"), 7u);
  m.d->idle();

  const AppState s = m.tilstand();
  EXPECT_EQ(s.vinduer.at("main").fane_etiketter,
            (std::map<std::uint32_t, std::string>{{1, "main-settings"},
                                                  {3, "main-arkiv-7"},
                                                  {4, "main-arkiv-8"},
                                                  {5, "main-history"},
                                                  {6, "main-bokmerker"},
                                                  {7, "main-downloads"}}));
  // The windows share one counter but keep separate tab maps, so ids are unique across windows and
  // leave gaps within one: "main" has no tab 2.
  EXPECT_EQ(s.vinduer.at("main-2").fane_etiketter,
            (std::map<std::uint32_t, std::string>{{2, "main-2-settings"}}));
  EXPECT_EQ(m.d->webview_info("main-arkiv-7")->url, "tarvo://tarvo.localhost/arkiv.html?id=7");
  EXPECT_EQ(m.d->webview_info("main-downloads")->url, "tarvo://tarvo.localhost/downloads.html");
  // Too low a window still gets a page 100 high below the chrome.
  EXPECT_EQ(m.d->webview_info("main-2-settings")->size, (shell::LogicalSize{1280, 100}));
}

TEST(AapneInternSide, AWindowThatIsNotThereChangesNothing) {
  FaneMiljo m;
  // The error comes from reading the window, which happens before the id is drawn and before the
  // registry is written. The first look at the registry searches without inserting, so no empty
  // entry for "main-9" is left behind.
  EXPECT_EQ(aapne_innstillinger_side(m.app(), "main-9"), std::unexpected(std::string("ingen vindu")));
  const AppState s = m.tilstand();
  EXPECT_EQ(s.fane_teller, 0u);
  EXPECT_THAT(s.vinduer, IsEmpty());
}

TEST(AapneInternSide, AFailedWebViewLeavesNoTabThatCouldNeverBeShown) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  test::lag_bart_vindu(m, "annet");
  // Another web view already holds the label, so the settings page cannot be created in "main".
  m.d->run_on_main([&] {
    // The label is taken by a child of another window, which shows that web-view labels must be
    // unique in the whole app and not just within one window.
    auto w = m.app().window("annet");
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(
        w->add_child({.label = "main-settings", .page = shell::AppPage{"index.html"}}, {0, 0}, {10, 10}));
  });
  const auto svar = aapne_innstillinger_side(m.app(), "main");
  ASSERT_FALSE(svar.has_value());
  EXPECT_FALSE(svar.error().empty());
  AppState s = m.tilstand();
  // The id was drawn before the creation failed and is not given back; giving it back could hand
  // out an id that another open has meanwhile passed.
  EXPECT_EQ(s.fane_teller, 1u);
  // Only the tab's own two entries are removed. The window's entry, made at the registration,
  // remains, which is why looking it up here succeeds.
  EXPECT_THAT(s.vinduer.at("main").fane_etiketter, IsEmpty());
  EXPECT_THAT(s.vinduer.at("main").fane_nav, IsEmpty());
  EXPECT_THAT(m.hendelser("main-chrome", "fane-lagt-til"), IsEmpty());

  // Once the label is free the page opens, with a new id.
  m.d->run_on_main([&] { (void)m.app().webview("main-settings")->close(); });
  m.d->idle();
  // With the failed registration gone, this open goes through the whole creation again and draws
  // the next id, 2. Had the label stayed registered, the answer would have been 1, a tab without a
  // page.
  EXPECT_EQ(aapne_innstillinger_side(m.app(), "main"), 2u);
}

TEST(AapneInternSide, OpensAtTheSameMomentMakeOneTab) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  m.nye_foresporsler();
  const shell::App app = m.app();

  // Hold the main thread so that every opener has passed its first look at the registry and waits for the
  // window's size before any of them registers the tab.
  constexpr int ANTALL = 6;
  // Sized in advance, so each thread writes its own element and the vector never moves its storage
  // while they run.
  std::vector<std::expected<std::uint32_t, std::string>> svar(ANTALL);
  std::vector<std::thread> traader;
  std::atomic<int> startet{0};
  m.d->run_on_main([&] {
    for (int i = 0; i < ANTALL; ++i) {
      traader.emplace_back([&, i] {
        ++startet;
        svar[i] = aapne_innstillinger_side(app, "main");
      });
    }
    while (startet.load() < ANTALL) std::this_thread::yield();
    // The count shows only that each thread has begun, as it is raised before the opener is
    // called. The pause gives them time to get through the first registry look and stop at the
    // window read, which needs the main thread held here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  // Joined only after the main thread is released: the openers wait for that thread, so joining
  // inside the block above would never end.
  for (auto& t : traader) t.join();
  m.d->idle();

  std::set<std::uint32_t> ider;
  for (const auto& s : svar) {
    ASSERT_TRUE(s.has_value()) << s.error();
    ider.insert(*s);
  }
  EXPECT_EQ(ider.size(), 1u);
  const AppState s = m.tilstand();
  ASSERT_EQ(s.vinduer.at("main").fane_etiketter.size(), 1u);
  EXPECT_EQ(s.vinduer.at("main").fane_etiketter.begin()->first, *ider.begin());
  EXPECT_EQ(s.vinduer.at("main").fane_nav.size(), 1u);
  // The openers that lose the race return at the second registry look, ahead of the web-view
  // creation and the event, so both happen once although six threads got past the first look.
  EXPECT_EQ(test::antall_som_begynner(m.nye_foresporsler(), "view main-settings "), 1);
  EXPECT_EQ(m.hendelser("main-chrome", "fane-lagt-til").size(), 1u);
}

TEST(AapneInternSide, ThePageReportsItsTitleOnEveryLoad) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  ASSERT_EQ(aapne_historikk_side(m.app(), "main"), 1u);
  m.d->idle();

  m.d->fire_page_load("main-history", "tarvo://tarvo.localhost/history.html", shell::PageLoadEvent::started);
  m.d->fire_page_load("main-history", "tarvo://tarvo.localhost/history.html", shell::PageLoadEvent::finished);
  // The page-load callback ignores which event it was given, so started and finished each ask for
  // the title.
  EXPECT_EQ(m.d->pending_evals("main-history"), 2u);
  EXPECT_THAT(m.d->webview_info("main-history")->evaluated, ElementsAre("document.title", "document.title"));
  ASSERT_TRUE(m.d->answer_eval("main-history", R"("📚 History <b>")"));
  // "null" is valid JSON but not a string, so the title sent is empty; the event still goes out,
  // with the id the callback captured when the tab was made.
  ASSERT_TRUE(m.d->answer_eval("main-history", "null"));
  m.d->idle();
  EXPECT_THAT(m.hendelser("main-chrome", "fane-oppdatert"),
              ElementsAre(R"({"id":1,"tittel":"📚 History <b>"})", R"({"id":1,"tittel":""})"));
}

TEST(AapneInternSide, TheTabHasTheShortcutsAndNoOtherHandler) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  ASSERT_EQ(aapne_innstillinger_side(m.app(), "main"), 1u);
  m.d->idle();
  EXPECT_TRUE(m.d->fire_key("main-settings", shell::KeyEventKind::key_down, 0x4E, true, false, false));
  m.d->idle();
  // The payload is compared as JSON text, hence the quotation marks that belong to the string
  // itself.
  EXPECT_THAT(m.hendelser("main-chrome", "snarvei"), ElementsAre("\"nytt-vindu\""));
  // No new-window handling: the engine's own popup opens; no blocking: requests pass.
  EXPECT_FALSE(m.d->fire_new_window("main-settings", "https://a.test/"));
  EXPECT_EQ(
      m.d->fire_resource_request("main-settings", "https://ads.test/x.js", shell::ResourceContext::script),
      "pass");
}

TEST(InternSideKommandoer, OpenAndShowThePageInTheCallingWindow) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  test::lag_bart_vindu(m, "main-2");
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_innstillinger_fane"), "ok:null");
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_historikk_fane"), "ok:null");
  EXPECT_EQ(m.kall("main-2-chrome", "aapne_innstillinger_fane"), "ok:null");

  const AppState s = m.tilstand();
  // The window "main" exists but never had a tab registered, so it has no entry. The commands work
  // on the window that the calling chrome belongs to.
  EXPECT_FALSE(s.vinduer.contains("main"));
  const VinduState& vs = s.vinduer.at("main-2");
  EXPECT_EQ(vs.fane_etiketter,
            (std::map<std::uint32_t, std::string>{{1, "main-2-settings"}, {2, "main-2-history"}}));
  EXPECT_EQ(vs.aktiv, 1u);  // brought to the front again by the second open
  const auto aktive = m.hendelser("main-2-chrome", "aktiv-fane-endret");
  // One activation for each command: the third opened nothing new, yet it still showed tab 1.
  ASSERT_EQ(aktive.size(), 3u);
  EXPECT_EQ(aktive[2], R"({"id":1,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":""})");
  EXPECT_EQ(m.d->webview_info("main-2-settings")->position, (shell::LogicalPoint{0, 114}));
  // Activating settings again moved the history page to the hidden position; its web view and its
  // tab entries are kept.
  EXPECT_EQ(m.d->webview_info("main-2-history")->position, SKJULT_POSISJON);
}

// The address bar shows for the browser's own pages what it showed when they opened (nothing), at the
// opening and after every switch back to them, though their web views report their local addresses; a
// web page shows its address.
TEST(InternSideAdresse, OwnPagesKeepTheirStoredAddressAcrossSwitches) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());  // "main" with a new-tab page, tab 1
  m.d->idle();
  const shell::App app = m.app();
  m.lytt_paa_chrome("main");
  struct Tilfelle {
    std::string navn;
    std::function<std::expected<std::uint32_t, std::string>()> aapne;
    // An empty value also marks the browser's own pages for the check of the local address in the
    // second loop.
    std::string adresse;  // what the bar is given
  };
  const Tilfelle tilfeller[] = {
      {"new-tab page", [&] { return aapne_fane(app, "main", "tarvo:nyfane"); }, ""},
      {"settings", [&] { return aapne_innstillinger_side(app, "main"); }, ""},
      {"bookmarks", [&] { return aapne_bokmerker_side(app, "main"); }, ""},
      {"downloads", [&] { return aapne_downloads_side(app, "main"); }, ""},
      {"history", [&] { return aapne_historikk_side(app, "main"); }, ""},
      {"archive", [&] { return aapne_arkiv_side(app, "main", 7); }, ""},
      {"web page", [&] { return aapne_fane(app, "main", "https://a.no/troms%C3%B8"); },
       "https://a.no/troms%C3%B8"},
  };
  // Holds pointers into the array of cases above, which lives until the end of the test.
  std::vector<std::pair<std::uint32_t, const Tilfelle*>> apne;
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const auto id = c.aapne();
    ASSERT_TRUE(id.has_value()) << id.error();
    m.d->idle();
    ASSERT_TRUE(aktiver_fane(app, "main", *id).has_value());
    EXPECT_EQ(m.hendelser("main-chrome", "aktiv-fane-endret").back(),
              R"({"id":)" + std::to_string(*id) +
                  R"(,"kanGaFrem":false,"kanGaTilbake":false,"tittel":"","url":")" + c.adresse + R"("})");
    apne.emplace_back(*id, &c);
  }
  // Back to each after another tab was shown; the web views meanwhile report their local pages.
  for (const auto& [id, c] : apne) {
    SCOPED_TRACE(c->navn + " after a switch");
    // Tab 1 is shown first so that the next line is a real switch, also for the web page, which
    // was left active by the loop above.
    ASSERT_TRUE(aktiver_fane(app, "main", 1).has_value());
    ASSERT_TRUE(aktiver_fane(app, "main", id).has_value());
    const auto webview = app.webview(m.tilstand().vinduer.at("main").fane_etiketter.at(id));
    ASSERT_TRUE(webview.has_value());
    if (c->adresse.empty()) {
      EXPECT_TRUE(webview->url()->starts_with("tarvo://tarvo.localhost/"));
    }
    // Only the end is compared, which is enough because the JSON object is written with its keys
    // in alphabetical order and "url" comes last.
    EXPECT_THAT(m.hendelser("main-chrome", "aktiv-fane-endret").back(),
                ::testing::EndsWith(R"("url":")" + c->adresse + R"("})"));
  }
}

TEST(InternSideKommandoer, AFailedOpenIsOnlyLogged) {
  FaneMiljo m;
  test::lag_bart_vindu(m, "main");
  ::testing::internal::CaptureStderr();
  // "main" exists but "main-5" does not, so the opener answers an error. The line is built from
  // the tag, " feil: " and the error text, and the function returns before activating, as there is
  // no id to show.
  aapne_og_vis_intern_side(m.app(), "main-5", aapne_historikk_side, "[historikk]");
  const std::string logg = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logg, "[historikk] feil: ingen vindu\n");
}

}  // namespace
}  // namespace tarvo
