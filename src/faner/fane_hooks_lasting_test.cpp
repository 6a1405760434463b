// The page-load half of a web-page tab's hooks on the headless shell: what is evaluated in the tab at
// "started" and "finished" and in which order, and what the title-and-icon answer becomes (the chrome's
// event and the visit in the history database).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/faner/fane_hooks.hpp"
#include "src/faner/fane_hooks_intern.hpp"
#include "src/felles/historikk_db_handle.hpp"
#include "src/felles/tittel.hpp"
#include "src/skjold/consent_com.hpp"
#include "src/testing/fane_testkit.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the visits it is asked to write.
class OpptakHistorikk : public HistorikkDb {
 public:
  std::expected<void, std::string> logg_besok(std::string_view url, std::string_view tittel) override {
    std::lock_guard vakt(m_);
    besok_.emplace_back(std::string(url) + " | " + std::string(tittel));
    return {};
  }
  std::vector<std::string> besok() {
    std::lock_guard vakt(m_);
    return besok_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> besok_;
};

// The program's tab "fane-1" in "main" (opened by the setup hook), a small filter engine, and, unless told
// otherwise, an open history database that records what it is asked.
struct Miljo {
  explicit Miljo(bool med_historikk = true) {
    EXPECT_TRUE(m.app().manage(test::lag_test_motor()));
    if (med_historikk) {
      historikk = std::make_shared<OpptakHistorikk>();
      EXPECT_TRUE(m.app().manage(std::shared_ptr<HistorikkDb>(historikk)));
    }
    EXPECT_TRUE(m.oppsett().has_value());
    m.lytt_paa_chrome("main");
    (void)evaluert();
  }

  void sett(const std::function<void(Innstillinger&)>& endre) {
    if (auto vakt = m.app().state<Laas<Innstillinger>>()->laas()) endre(**vakt);
  }

  // What was evaluated in the tab since the last call, by kind.
  std::vector<std::string> evaluert() {
    std::vector<std::string> ut;
    const auto info = m.d->webview_info("fane-1");
    if (!info) return ut;
    for (std::size_t i = sett_; i < info->evaluated.size(); ++i) {
      const std::string& s = info->evaluated[i];
      if (s == consent_bundle()) {
        ut.push_back("consent");
      } else if (s == FERDIG_SKRIPT) {
        ut.push_back("tittel");
      } else if (s.starts_with("(function(){try{") && s.find("data-tarvonett") != std::string::npos) {
        ut.push_back("kosmetisk");
      } else if (s.starts_with("window.__tarvoInit")) {
        ut.push_back("init");
      } else {
        ut.push_back("? " + s.substr(0, 60));
      }
    }
    sett_ = info->evaluated.size();
    return ut;
  }

  std::vector<std::string> oppdatert() { return m.hendelser("main-chrome", "fane-oppdatert"); }

  FaneMiljo m;
  std::shared_ptr<OpptakHistorikk> historikk;

