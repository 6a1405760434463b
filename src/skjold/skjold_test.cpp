/*
 * Drives the shield's commands and its page-load step on a headless desktop, with a fresh
 * SkjoldMiljo for each setup. Most checks send a command as a name with JSON arguments and compare
 * the whole answer text, then look at what the command left behind: the settings in memory and on
 * disk, the number of reloads, the verdict on the tab's next request, or the scripts evaluated in
 * the tab. A tab must have been given an address with vis_side before a command can find its site.
 * In the settings and the answers `av` means that the shield is off.
 */
#include "src/skjold/skjold.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/felles/innstillinger_intern.hpp"
#include "src/skjold/consent_com.hpp"
#include "src/testing/skjold_testkit.hpp"
#include "src/testing/uten_overstyring_testkit.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::SkjoldMiljo;

// A file that cannot be opened gives the empty text, so a search in the result fails instead of
// the helper.
std::string les_fil(const std::filesystem::path& sti) {
  std::ifstream inn(sti);
  std::stringstream ss;
  ss << inn.rdbuf();
  return ss.str();
}

// Counts entries equal to `verdi` as a whole; a longer script that merely contains it is not
// counted.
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
  // The site starts in front so that the move shows: erasing it leaves annen.no, and appending it
  // gives annen.no, side.no.
  m.sett_shield_av({"side.no", "annen.no"});
  // Off again: one entry, now at the end.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no", "side.no"}));
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no", "side.no"}));
  EXPECT_NE(les_fil(m.mappe / "innstillinger.json").find("\"side.no\""), std::string::npos);
  // One reload for each of the two commands, although the second left the list as it was.
  EXPECT_EQ(m.omlastinger("fane-1"), 2u);
  EXPECT_EQ(antall(m.evaluert("fane-1"), "location.reload()"), 0u) << "a reload the page could stop";

  // On: the site leaves the list.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":false})"), "ok:null");
  EXPECT_EQ(m.shield_av(), (std::vector<std::string>{"annen.no"}));
  // On for a site that is not listed: saved unchanged, still reloaded.
  std::filesystem::remove(m.mappe / "innstillinger.json");
  // The file was removed just before, so its presence afterwards can only come from this save.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":false})"), "ok:null");
  EXPECT_TRUE(std::filesystem::exists(m.mappe / "innstillinger.json"));
  // Two commands with the shield off and two with it on, each followed by a reload.
  EXPECT_EQ(m.omlastinger("fane-1"), 4u);
}

TEST(SettShield, TabsOnTheSameSiteShareTheSwitch) {
  SkjoldMiljo m;
  m.ny_fane(2);
  m.vis_side(1, "https://www.side.no/a");
  // Another host under the same registrable domain: both tabs resolve to side.no and so to one
  // entry in the list.
  m.vis_side(2, "https://nyheter.side.no/b");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), "ok:null");
  // The other tab's next request no longer reaches the engine.
  EXPECT_EQ(m.d->fire_resource_request("fane-2", "https://ads.example/a.js", shell::ResourceContext::script),
            "pass");
  EXPECT_EQ(m.kall("shield_status", R"({"faneId":2})"),
            R"(ok:{"av":true,"domene":"side.no","kanToggle":true})");
  // Switched on from the second tab and then tested in the first, so the switch is shown to work
  // in both directions.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":2,"av":false})"), "ok:null");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", shell::ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
}

