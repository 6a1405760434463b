// The history commands as the pages call them through the router, on the headless shell with the setup
// hook opening a real historikk.db in a temporary application folder; and the start-up cases: no folder,
// a damaged file.
#include "src/bibliotek/historikk_cmd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "src/bibliotek/historikk.hpp"
#include "src/testing/fane_testkit.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The program started on the headless shell: a filter engine, the setup hook (which opens the history
// database when there is an application folder), the window "main" with its chrome and tab "fane-1".
struct Miljo {
  // Without `data_mappe` the application folder cannot be resolved at all.
  explicit Miljo(bool data_mappe = true, const std::string& fil_innhold = "") : m({}, data_mappe) {
    EXPECT_TRUE(m.app().manage(test::lag_test_motor()));
    if (!data_mappe) m.d->set_app_data_dir(std::nullopt);
    if (!fil_innhold.empty()) std::ofstream(m.mappe / HISTORIKK_FILNAVN, std::ios::binary) << fil_innhold;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(m.oppsett().has_value());
    // Only the history module's own lines: the other modules the setup hook opens log theirs too.
    std::istringstream alle(::testing::internal::GetCapturedStderr());
    for (std::string linje; std::getline(alle, linje);) {
      if (linje.starts_with("[historikk]")) logg += linje + "\n";
    }
  }
  std::string kall(std::string_view kommando, std::string json = "{}") {
    return m.kall("main-chrome", kommando, std::move(json));
  }
  // The answer's rows as their addresses, or the whole answer when it is no list.
  std::vector<std::string> urler(std::string json) {
    const std::string svar = kall("hent_historikk", std::move(json));
    if (!svar.starts_with("ok:")) return {svar};
    std::vector<std::string> ut;
    for (const auto& b : nlohmann::json::parse(svar.substr(3))) ut.push_back(b.at("url"));
    return ut;
  }

  FaneMiljo m;
  std::string logg;
};

