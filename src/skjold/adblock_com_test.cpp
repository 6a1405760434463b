#include "src/skjold/adblock_com.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/skjold/adblock_com_intern.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

using shell::ResourceContext;
using test::SkjoldMiljo;

TEST(RessursKontekstTabell, EveryContextGivesTheEngineItsTypeText) {
  struct Case {
    int verdi;
    std::string_view type;
  };
  const Case cases[] = {
      {0, "other"},       {1, "document"},   {2, "stylesheet"}, {3, "image"},  {4, "media"},
      {5, "font"},        {6, "script"},     {7, "xhr"},        {8, "xhr"},    {9, "other"},
      {10, "other"},      {11, "websocket"}, {12, "other"},     {13, "other"}, {14, "ping"},
      {15, "csp_report"}, {16, "other"},     {17, "other"},     {-1, "other"}, {1000, "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ressurs_type_tekst(c.verdi), c.type) << c.verdi;
  }
  EXPECT_EQ(ressurs_type_tekst(ResourceContext::fetch), "xhr");
  EXPECT_EQ(ressurs_type_tekst(ResourceContext::csp_violation_report), "csp_report");
}

TEST(UtledDomene, RegistrableDomainOrTheHostItself) {
  struct Case {
    std::string_view adresse;
    std::optional<std::string> domene;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"about:blank", std::nullopt},
      {"ikke en adresse", std::nullopt},
      {"https://www.side.no/sti?q=1", "side.no"},
      {"https://a.b.example.co.uk/x", "example.co.uk"},  // four labels under a two-label suffix
      {"https://WWW.Side.NO/", "side.no"},               // hosts are lower-cased by the parser
      {"http://192.168.3.4:8080/", "192.168.3.4"},       // address literal: the whole host
      {"http://[::1]/", "[::1]"},
      {"https://co.uk/", "co.uk"},                      // itself a public suffix
      {"http://localhost:3000/", "localhost"},          // no dot
      {"https://blogg.github.io/", "blogg.github.io"},  // the suffix list's private section counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utled_domene(c.adresse), c.domene) << c.adresse;
  }
}

TEST(BlokkertLogglinje, TypePaddedToEightAndAddressCutAtACharacter) {
  EXPECT_EQ(blokkert_logglinje(7, "image", "https://ads.example/a.png"),
            "[adblock][7] [image   ] https://ads.example/a.png");
  EXPECT_EQ(blokkert_logglinje(3, "stylesheet", "u"), "[adblock][3] [stylesheet] u");

  // 118 ASCII bytes then "ø" (2 bytes) ending at byte 120, then "å" straddling the cut at 120/121.
  const std::string hel = std::string(118, 'a') + "\xC3\xB8" + "\xC3\xA5" + std::string(78, 'b');
  ASSERT_EQ(hel.size(), 200u);
  EXPECT_EQ(blokkert_logglinje(1, "script", hel), "[adblock][1] [script  ] " + hel.substr(0, 120));
  const std::string skjev = std::string(119, 'a') + "\xC3\xB8" + std::string(79, 'b');
  EXPECT_EQ(blokkert_logglinje(1, "script", skjev), "[adblock][1] [script  ] " + std::string(119, 'a'));
}

TEST(PaaRessursForespurt, BlocksCountsRecordsAndTellsTheChrome) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/b.js", ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://www.side.no/app.js", ResourceContext::script),
            "pass");
  m.d->idle();
  EXPECT_EQ(m.telling(1), 2u);
  // Duplicates kept, in blocking order.
  EXPECT_EQ(m.liste(1), (std::vector<std::string>{"ads.example", "ads.example"}));
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert"),
            (std::vector<std::string>{R"({"blokkertAntall":1,"id":1})", R"({"blokkertAntall":2,"id":1})"}));
}

