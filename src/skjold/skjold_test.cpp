#include "src/skjold/skjold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/skjold/consent_com.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

using test::SkjoldMiljo;

std::string les_fil(const std::filesystem::path& sti) {
  std::ifstream inn(sti);
  std::stringstream ss;
  ss << inn.rdbuf();
  return ss.str();
}

std::size_t antall(const std::vector<std::string>& liste, std::string_view verdi) {
  return static_cast<std::size_t>(std::count(liste.begin(), liste.end(), verdi));
}

TEST(ShieldStatus, SiteAndSwitchOfTheTab) {
  SkjoldMiljo m;
  // The new-tab page: no address, no site, no switch.
  m.vis_side(1, "tarvo://tarvo.localhost/nyfane.html", "");
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":1})"), R"(ok:{"av":false,"domene":null,"kanToggle":false})");
  // A tab nobody knows.
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":77})"),
            R"(ok:{"av":false,"domene":null,"kanToggle":false})");

  m.vis_side(1, "https://www.side.no/a");
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":1})"),
            R"(ok:{"av":false,"domene":"side.no","kanToggle":true})");
  m.sett_shield_av({"side.no"});
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":1})"),
            R"(ok:{"av":true,"domene":"side.no","kanToggle":true})");
}

TEST(SettShield, SwitchesTheSiteSavesAndReloads) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/a");
  m.sett_shield_av({"side.no", "annen.no"});
  // Off again: one entry, now at the end.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no", "side.no"}));
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no", "side.no"}));
  EXPECT_NE(les_fil(m.mappe / "innstillinger.json").find("\"side.no\""), std::string::npos);
  EXPECT_EQ(m.omlastinger("fane-1"), 2u);
  EXPECT_EQ(antall(m.evaluert("fane-1"), "location.reload()"), 0u) << "a reload the page could stop";

  // On: the site leaves the list.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":false})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no"}));
  // On for a site that is not listed: saved unchanged, still reloaded.
  std::filesystem::remove(m.mappe / "innstillinger.json");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":false})"), "ok:null");
  EXPECT_TRUE(std::filesystem::exists(m.mappe / "innstillinger.json"));
  EXPECT_EQ(m.omlastinger("fane-1"), 4u);
}

TEST(SettShield, TabsOnTheSameSiteShareTheSwitch) {
  SkjoldMiljo m;
  m.ny_fane(2);
  m.vis_side(1, "https://www.side.no/a");
  m.vis_side(2, "https://nyheter.side.no/b");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  // The other tab's next request no longer reaches the engine.
  EXPECT_EQ(m.d->fire_resource_request("fane-2", "https://ads.example/a.js", shell::ResourceContext::script),
            "pass");
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":2})"),
            R"(ok:{"av":true,"domene":"side.no","kanToggle":true})");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":2,"av":false})"), "ok:null");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", shell::ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
}

TEST(SettShield, Errors) {
  SkjoldMiljo m;
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":5,"av":true})"), R"(err:"ingen URL for fane")");
  m.vis_side(1, "tarvo://tarvo.localhost/nyfane.html", "");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"ingen URL for fane")");
  m.vis_side(1, "about:blank");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"kan ikke utlede domene")");
  EXPECT_TRUE(m.shield_av().empty());

  // The save fails: the change stays in memory, the tab is not reloaded.
  m.vis_side(1, "https://www.side.no/");
  m.d->set_app_data_dir(std::nullopt);
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"kan ikke finne config-mappa")");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"side.no"}));
  EXPECT_EQ(m.omlastinger("fane-1"), 0u);
}

TEST(HentBlokkert, ACopyOfTheTabsHosts) {
  SkjoldMiljo m;
  EXPECT_EQ(m.kall("hent_blokkert", R"({"faneId":1})"), "ok:[]");
  m.vis_side(1, "https://www.side.no/");
  (void)m.d->fire_resource_request("fane-1", "https://ads.example/1.js", shell::ResourceContext::script);
  (void)m.d->fire_resource_request("fane-1", "https://typed.example/1.png", shell::ResourceContext::image);
  (void)m.d->fire_resource_request("fane-1", "https://ads.example/2.js", shell::ResourceContext::script);
  EXPECT_EQ(m.kall("hent_blokkert", R"({"faneId":1})"),
            R"(ok:["ads.example","typed.example","ads.example"])");
  EXPECT_EQ(m.kall("hent_blokkert", R"({"faneId":2})"), "ok:[]");
}