 private:
  std::size_t sett_ = 0;
};

// The session file as the program last wrote it.
std::string les_session(const FaneMiljo& m) {
  std::ifstream f(m.mappe / "session.json");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The script's value as the shell hands it over: the JSON text it returned, as a JSON string.
std::string som_svar(const std::string& json_tekst) { return nlohmann::json(json_tekst).dump(); }

// What FERDIG_SKRIPT returns in a page.
const std::string FERDIG_SKRIPT_SVAR = "{}";

TEST(PaaSideLastet, ConsentThenCosmeticsOnBothEventsThenTitleAndIconOnceFinished) {
  Miljo t;
  t.sett([](Innstillinger& i) { i.cookie_avvis = true; });
  EXPECT_TRUE(t.m.d->fire_navigation("fane-1", "https://www.side.no/a"));
  t.m.d->fire_page_load("fane-1", "https://www.side.no/a", shell::PageLoadEvent::started);
  t.m.d->idle();
  EXPECT_THAT(t.evaluert(), ElementsAre("consent", "kosmetisk"));
  EXPECT_EQ(t.m.d->pending_evals("fane-1"), 0u);
  t.m.d->fire_page_load("fane-1", "https://www.side.no/a", shell::PageLoadEvent::finished);
  t.m.d->idle();
  EXPECT_THAT(t.evaluert(), ElementsAre("consent", "kosmetisk", "tittel"));
  EXPECT_EQ(t.m.d->pending_evals("fane-1"), 1u);

  // The new-tab page: no consent (not a web page), no cosmetics (the engine has none for it), its settings
  // call at both events, then the title at "finished".
  t.m.d->fire_navigation("fane-1", "tarvo://tarvo.localhost/nyfane.html");
  t.m.d->fire_page_load("fane-1", "tarvo://tarvo.localhost/nyfane.html", shell::PageLoadEvent::started);
  t.m.d->fire_page_load("fane-1", "tarvo://tarvo.localhost/nyfane.html", shell::PageLoadEvent::finished);
  t.m.d->idle();
  EXPECT_THAT(t.evaluert(), ElementsAre("init", "init", "tittel"));

  // Consent off and the site's shield off: nothing of the shield, the title still.
  t.sett([](Innstillinger& i) {
    i.cookie_avvis = false;
    i.shield_av = {"side.no"};
  });
  t.m.d->fire_navigation("fane-1", "https://www.side.no/b");
  t.m.d->fire_page_load("fane-1", "https://www.side.no/b", shell::PageLoadEvent::started);
  t.m.d->fire_page_load("fane-1", "https://www.side.no/b", shell::PageLoadEvent::finished);
  t.m.d->idle();
  EXPECT_THAT(t.evaluert(), ElementsAre("tittel"));
}

TEST(PaaNavigasjon, StartsTheCountAndHostListAfreshBeforeTellingTheChrome) {
  Miljo t;
  if (auto vakt = t.m.app().state<BlokkertTellingKart>()->laas()) (**vakt)[1] = 7;
  if (auto vakt = t.m.app().state<BlokkertListeKart>()->laas()) (**vakt)[1] = {"ads.example", "ads.example"};
  EXPECT_TRUE(t.m.d->fire_navigation("fane-1", "https://www.side.no/"));
  t.m.d->idle();
  EXPECT_THAT(t.oppdatert(),
              ElementsAre(R"({"blokkertAntall":0,"id":1,"kanGaFrem":false,"kanGaTilbake":false})"));
  {
    auto vakt = t.m.app().state<BlokkertTellingKart>()->laas();
    EXPECT_EQ((**vakt).at(1), 0u);
  }
  {
    auto vakt = t.m.app().state<BlokkertListeKart>()->laas();
    EXPECT_THAT((**vakt).at(1), IsEmpty());
  }
  // Nothing is evaluated by the navigation hook itself.
  EXPECT_THAT(t.evaluert(), IsEmpty());
}

TEST(PaaTittelFavicon, TheEnginesTitleOnTheScriptsAnswerBecomesTheChromesEventAndAVisit) {
  struct Case {
    const char* hva;
    std::optional<std::string> tittel;  // the engine's title at the end of the load, none when never set
    std::string svar;                   // what the shell hands the icon script's callback
    std::string hendelse;               // the chrome's event, "" for none
    std::vector<std::string> besok;
  };
  const std::string side = "https://www.side.no/a";
  const std::string lang(10 * 1024 * 1024, 'x');
  const Case cases[] = {
      {"the title; an icon address in the answer is not passed on",
       "Forsida – Side",
       som_svar(R"({"favicon":"https://www.side.no/i.png"})"),
       R"({"id":1,"tittel":"Forsida – Side"})",
       {side + " | Forsida – Side"}},
      {"the script's own answer",
       "T",
       som_svar(FERDIG_SKRIPT_SVAR),
       R"({"id":1,"tittel":"T"})",
       {side + " | T"}},
      {"a page without a title",
       std::nullopt,
       som_svar(FERDIG_SKRIPT_SVAR),
       R"({"id":1,"tittel":""})",
       {side + " | "}},
      {"a title the page's script claims is not read",
       "Ekte",
       som_svar(R"({"tittel":"Falsk"})"),
       R"({"id":1,"tittel":"Ekte"})",
       {side + " | Ekte"}},
      {"ten megabytes of title are cut to the engine's limit",
       lang,
       som_svar(FERDIG_SKRIPT_SVAR),
       R"({"id":1,"tittel":")" + std::string(MAKS_TITTEL_TEGN, 'x') + R"("})",
       {side + " | " + std::string(MAKS_TITTEL_TEGN, 'x')}},
      {"JSON that is no object", "T", som_svar("[1,2]"), R"({"id":1,"tittel":"T"})", {side + " | T"}},
      {"encoded once only", "T", FERDIG_SKRIPT_SVAR, "", {}},
      {"a string that holds no JSON", "T", som_svar("Forsida"), "", {}},
      {"the document went away", "T", "null", "", {}},
      {"not JSON at all", "T", "{", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hva);
    Miljo t;
    t.m.d->fire_navigation("fane-1", side);
    t.m.d->fire_page_load("fane-1", side, shell::PageLoadEvent::started);
    if (c.tittel) t.m.d->fire_title_changed("fane-1", *c.tittel);
    t.m.d->fire_page_load("fane-1", side, shell::PageLoadEvent::finished);
    t.m.d->idle();
    // The round trip runs in the program's own script world.
    ASSERT_FALSE(t.m.d->webview_info("fane-1")->evaluated_isolated.empty());
    EXPECT_EQ(t.m.d->webview_info("fane-1")->evaluated_isolated.back(), FERDIG_SKRIPT);
    const std::size_t foer = t.oppdatert().size();
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", c.svar));
    t.m.d->idle();
    std::vector<std::string> nye = t.oppdatert();
    nye.erase(nye.begin(), nye.begin() + static_cast<std::ptrdiff_t>(foer));
    if (c.hendelse.empty()) {
      EXPECT_THAT(nye, IsEmpty());
    } else {
      EXPECT_THAT(nye, ElementsAre(c.hendelse));
    }
    EXPECT_EQ(t.historikk->besok(), c.besok);
  }
}

TEST(PaaTittelFavicon, AVisitOnlyWithHistoryOnTheDatabaseOpenAndAWebPage) {
  const std::string svar = som_svar(FERDIG_SKRIPT_SVAR);
  const std::string hendelse = R"({"id":1,"tittel":"T"})";
  // Each load: the address of its "finished" call and the title it had, answered after the tab may have
  // moved on.
  auto last = [&](Miljo& t, const std::string& url, const std::string& tittel = "T") {
    t.m.d->fire_navigation("fane-1", url);
    t.m.d->fire_page_load("fane-1", url, shell::PageLoadEvent::started);
    t.m.d->fire_title_changed("fane-1", tittel);
    t.m.d->fire_page_load("fane-1", url, shell::PageLoadEvent::finished);
    t.m.d->idle();
  };
  {
    // The program's own pages are never visits: the new-tab page, and any other page of the local origin;
    // the chrome still hears of their title.
    Miljo t;
    last(t, "tarvo://tarvo.localhost/nyfane.html");
    last(t, "TARVO://tarvo.localhost/settings.html?x=1");
    last(t, "tarvo://tarvo.localhost.example/");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_EQ(t.historikk->besok(), std::vector<std::string>{"tarvo://tarvo.localhost.example/ | T"});
    EXPECT_EQ(t.oppdatert().back(), hendelse);
  }
  {
    // The page's address travels with its own answer, also when the next page has begun meanwhile.
    Miljo t;
    last(t, "https://a.no/");
    last(t, "https://b.no/", "B");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_EQ(t.historikk->besok(), std::vector<std::string>{"https://a.no/ | T"});
  }
  {
    // History logging off: the event only.
    Miljo t;
    t.sett([](Innstillinger& i) { i.logg_historikk = false; });
    last(t, "https://a.no/");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_THAT(t.historikk->besok(), IsEmpty());
    EXPECT_EQ(t.oppdatert().back(), hendelse);
  }
  {
    // No history database: the event only, and nothing breaks.
    Miljo t(/*med_historikk=*/false);
    last(t, "https://a.no/");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_EQ(t.oppdatert().back(), hendelse);
  }
}

// The new-tab page takes the interface's language just after its load: its title changes between the end of
// the load and the answer of the script run at its end, and the chrome has heard the newer title already. The answer must
// not bring back the older one; a tab that has left the page keeps the title its page had.
TEST(PaaTittelFavicon, AnAnswerCarriesTheTitleThePageHasWhenItComes) {
  const std::string nyfane = "tarvo://tarvo.localhost/nyfane.html";
  const std::string svar = som_svar(FERDIG_SKRIPT_SVAR);
  {
    Miljo t;
    t.m.d->fire_navigation("fane-1", nyfane);
    t.m.d->fire_page_load("fane-1", nyfane, shell::PageLoadEvent::started);
    t.m.d->fire_title_changed("fane-1", "New Tab");
    t.m.d->fire_page_load("fane-1", nyfane, shell::PageLoadEvent::finished);
    t.m.d->fire_title_changed("fane-1", "Ny fane");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_EQ(t.oppdatert().back(), R"({"id":1,"tittel":"Ny fane"})");
  }
  {
    Miljo t;
    t.m.d->fire_navigation("fane-1", "https://a.no/");
    t.m.d->fire_page_load("fane-1", "https://a.no/", shell::PageLoadEvent::started);
    t.m.d->fire_title_changed("fane-1", "A");
    t.m.d->fire_page_load("fane-1", "https://a.no/", shell::PageLoadEvent::finished);
    t.m.d->fire_navigation("fane-1", "https://b.no/");
    t.m.d->fire_page_load("fane-1", "https://b.no/", shell::PageLoadEvent::started);
    t.m.d->fire_title_changed("fane-1", "B");
    ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar));
    t.m.d->idle();
    EXPECT_EQ(t.oppdatert().back(), R"({"id":1,"tittel":"A"})");
    EXPECT_EQ(t.historikk->besok(), std::vector<std::string>{"https://a.no/ | A"});
  }
}

// A link to a file: the navigation hook sees the navigation start, the engine turns it into a download and
// ends the load without a page of its own, the tab still showing the page with the link.
TEST(NedlastingINavigasjon, TheTabStaysOnItsPageAndTheEndOfTheLoadIsNoVisit) {
  Miljo t;
  const std::string side = "https://a.no/side";
  const std::string svar_a = som_svar(FERDIG_SKRIPT_SVAR);
  ASSERT_TRUE(t.m.d->fire_navigation("fane-1", side));
  t.m.d->fire_page_load("fane-1", side, shell::PageLoadEvent::started);
  t.m.d->fire_title_changed("fane-1", "Side A");
  t.m.d->fire_page_load("fane-1", side, shell::PageLoadEvent::finished);
  ASSERT_TRUE(t.m.d->answer_eval("fane-1", svar_a));
  t.m.d->idle();
  ASSERT_EQ(t.historikk->besok(), std::vector<std::string>{side + " | Side A"});

  struct Case {
    const char* navn;
    std::string fil;
    bool slutt_foerst;  // the engine reports the end of the load before the download
  };
  const Case tilfeller[] = {{"download first", "https://a.no/fil.zip", false},
                            {"end of the load first", "https://a.no/annen.zip", true}};
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    const std::size_t foer = t.oppdatert().size();
    ASSERT_TRUE(t.m.d->fire_navigation("fane-1", c.fil));
    ASSERT_EQ(t.m.tilstand().vinduer.at("main").fane_urler.at(1), side)
        << "an address is the tab's only once it commits";
    if (c.slutt_foerst) t.m.d->fire_page_load("fane-1", c.fil, shell::PageLoadEvent::finished);
    auto dl = t.m.d->start_download("fane-1", c.fil, "application/zip", "/d/fil.zip", 100);
    if (!c.slutt_foerst) t.m.d->fire_page_load("fane-1", c.fil, shell::PageLoadEvent::finished);
    t.m.d->idle();
    // A load that made no document reads no title.
    EXPECT_EQ(t.m.d->pending_evals("fane-1"), 0u);

    EXPECT_EQ(t.m.tilstand().vinduer.at("main").fane_urler.at(1), side);
    {
      auto vakt = t.m.app().state<FaneUrlKart>()->laas();
      EXPECT_EQ((**vakt).at(1), side);
    }
    EXPECT_EQ(t.historikk->besok(), std::vector<std::string>{side + " | Side A"})
        << "the download is no visit";
    // The address bar never hears of the download's address, nor of a title.
    const auto hendelser = t.oppdatert();
    for (std::size_t i = foer; i < hendelser.size(); ++i) {
      const std::string& h = hendelser[i];
      const auto j = nlohmann::json::parse(h);
      EXPECT_FALSE(j.contains("tittel")) << h;
      EXPECT_FALSE(j.contains("url")) << h;
    }
    EXPECT_EQ(les_session(t.m), R"({"vinduer":[{"faner":[")" + side + R"("],"aktiv":0}]})");
  }