TEST(SettShield, Errors) {
  SkjoldMiljo m;
  // No address was ever recorded for tab 5; the new-tab page below has an empty one, and both end
  // in the same error.
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":5,"av":true})"), R"(err:"ingen URL for fane")");
  m.vis_side(1, "tarvo://tarvo.localhost/nyfane.html", "");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"ingen URL for fane")");
  // Here an address exists, but it has no registrable domain, so the command gets one step further
  // before it refuses.
  m.vis_side(1, "about:blank");
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"kan ikke utlede domene")");
  EXPECT_TRUE(m.shield_av().empty());

  // The save fails: nothing changes in memory, the tab is not reloaded.
  m.vis_side(1, "https://www.side.no/");
  // Without a data directory the save is refused. The command changes its copy first and the
  // shared record only after the save, which is why the list is still empty below.
  m.d->set_app_data_dir(std::nullopt);
  EXPECT_EQ(m.kall("sett_shield", R"({"faneId":1,"av":true})"), R"(err:"kan ikke finne config-mappa")");
  EXPECT_TRUE(m.shield_av().empty());
  EXPECT_EQ(m.omlastinger("fane-1"), 0u);
}

// Every command that saves the settings, over every way the save is refused: the answer is the refusal, and
// the run goes on as before it: the record in force, the shield of the tab's site (its next request is
// judged as before), no reload, no language change told to the pages, the file as it was.
TEST(InnstillingsKommandoer, ARefusedSaveLeavesTheRunAsItWas) {
  enum class Nekt { ulest_ved_start, mappe_i_filens_sted, ingen_mappe };
  struct Kommando {
    const char* navn;
    const char* kommando;
    std::string argumenter;
  };
  // The search engine and the shield list differ from those in `for_`, so a record that was
  // replaced despite the refusal shows up in the comparison.
  Innstillinger alt_annet;
  alt_annet.searxng_url = "http://s.lan/";
  alt_annet.logg_historikk = false;
  alt_annet.sprak = "no";
  alt_annet.sok_motor = "searxng";
  alt_annet.sok_egendefinert = "https://e/?q=%s";
  alt_annet.shield_av = {"side.no"};
  alt_annet.cookie_avvis = false;
  // Tab 1 is on side.no with the shield on, tab 2 on annen.no with it off. The third command would
  // only turn annen.no, tredje.no into tredje.no, annen.no, a change of order that the switch
  // itself does not reveal but the comparison of the whole record does.
  const std::vector<Kommando> kommandoer = {
      {"shield off for a site that has it on", "sett_shield", R"({"faneId":1,"av":true})"},
      {"shield on for a site that has it off", "sett_shield", R"({"faneId":2,"av":false})"},
      {"shield off again for a site not at the end", "sett_shield", R"({"faneId":2,"av":true})"},
      {"the language alone", "lagre_innstillinger", R"({"nye":{"sprak":"no"}})"},
      {"every field", "lagre_innstillinger", R"({"nye":)" + innstillinger_svar_tekst(alt_annet) + "}"},
  };
  for (const Nekt nekt : {Nekt::ulest_ved_start, Nekt::mappe_i_filens_sted, Nekt::ingen_mappe}) {
    for (const Kommando& k : kommandoer) {
      SCOPED_TRACE(std::string(k.navn) + ", refusal " + std::to_string(static_cast<int>(nekt)));
      // Built anew for each pair of refusal and command, so no file, lock or reload count carries
      // over from the pair before.
      SkjoldMiljo m;
      m.ny_fane(2);
      m.vis_side(1, "https://www.side.no/a");
      m.vis_side(2, "https://annen.no/b");
      m.d->listen("main-chrome", "sprak-endret");
      const fs::path fil = m.mappe / "innstillinger.json";
      Innstillinger for_;
      for_.shield_av = {"annen.no", "tredje.no"};
      for_.sok_motor = "bing";
      std::string forventet_svar;
      switch (nekt) {
        case Nekt::ulest_ved_start: {
          // As the start meets it: the user's file is there and cannot be read.
          std::ofstream(fil) << innstillinger_fil_tekst(for_);
          ::chmod(fil.c_str(), 0);
          // A superuser can read a file whatever its mode, so the read below has to happen with
          // ordinary rights. The object lives to the end of this case's block, and the ASSERT
          // stops the test if the rights could not be given up.
          UtenOverstyring som_vanlig_bruker;
          ASSERT_TRUE(som_vanlig_bruker.virker()) << "no way to meet file permissions as an ordinary user";
          ::testing::internal::CaptureStderr();
          // The failed read gives the default settings. It has to come before the command, whose
          // refusal refers to this read at the start.
          EXPECT_EQ(les_innstillinger_fra(m.mappe), Innstillinger{});
          (void)::testing::internal::GetCapturedStderr();
          forventet_svar =
              "err:\"innstillinger.json kunne ikke leses ved start (Permission denied), og "
              "blir ikke skrevet over før neste start\"";
          break;
        }
        case Nekt::mappe_i_filens_sted:
          // A directory under the file's own name stands in the way of the write.
          fs::create_directory(fil);
          forventet_svar = "err:\"Is a directory\"";
          break;
        case Nekt::ingen_mappe:
          m.d->set_app_data_dir(std::nullopt);
          forventet_svar = "err:\"kan ikke finne config-mappa\"";
          break;
      }
      // Written straight into the shared record, not through a save, since saving is what this
      // setup refuses. It comes after the read above and before the two status answers that serve
      // as the reference.
      if (auto vakt = m.app().state<Laas<Innstillinger>>()->laas()) **vakt = for_;
      const std::string status_1 = m.kall("shield_status", R"({"faneId":1})");
      const std::string status_2 = m.kall("shield_status", R"({"faneId":2})");

      EXPECT_EQ(m.kall(k.kommando, k.argumenter), forventet_svar);

      // Compares the whole record, so a single changed field or a reordered list is enough to
      // fail.
      EXPECT_EQ(innstillinger_kopi(m.app()), for_);
      EXPECT_EQ(m.kall("shield_status", R"({"faneId":1})"), status_1);
      EXPECT_EQ(m.kall("shield_status", R"({"faneId":2})"), status_2);
      // The two verdicts are opposite from the outset: side.no is not in the list and is blocked,
      // annen.no is and passes. A switch that took effect in either tab would flip one of them.
      EXPECT_EQ(
          m.d->fire_resource_request("fane-1", "https://ads.example/a.js", shell::ResourceContext::script),
          "respond 403 Blocked by Tarvonett");
      EXPECT_EQ(
          m.d->fire_resource_request("fane-2", "https://ads.example/a.js", shell::ResourceContext::script),
          "pass");
      // The counts cannot be negative, so a sum of zero means that neither tab was reloaded.
      EXPECT_EQ(m.omlastinger("fane-1") + m.omlastinger("fane-2"), 0u);
      EXPECT_THAT(m.hendelser("main-chrome", "sprak-endret"), ::testing::IsEmpty());
      if (nekt == Nekt::ulest_ved_start) {
        ::chmod(fil.c_str(), 0600);
        // Readable again only after the mode is restored. The other two refusals begin without a
        // settings file, so there is no earlier content to compare.
        EXPECT_EQ(les_fil(fil), innstillinger_fil_tekst(for_));
      }
    }
  }
}