TEST(AapneSkjoldPanel, OpensBelowTheButtonAndToggles) {
  shell::headless::Options valg;
  valg.scale_factor = 1.5;
  SkjoldMiljo m(valg, {200, 300});
  EXPECT_EQ(m.kall("aapne_skjold_panel", R"({"xLokal":100,"yLokal":40,"faneId":1})"), "ok:null");
  const auto info = m.d->window_info(SKJOLD_POPUP);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{350, 360}));
  EXPECT_EQ(info->spec.inner_size, SKJOLD_STORRELSE);
  EXPECT_FALSE(info->spec.decorations);
  EXPECT_FALSE(info->spec.resizable);
  EXPECT_FALSE(info->spec.shadow);
  EXPECT_TRUE(info->spec.skip_taskbar);
  EXPECT_TRUE(info->spec.always_on_top);
  EXPECT_TRUE(info->spec.focused);
  const auto side = m.d->webview_info(SKJOLD_POPUP);
  ASSERT_TRUE(side.has_value());
  EXPECT_TRUE(side->url.ends_with("/skjold.html?id=1")) << side->url;

  // Pressed again while open: closes, opens nothing.
  EXPECT_EQ(m.kall("aapne_skjold_panel", R"({"xLokal":100,"yLokal":40,"faneId":1})"), "ok:null");
  EXPECT_FALSE(m.app().window(SKJOLD_POPUP).has_value());
  EXPECT_FALSE(m.d->window_info(SKJOLD_POPUP).has_value());

  // Open again, then a click elsewhere (focus loss) closes it.
  EXPECT_EQ(m.kall("aapne_skjold_panel", R"({"xLokal":0,"yLokal":0,"faneId":1})"), "ok:null");
  ASSERT_TRUE(m.app().window(SKJOLD_POPUP).has_value());
  m.d->deactivate(SKJOLD_POPUP);
  m.d->idle();
  EXPECT_FALSE(m.app().window(SKJOLD_POPUP).has_value());
}

TEST(SkjoldPaaSideLastet, ConsentAndCosmeticsByTheSettings) {
  SkjoldMiljo m;
  const shell::App app = m.app();
  const auto fane = app.webview("fane-1");
  ASSERT_TRUE(fane.has_value());
  const std::string bundle(consent_bundle());
  auto last = [&](std::string_view url) {
    const std::size_t for_ = m.evaluert("fane-1").size();
    m.d->run_on_main([&] { skjold_paa_side_lastet(app, *fane, url); });
    m.d->idle();
    const auto alle = m.evaluert("fane-1");
    return std::vector<std::string>(alle.begin() + static_cast<std::ptrdiff_t>(for_), alle.end());
  };
  auto er_kosmetisk = [](const std::string& s) { return s.find("data-tarvonett") != std::string::npos; };

  // A web page with rules: consent first, then the cosmetic script.
  auto skript = last("https://www.side.no/");
  ASSERT_EQ(skript.size(), 2u);
  EXPECT_EQ(skript[0], bundle);
  EXPECT_TRUE(er_kosmetisk(skript[1]));

  // A page no rule names: consent only.
  skript = last("https://annen.no/");
  ASSERT_EQ(skript.size(), 1u);
  EXPECT_EQ(skript[0], bundle);

  // The program's own pages never get the consent script.
  EXPECT_TRUE(last("tarvo://tarvo.localhost/nyfane.html").empty());

  // Consent answering off.
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) (*vakt)->cookie_avvis = false;
  skript = last("https://www.side.no/");
  ASSERT_EQ(skript.size(), 1u);
  EXPECT_TRUE(er_kosmetisk(skript[0]));

  // Shield off for the site: no cosmetic script either.
  m.sett_shield_av({"side.no"});
  EXPECT_TRUE(last("https://www.side.no/").empty());
}

TEST(SkjoldPaaSideLastet, NoCosmeticStyleInTheProgramsOwnPages) {
  // A generic rule names elements on every page; the program's own pages refuse a style element without
  // their nonce, and no list is meant for them.
  SkjoldMiljo m;
  const shell::App app = m.app();
  const auto fane = app.webview("fane-1");
  ASSERT_TRUE(fane.has_value());
  const auto motor = test::lag_test_motor("##div[data-annonse]\n");
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) (*vakt)->cookie_avvis = false;
  auto last = [&](std::string_view url) {
    const std::size_t for_ = m.evaluert("fane-1").size();
    m.d->run_on_main([&] { skjold_paa_side_lastet(app, *motor, *fane, url); });
    m.d->idle();
    return m.evaluert("fane-1").size() - for_;
  };
  EXPECT_EQ(last("https://annen.no/"), 1u);
  for (const char* egen : {"tarvo://tarvo.localhost/nyfane.html", "tarvo://tarvo.localhost/settings.html",
                           "TARVO://TARVO.LOCALHOST/history.html?x#y"}) {
    EXPECT_EQ(last(egen), 0u) << egen;
  }
}

}  // namespace
}  // namespace tarvo