TEST(HistorikkKommandoer, WithoutADatabaseEveryCommandSaysSoAndTheBrowserRuns) {
  struct Tilfelle {
    const char* navn;
    bool data_mappe;
    std::string fil;
    std::string logg;
  };
  const std::vector<Tilfelle> tilfeller = {
      // No application folder: no database and no line.
      {"no folder", false, "", ""},
      // A file that is no database: logged, and the program goes on.
      {"damaged file", true, std::string(8192, '\x5a'),
       "[historikk] kunne ikke åpne DB: file is not a database\n"},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    Miljo t(c.data_mappe, c.fil);
    EXPECT_EQ(t.logg, c.logg);
    EXPECT_EQ(finn_historikk_db(t.m.app()), nullptr);
    const std::string ikke_aapnet = R"(err:"historikk-DB ikke åpnet")";
    EXPECT_EQ(t.kall("hent_historikk"), ikke_aapnet);
    EXPECT_EQ(t.kall("fjern_historikk", R"({"id":1})"), ikke_aapnet);
    EXPECT_EQ(t.kall("tom_historikk_eldre", R"({"cutoffMs":0})"), ikke_aapnet);
    // The database is checked before the path.
    EXPECT_EQ(t.kall("historikk_stat"), ikke_aapnet);
    // The rest of the browser works: the window and its tab are there, and a page load records nothing
    // and breaks nothing.
    EXPECT_TRUE(t.m.app().webview("fane-1").has_value());
    t.m.d->fire_navigation("fane-1", "https://a.no/");
    t.m.d->fire_page_load("fane-1", "https://a.no/", shell::PageLoadEvent::finished);
    t.m.d->idle();
    EXPECT_EQ(t.kall("naviger", R"({"input":"https://b.no/"})"), "ok:null");
    if (c.data_mappe) {
      // The damaged file is left as it was.
      EXPECT_EQ(std::filesystem::file_size(t.m.mappe / HISTORIKK_FILNAVN), c.fil.size());
    }
  }
}

TEST(HistorikkKommandoer, TheSetupHookOpensTheFileInTheApplicationFolder) {
  Miljo t;
  const auto sti = t.m.mappe / HISTORIKK_FILNAVN;
  EXPECT_EQ(t.logg, "[historikk] DB åpnet: " + sti.string() + "\n");
  ASSERT_NE(finn_historikk_db(t.m.app()), nullptr);
  EXPECT_TRUE(std::filesystem::exists(sti));
}

TEST(HistorikkKommandoer, ListingTakesItsLimitAndSearchFromThePage) {
  Miljo t;
  auto db = finn_historikk_db(t.m.app());
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < 600; ++i)
    ASSERT_TRUE(db->logg_besok("https://n.no/" + std::to_string(i), "").has_value());
  ASSERT_TRUE(db->logg_besok("https://spesiell.no/", "Spesiell side").has_value());
  struct Tilfelle {
    std::string args;
    std::size_t rader;
  };
  for (const Tilfelle& c : std::vector<Tilfelle>{{"{}", 500},
                                                 {R"({"limit":null})", 500},
                                                 {R"({"limit":20})", 20},
                                                 {R"({"limit":0})", 1},
                                                 {R"({"limit":-4})", 1},
                                                 {R"({"limit":10000})", 601},
                                                 {R"({"soke":null,"limit":3})", 3},
                                                 {R"({"soke":""})", 500}}) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(t.urler(c.args).size(), c.rader);
  }
  EXPECT_EQ(t.urler(R"({"soke":"spesiell"})"), std::vector<std::string>{"https://spesiell.no/"});
  // A visit on the wire: the four fields in their order.
  const std::string svar = t.kall("hent_historikk", R"({"soke":"Spesiell","limit":1})");
  EXPECT_THAT(
      svar,
      StartsWith(R"(ok:[{"id":601,"url":"https://spesiell.no/","tittel":"Spesiell side","besokt_ms":)"));
  // Malformed arguments get the router's text and never reach the database.
  EXPECT_EQ(
      t.kall("hent_historikk", R"({"limit":"5"})"),
      R"(err:"invalid args `limit` for command `hent_historikk`: invalid type: string \"5\", expected i64")");
  EXPECT_THAT(t.kall("hent_historikk", R"({"limit":2.5})"), HasSubstr("invalid type"));
  EXPECT_THAT(t.kall("hent_historikk", R"({"soke":7})"), HasSubstr("invalid args `soke`"));
}

TEST(HistorikkKommandoer, DeletionAndFiguresThroughThePage) {
  Miljo t;
  auto db = finn_historikk_db(t.m.app());
  ASSERT_NE(db, nullptr);
  const auto sti = t.m.mappe / HISTORIKK_FILNAVN;
  // An empty database: no oldest visit, the file's size.
  const std::string tom = t.kall("historikk_stat");
  std::error_code ec;
  const auto logg = std::filesystem::file_size(std::filesystem::path(sti.string() + "-wal"), ec);
  EXPECT_EQ(tom, R"(ok:{"antall":0,"bytes":)" +
                     std::to_string(std::filesystem::file_size(sti) + (ec ? 0 : logg)) +
                     R"(,"eldste_ms":null})");

  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(db->logg_besok("https://d.no/" + std::to_string(i), "").has_value());
  const auto liste = db->hent(std::nullopt, 10).value();
  const nlohmann::json stat = nlohmann::json::parse(t.kall("historikk_stat").substr(3));
  EXPECT_EQ(stat.at("antall"), 4);
  EXPECT_EQ(stat.at("eldste_ms"), liste.back().besokt_ms);

  EXPECT_EQ(t.kall("fjern_historikk", R"({"id":)" + std::to_string(liste.front().id) + "}"), "ok:null");
  EXPECT_EQ(t.kall("fjern_historikk", R"({"id":424242})"), "ok:null");
  EXPECT_EQ(
      t.kall("fjern_historikk", "{}"),
      R"(err:"invalid args `id` for command `fjern_historikk`: command fjern_historikk missing required key id")");
  EXPECT_EQ(t.urler("{}").size(), 3u);
  // A cutoff older than every visit deletes nothing; 0 deletes the rest and answers the count.
  EXPECT_EQ(t.kall("tom_historikk_eldre", R"({"cutoffMs":1000})"), "ok:0");
  EXPECT_EQ(t.kall("tom_historikk_eldre", R"({"cutoffMs":0})"), "ok:3");
  EXPECT_THAT(t.kall("tom_historikk_eldre", R"({"cutoff":0})"), HasSubstr("missing required key cutoffMs"));
  EXPECT_EQ(nlohmann::json::parse(t.kall("historikk_stat").substr(3)).at("antall"), 0);
}

TEST(HistorikkKommandoer, AFinishedPageLoadInAWebPageTabBecomesAVisit) {
  Miljo t;
  auto last = [&](const std::string& url, const std::string& tittel) {
    t.m.d->fire_navigation("fane-1", url);
    t.m.d->fire_page_load("fane-1", url, shell::PageLoadEvent::started);
    // The title is the engine's; the page's scripts only tell the icon.
    t.m.d->fire_title_changed("fane-1", tittel);
    t.m.d->fire_page_load("fane-1", url, shell::PageLoadEvent::finished);
    t.m.d->idle();
    const std::string skript_svar = nlohmann::json{{"favicon", ""}}.dump();
    EXPECT_TRUE(t.m.d->answer_eval("fane-1", nlohmann::json(skript_svar).dump()));
    t.m.d->idle();
  };
  last("https://en.no/", "Én");
  last("https://to.no/side", "To <b>");
  last("tarvo://tarvo.localhost/nyfane.html", "Ny fane");
  const std::string svar = t.kall("hent_historikk");
  const auto liste = nlohmann::json::parse(svar.substr(3));
  ASSERT_EQ(liste.size(), 2u) << svar;
  EXPECT_EQ(liste[0].at("url"), "https://to.no/side");
  EXPECT_EQ(liste[0].at("tittel"), "To <b>");
  EXPECT_EQ(liste[1].at("url"), "https://en.no/");

  // With logging switched off, loads are no longer recorded.
  if (auto vakt = t.m.app().state<Laas<Innstillinger>>()->laas()) (*vakt)->logg_historikk = false;
  last("https://tre.no/", "Tre");
  EXPECT_EQ(t.urler("{}").size(), 2u);
}

}  // namespace
}  // namespace tarvo