TEST(HentBlokkert, ACopyOfTheTabsHosts) {
  SkjoldMiljo m;
  EXPECT_EQ(m.kall("hent_blokkert", R"({"faneId":1})"), "ok:[]");
  m.vis_side(1, "https://www.side.no/");
  (void)m.d->fire_resource_request("fane-1", "https://ads.example/1.js", shell::ResourceContext::script);
  (void)m.d->fire_resource_request("fane-1", "https://typed.example/1.png", shell::ResourceContext::image);
  (void)m.d->fire_resource_request("fane-1", "https://ads.example/2.js", shell::ResourceContext::script);
  // Three blocked requests to two hosts give three entries: the order of blocking is kept and
  // ads.example appears twice.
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
  // The page's point is scaled and added to the window's position: 200 + 100 × 1.5 = 350 and 300 +
  // 40 × 1.5 = 360.
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{350, 360}));
  // The size is in logical units and so stays the same at scale 1.5, unlike the position above.
  EXPECT_EQ(info->spec.inner_size, SKJOLD_STORRELSE);
  EXPECT_FALSE(info->spec.decorations);
  EXPECT_FALSE(info->spec.resizable);
  EXPECT_FALSE(info->spec.shadow);
  EXPECT_TRUE(info->spec.skip_taskbar);
  EXPECT_TRUE(info->spec.always_on_top);
  EXPECT_TRUE(info->spec.focused);
  const auto side = m.d->webview_info(SKJOLD_POPUP);
  ASSERT_TRUE(side.has_value());
  // Only the end is compared; the id in it tells the panel which tab it was opened for.
  EXPECT_TRUE(side->url.ends_with("/skjold.html?id=1")) << side->url;

  // Pressed again while open: closes, opens nothing.
  EXPECT_EQ(m.kall("aapne_skjold_panel", R"({"xLokal":100,"yLokal":40,"faneId":1})"), "ok:null");
  // Asked of both the program and the desktop, so a window that only one of them has let go of
  // would be noticed.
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
  // Gives only the scripts that this one call added, by skipping as many as were there before. The
  // call runs on the main thread, as the hook requires, and uses the overload that takes its
  // engine from the managed state.
  auto last = [&](std::string_view url) {
    const std::size_t for_ = m.evaluert("fane-1").size();
    m.d->run_on_main([&] { skjold_paa_side_lastet(app, *fane, url); });
    m.d->idle();
    const auto alle = m.evaluert("fane-1");
    return std::vector<std::string>(alle.begin() + static_cast<std::ptrdiff_t>(for_), alle.end());
  };
  // The attribute is set on the style element the cosmetic script makes, so it tells that script
  // from the consent bundle.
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
  // The same tab and address as in the first case: the setting is read on each load, so the change
  // counts at once.
  skript = last("https://www.side.no/");
  ASSERT_EQ(skript.size(), 1u);
  EXPECT_TRUE(er_kosmetisk(skript[0]));

  // Shield off for the site: no cosmetic script either.
  m.sett_shield_av({"side.no"});
  // Consent answering is still off from the step before, so with the shield off as well nothing is
  // left to evaluate.
  EXPECT_TRUE(last("https://www.side.no/").empty());
}