  // A download the tab did not navigate to (a link with a download attribute): nothing of the tab changes.
  const std::size_t foer = t.oppdatert().size();
  auto dl = t.m.d->start_download("fane-1", "https://a.no/lagre.txt", "text/plain", "/d/lagre.txt", 10);
  t.m.d->idle();
  EXPECT_EQ(t.m.tilstand().vinduer.at("main").fane_urler.at(1), side);
  EXPECT_EQ(t.oppdatert().size(), foer);
  // A page loaded afterwards is a visit as before.
  ASSERT_TRUE(t.m.d->fire_navigation("fane-1", "https://a.no/neste"));
  t.m.d->fire_page_load("fane-1", "https://a.no/neste", shell::PageLoadEvent::started);
  t.m.d->fire_title_changed("fane-1", "Neste");
  t.m.d->fire_page_load("fane-1", "https://a.no/neste", shell::PageLoadEvent::finished);
  ASSERT_TRUE(t.m.d->answer_eval("fane-1", som_svar(FERDIG_SKRIPT_SVAR)));
  t.m.d->idle();
  EXPECT_EQ(t.historikk->besok().back(), "https://a.no/neste | Neste");
}

TEST(PaaTittelEndret, TheChromeHearsATitleAsSoonAsThePageSetsIt) {
  Miljo t;
  t.m.d->fire_navigation("fane-1", "https://a.no/");
  t.m.d->fire_page_load("fane-1", "https://a.no/", shell::PageLoadEvent::started);
  // Before the load has finished (a picture still on its way), and each change after.
  t.m.d->fire_title_changed("fane-1", "Første \"tittel\"");
  t.m.d->fire_title_changed("fane-1", "Andre");
  t.m.d->idle();
  const auto hendelser = t.oppdatert();
  ASSERT_GE(hendelser.size(), 2u);
  EXPECT_EQ(hendelser[hendelser.size() - 2], R"({"id":1,"tittel":"Første \"tittel\""})");
  EXPECT_EQ(hendelser.back(), R"({"id":1,"tittel":"Andre"})");
  EXPECT_THAT(t.historikk->besok(), IsEmpty()) << "a visit is recorded once the load has finished";
}

}  // namespace
}  // namespace tarvo