TEST(PaaRessursForespurt, DocumentsAndSitesWithTheShieldOffPass) {
  SkjoldMiljo m;
  // A frame document from a listed host is never blocked, and nothing is counted.
  m.vis_side(1, "https://www.side.no/");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/frame.html", ResourceContext::document),
            "pass");
  EXPECT_EQ(m.telling(1), 0u);

  // The shield is off for the page's registrable domain: nothing reaches the engine.
  m.sett_shield_av({"side.no"});
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", ResourceContext::script),
            "pass");
  EXPECT_EQ(m.telling(1), 0u);
  EXPECT_TRUE(m.liste(1).empty());

  // Exact comparison: another site (or another spelling) keeps the shield.
  m.sett_shield_av({"Side.no", "annen.no"});
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  m.d->idle();
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").size(), 1u);
}

TEST(PaaRessursForespurt, TheTypeReachesTheEngine) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/");
  struct Case {
    std::string_view url;
    ResourceContext kontekst;
    bool blokkert;
  };
  const Case cases[] = {
      {"https://typed.example/p.png", ResourceContext::image, true},
      {"https://typed.example/p.js", ResourceContext::script, false},
      {"https://xhr.example/api", ResourceContext::fetch, true},  // fetch is typed "xhr"
      {"https://xhr.example/api", ResourceContext::xml_http_request, true},
      {"https://xhr.example/api", ResourceContext::other, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.d->fire_resource_request("fane-1", std::string(c.url), c.kontekst),
              c.blokkert ? "respond 403 Blocked by Tarvonett" : "pass")
        << c.url << " " << static_cast<int>(c.kontekst);
  }
}

TEST(PaaRessursForespurt, ATabThatHasNotNavigatedIsStillShielded) {
  SkjoldMiljo m;  // no FaneUrlKart entry for the tab
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/a.js", ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(m.telling(1), 1u);
}

TEST(PaaRessursForespurt, AnAddressWhoseHostCannotBeReadIsRecordedWhole) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/");
  // The engine reads the host; the address parser refuses the port, so there is no host for the list.
  const std::string adresse = "https://ads.example:99999/a.js";
  EXPECT_EQ(m.d->fire_resource_request("fane-1", adresse, ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(m.liste(1), std::vector<std::string>{adresse});
}

TEST(PaaRessursForespurt, TheListStopsAt300WhileTheCountGoesOn) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/");
  for (int i = 0; i < 301; ++i) {
    ASSERT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/" + std::to_string(i % 3) + ".gif",
                                         ResourceContext::image),
              "respond 403 Blocked by Tarvonett");
  }
  m.d->idle();
  EXPECT_EQ(m.telling(1), 301u);
  EXPECT_EQ(m.liste(1).size(), MAKS_BLOKKERTE_VERTER);
  EXPECT_EQ(m.hendelser("main-chrome", "fane-oppdatert").back(), R"({"blokkertAntall":301,"id":1})");
  // The next page starts both afresh.
  m.vis_side(1, "https://www.side.no/neste");
  EXPECT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/x.gif", ResourceContext::image),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(m.telling(1), 1u);
  EXPECT_EQ(m.liste(1).size(), 1u);
}

TEST(PaaRessursForespurt, AFloodOfBlocksReachesTheChromeAsItsNewestCount) {
  SkjoldMiljo m;
  m.vis_side(1, "https://www.side.no/");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(m.d->fire_resource_request("fane-1", "https://ads.example/" + std::to_string(i) + ".gif",
                                         ResourceContext::image),
              "respond 403 Blocked by Tarvonett");
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  m.d->idle();
  EXPECT_EQ(m.telling(1), 2000u);
  // The first block's count at once, then at most one count per interval, the last one the newest.
  const auto hendelser = m.hendelser("main-chrome", "fane-oppdatert");
  ASSERT_FALSE(hendelser.empty());
  EXPECT_EQ(hendelser.front(), R"({"blokkertAntall":1,"id":1})");
  EXPECT_EQ(hendelser.back(), R"({"blokkertAntall":2000,"id":1})");
  EXPECT_LE(hendelser.size(), 2u + static_cast<std::size_t>(ms / TELLING_INTERVALL.count()))
      << "over " << ms << " ms";
  // Every block is still listed, up to the list's end.
  EXPECT_EQ(m.liste(1).size(), MAKS_BLOKKERTE_VERTER);
}