TEST(SkjoldPaaSideLastet, NoCosmeticStyleInTheProgramsOwnPages) {
  // A generic rule names elements on every page; the program's own pages refuse a style element without
  // their nonce, and no list is meant for them.
  SkjoldMiljo m;
  const shell::App app = m.app();
  const auto fane = app.webview("fane-1");
  ASSERT_TRUE(fane.has_value());
  // The rule names no site and would therefore apply to any address the engine is asked about.
  // This engine is passed in directly, in place of the one in the managed state.
  const auto motor = test::lag_test_motor("##div[data-annonse]\n");
  // With the consent script out of the way, each script counted below is a cosmetic one.
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) (*vakt)->cookie_avvis = false;
  auto last = [&](std::string_view url) {
    const std::size_t for_ = m.evaluert("fane-1").size();
    m.d->run_on_main([&] { skjold_paa_side_lastet(app, *motor, *fane, url); });
    m.d->idle();
    return m.evaluert("fane-1").size() - for_;
  };
  // Shows that the rule does produce a script on an ordinary web page; without this the zeros
  // below would prove nothing.
  EXPECT_EQ(last("https://annen.no/"), 1u);
  // The upper-case address with a query and a fragment must also be recognised as the program's
  // own, so the comparison cannot depend on the case of the letters.
  for (const char* egen : {"tarvo://tarvo.localhost/nyfane.html", "tarvo://tarvo.localhost/settings.html",
                           "TARVO://TARVO.LOCALHOST/history.html?x#y"}) {
    EXPECT_EQ(last(egen), 0u) << egen;
  }
}

}  // namespace
}  // namespace tarvo