TEST(RegistrerAdblockCom, WithoutAnEngineTheTabHasNoShield) {
  // The tab code's own harness: the maps and settings, no filter engine.
  shell::AppBuilder b;
  b.manage(std::make_shared<Laas<Innstillinger>>())
      .manage(std::make_shared<FaneUrlKart>())
      .manage(std::make_shared<BlokkertTellingKart>())
      .manage(std::make_shared<BlokkertListeKart>());
  b.setup([](shell::App&) -> shell::Result<void> { return {}; });
  auto d = shell::headless::HeadlessDriver::start(std::move(b), shell::PagePolicy{});
  shell::App app = d->app();
  shell::WindowSpec spec;
  spec.label = "main";
  auto vindu = app.build_window(std::move(spec));
  ASSERT_TRUE(vindu.has_value());
  shell::WebViewSpec fane;
  fane.label = "fane-1";
  fane.page = shell::ExternalUrl{"https://www.side.no/"};
  auto webview = vindu->add_child(std::move(fane), {0, 0}, {800, 600});
  ASSERT_TRUE(webview.has_value());
  registrer_adblock_com(app, *webview, 1, "main");
  d->idle();
  EXPECT_EQ(d->fire_resource_request("fane-1", "https://ads.example/a.js", ResourceContext::script), "pass");
}

// A request whose parts the web engine cannot hand over.
class FalskForesporsel final : public shell::WebResourceRequest {
 public:
  shell::Result<std::string> uri() const override {
    if (!uri_ok) return shell::fail("uri feilet");
    return url;
  }
  shell::Result<ResourceContext> context() const override {
    if (!kontekst_ok) return shell::fail("kontekst feilet");
    return ResourceContext::script;
  }
  shell::Result<void> respond(int status, std::string_view, std::string_view) override {
    ++svar;
    siste_status = status;
    if (!svar_ok) return shell::fail("svar feilet");
    return {};
  }
  std::string url = "https://ads.example/a.js";
  bool uri_ok = true;
  bool kontekst_ok = true;
  bool svar_ok = true;
  int svar = 0;
  int siste_status = 0;
};

TEST(PaaRessursForespurt, FailuresOfTheWebEngineCountNothing) {
  SkjoldMiljo m;
  const AdblockKontekst k{m.app(),
                          "main-chrome",
                          m.app().state<FaneUrlKart>(),
                          m.app().state<adblock::Engine>(),
                          m.app().state<BlokkertTellingKart>(),
                          m.app().state<BlokkertListeKart>(),
                          9,
                          m.app().state<Laas<Innstillinger>>()};
  // The address cannot be read: the error goes back, the request is not touched.
  FalskForesporsel uten_uri;
  uten_uri.uri_ok = false;
  const auto r1 = paa_ressurs_forespurt(k, uten_uri);
  ASSERT_FALSE(r1.has_value());
  EXPECT_EQ(r1.error().text, "uri feilet");
  EXPECT_EQ(uten_uri.svar, 0);

  // The answer cannot be set: its error goes back, nothing is counted.
  FalskForesporsel uten_svar;
  uten_svar.svar_ok = false;
  ASSERT_FALSE(paa_ressurs_forespurt(k, uten_svar).has_value());
  EXPECT_EQ(uten_svar.siste_status, BLOKKERT_STATUS);
  EXPECT_EQ(m.telling(9), std::nullopt);

  // An unreadable context is "other": a rule without a type option still blocks.
  FalskForesporsel uten_kontekst;
  uten_kontekst.kontekst_ok = false;
  EXPECT_TRUE(paa_ressurs_forespurt(k, uten_kontekst).has_value());
  EXPECT_EQ(uten_kontekst.svar, 1);
  EXPECT_EQ(m.telling(9), 1u);
}

}  // namespace
}  // namespace tarvo
