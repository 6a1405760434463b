#include "src/bibliotek/bokmerker_cmd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/faner/fane.hpp"
#include "src/felles/state.hpp"
#include "src/testing/sider_testkit.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Windows "main" and "main-2" (scale 1.5, outer top-left at (100, 50)) on the headless shell, and the
// bookmark database opened in the application folder as start-up opens it.
class BokmerkeKommandoer : public ::testing::Test {
 protected:
  explicit BokmerkeKommandoer(bool med_db = true) : m({.scale_factor = 1.5, .default_position = {100, 50}}) {
    test::lag_bart_vindu(m, "main");
    test::lag_bart_vindu(m, "main-2");
    for (const char* v : {"main-chrome", "main-2-chrome"}) m.d->listen(v, "bokmerke-lagt-til", true);
    if (med_db) aapne_db();
  }
  void aapne_db() {
    m.d->run_on_main([&] { oppsett_bokmerke_db(m.app()); });
  }
  std::string kall(std::string_view kommando, std::string json = "{}", std::string_view fra = "main-chrome") {
    return m.kall(fra, kommando, std::move(json));
  }
  std::optional<std::string> opphav() { return m.tilstand().bm_opphavsvindu; }
  fs::path bildemappe(std::int64_t id) { return m.mappe / "arkiv_bilder" / std::to_string(id); }
  void lag_bildemappe(std::int64_t id) {
    fs::create_directories(bildemappe(id));
    std::ofstream(bildemappe(id) / "0.jpg") << "jpeg";
  }
  FaneMiljo m;
};

class UtenDatabase : public BokmerkeKommandoer {
 protected:
  UtenDatabase() : BokmerkeKommandoer(false) {}
};

TEST_F(BokmerkeKommandoer, GrupperLagesTrimmetOgNavnSjekkesForDatabasen) {
  EXPECT_EQ(kall("lag_gruppe", R"({"navn": " \u00a0Reise\t"})"), R"(ok:{"id":1,"navn":"Reise","antall":0})");
  EXPECT_EQ(kall("lag_gruppe", R"({"navn": " \u3000 "})"), "err:\"gruppenavn kan ikke være tomt\"");
  EXPECT_EQ(kall("omdop_gruppe", R"({"id": 1, "navn": "  "})"), "err:\"gruppenavn kan ikke være tomt\"");
  EXPECT_EQ(kall("omdop_gruppe", R"({"id": 1, "navn": " Ferie "})"), "ok:null");
  EXPECT_EQ(kall("omdop_gruppe", R"({"id": 77, "navn": "x"})"), "ok:null");
  EXPECT_EQ(kall("hent_grupper"), R"(ok:[{"id":1,"navn":"Ferie","antall":0}])");
}

TEST_F(UtenDatabase, HverDatabasekommandoSvarerAtDenIkkeErAapnet) {
  const std::pair<const char*, const char*> kommandoer[] = {
      {"hent_grupper", "{}"},
      {"lag_gruppe", R"({"navn": "x"})"},
      {"omdop_gruppe", R"({"id": 1, "navn": "x"})"},
      {"fjern_gruppe", R"({"id": 1})"},
      {"legg_til_bokmerke", R"({"gruppeId": 1, "url": "https://a.no/", "tittel": "", "favicon": ""})"},
      {"er_bokmerket", R"({"url": "https://a.no/"})"},
      {"hent_gruppe_bokmerker", R"({"gruppeId": 1})"},
      {"hent_alle_bokmerker", R"({"soke": null})"},
      {"sok_bokmerker", R"({"q": "a"})"},
      {"fjern_bokmerke", R"({"id": 1})"},
  };
  for (const auto& [navn, json] : kommandoer) {
    EXPECT_EQ(kall(navn, json), "err:\"bokmerke-DB ikke åpnet\"") << navn;
  }
  // The name test comes first.
  EXPECT_EQ(kall("lag_gruppe", R"({"navn": ""})"), "err:\"gruppenavn kan ikke være tomt\"");
}

TEST_F(UtenDatabase, EnFilSomIkkeErEnDatabaseLoggesOgKommandoeneSvarerFeilen) {
  std::ofstream(m.mappe / "bokmerker.db", std::ios::binary) << std::string(4096, 'z');
  ::testing::internal::CaptureStderr();
  aapne_db();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[bokmerker] kunne ikke åpne DB: file is not a database\n");
  EXPECT_EQ(m.app().try_state<BokmerkeDb>(), nullptr);
  EXPECT_EQ(kall("hent_grupper"), "err:\"bokmerke-DB ikke åpnet\"");
}

TEST(BokmerkeOppstart, OppsettAapnerDatabasenOgSierHvor) {
  FaneMiljo m;
  fs::remove_all(m.mappe);  // the folder is made with its parents
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.oppsett().has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[bokmerker] DB åpnet: " + (m.mappe / "bokmerker.db").string() + "\n"));
  EXPECT_EQ(m.kall("main-chrome", "hent_grupper"), "ok:[]");
  EXPECT_TRUE(fs::exists(m.mappe / "bokmerker.db"));
}

TEST(BokmerkeOppstart, EnOdelagtDatabasefilStopperIkkeOppstarten) {
  FaneMiljo m;
  std::ofstream(m.mappe / "bokmerker.db", std::ios::binary) << std::string(4096, 'z');
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.oppsett().has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[bokmerker] kunne ikke åpne DB: file is not a database\n"));
  // The window opened all the same; the bookmark commands answer their error.
  EXPECT_TRUE(m.tilstand().vinduer.contains("main"));
  EXPECT_EQ(m.kall("main-chrome", "hent_grupper"), "err:\"bokmerke-DB ikke åpnet\"");
  EXPECT_EQ(m.kall("main-chrome", "lag_gruppe", R"({"navn": "x"})"), "err:\"bokmerke-DB ikke åpnet\"");
}

TEST_F(BokmerkeKommandoer, LeggTilLagrerOgFinnerSammeBokmerkeIgjen) {
  ASSERT_THAT(kall("lag_gruppe", R"({"navn": "g"})"), StartsWith("ok:"));
  const std::string forste = kall("legg_til_bokmerke", R"({"gruppeId": 1, "url": "https://a.no/",)"
                                                       R"( "tittel": "A", "favicon": "https://a.no/f.ico"})");
  // The page's own address for its icon stays in the database but is never handed back to a page.
  ASSERT_THAT(forste, StartsWith(R"(ok:{"id":1,"gruppe_id":1,"url":"https://a.no/","tittel":"A",)"
                                 R"("favicon":"","opprettet_ms":)"));
  EXPECT_THAT(forste, HasSubstr(R"("har_snapshot":false})"));
  EXPECT_EQ(
      kall("legg_til_bokmerke", R"({"gruppeId": 1, "url": "https://a.no/", "tittel": "B", "favicon": ""})"),
      forste);
  // No group: absent and null alike.
  EXPECT_THAT(kall("legg_til_bokmerke", R"({"url": "https://a.no/", "tittel": "", "favicon": ""})"),
              StartsWith(R"(ok:{"id":2,"gruppe_id":null,)"));
  EXPECT_THAT(
      kall("legg_til_bokmerke", R"({"gruppeId": null, "url": "https://a.no/", "tittel": "", "favicon": ""})"),
      StartsWith(R"(ok:{"id":2,"gruppe_id":null,)"));
  EXPECT_EQ(
      kall("legg_til_bokmerke", R"({"gruppeId": 9, "url": "https://a.no/", "tittel": "", "favicon": ""})"),
      "err:\"FOREIGN KEY constraint failed\"");
  EXPECT_EQ(kall("er_bokmerket", R"({"url": "https://a.no/"})"), "ok:true");
  EXPECT_EQ(kall("hent_grupper"), R"(ok:[{"id":1,"navn":"g","antall":1}])");
  EXPECT_THAT(kall("hent_gruppe_bokmerker", R"({"gruppeId": 1})"), StartsWith(R"(ok:[{"id":1,)"));
  EXPECT_THAT(kall("sok_bokmerker", R"({"q": "a.no"})"), HasSubstr(R"("utdrag":null)"));
  EXPECT_EQ(kall("sok_bokmerker", R"({"q": " \n "})"), "ok:[]");
  EXPECT_EQ(kall("hent_alle_bokmerker", R"({"soke": "finnes-ikke"})"), "ok:[]");
}

TEST_F(BokmerkeKommandoer, SnapshotStegetBareForHttpAdresserMedEtOpphavsvindu) {
  ASSERT_THAT(kall("lag_gruppe", R"({"navn": "g"})"), StartsWith("ok:"));
  const auto legg = [&](const char* url) {
    ::testing::internal::CaptureStderr();
    EXPECT_THAT(kall("legg_til_bokmerke",
                     std::string(R"({"gruppeId": 1, "tittel": "", "favicon": "", "url": ")") + url + "\"}"),
                StartsWith("ok:"))
        << url;
    return ::testing::internal::GetCapturedStderr();
  };
  // No popup opened yet: stored, no snapshot step.
  EXPECT_EQ(legg("https://a.no/"), "");
  // The dropdown of "main" records the origin; its active tab is the one a snapshot would be made of.
  ASSERT_EQ(kall("aapne_bm_dropdown", R"({"gruppeId": 1, "navn": "g", "xLokal": 0, "yLokal": 0,)"
                                      R"( "sideUrl": "", "sideTittel": "", "sideFavicon": ""})"),
            "ok:null");
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->vinduer["main"].aktiv = 4;
  // Tab 4 has no web view: the capture finds nothing to run in and ends silently.
  EXPECT_EQ(legg("https://b.no/"), "");
  for (const char* url : {"ftp://c.no/", "HTTP://D.NO/", "htt"}) EXPECT_EQ(legg(url), "") << url;
  EXPECT_EQ(kall("hent_grupper"), R"(ok:[{"id":1,"navn":"g","antall":5}])");
}

// A new bookmark of the page in the origin window's active tab is titled as the engine has that page, not as
// the chrome said, whose word may still be the previous page's.
TEST_F(BokmerkeKommandoer, NyttBokmerkeFaarTittelenMotorenHarForSiden) {
  ASSERT_THAT(kall("lag_gruppe", R"({"navn": "g"})"), StartsWith("ok:"));
  const auto legg = [&](const std::string& url) {
    return kall("legg_til_bokmerke", R"({"gruppeId": 1, "tittel": "Ny fane", "favicon": "", "url": )" +
                                         nlohmann::json(url).dump() + "}");
  };
  const auto tittel = [](const std::string& t) {
    return HasSubstr("\"tittel\":" + nlohmann::json(t).dump());
  };
  // No popup opened yet, so no origin window: the chrome's title.
  EXPECT_THAT(legg("https://x.no/"), tittel("Ny fane"));
  const auto id = aapne_fane(m.app(), "main", "https://a.no/");
  ASSERT_TRUE(id.has_value()) << id.error();
  const std::string fane = fane_etikett(*id);
  ASSERT_EQ(kall("aapne_bm_dropdown", R"({"gruppeId": 1, "navn": "g", "xLokal": 0, "yLokal": 0,)"
                                      R"( "sideUrl": "", "sideTittel": "", "sideFavicon": ""})"),
            "ok:null");
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->vinduer["main"].aktiv = *id;
  struct Tilfelle {
    const char* hva;
    std::string vist;                     // the address the tab shows
    std::optional<std::string> motorens;  // the title the page set, if it set one yet
    std::string url;                      // the bookmark's
    std::string ventet;
  };
  const Tilfelle tilfeller[] = {
      {"the page's own title", "https://a.no/1", "Ekte", "https://a.no/1", "Ekte"},
      {"a page without a title yet", "https://a.no/2", std::nullopt, "https://a.no/2", "https://a.no/2"},
      {"another page than the bookmark's", "https://a.no/3", "Annen", "https://b.no/", "https://b.no/"},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.hva);
    m.d->fire_page_load(fane, t.vist, shell::PageLoadEvent::started);
    if (t.motorens) m.d->fire_title_changed(fane, *t.motorens);
    m.d->idle();
    EXPECT_THAT(legg(t.url), tittel(t.ventet));
  }
  // An internal page in front (a tab without a web page's view): the chrome's title stands.
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->vinduer["main"].aktiv = 77;
  EXPECT_THAT(legg("https://y.no/"), tittel("Ny fane"));
}

TEST_F(BokmerkeKommandoer, SlettingTarArkivbildeneMed) {
  ASSERT_THAT(kall("lag_gruppe", R"({"navn": "g"})"), StartsWith("ok:"));
  ASSERT_THAT(kall("lag_gruppe", R"({"navn": "annen"})"), StartsWith("ok:"));
  for (const char* json : {R"({"gruppeId": 1, "url": "https://a.no/", "tittel": "", "favicon": ""})",
                           R"({"gruppeId": 1, "url": "https://b.no/", "tittel": "", "favicon": ""})",
                           R"({"gruppeId": 2, "url": "https://c.no/", "tittel": "", "favicon": ""})"}) {
    ASSERT_THAT(kall("legg_til_bokmerke", json), StartsWith("ok:"));
  }
  for (std::int64_t id : {1, 2, 3, 99}) lag_bildemappe(id);
  // Deleting a group removes its bookmarks' image folders, and only theirs.
  EXPECT_EQ(kall("fjern_gruppe", R"({"id": 1})"), "ok:null");
  EXPECT_FALSE(fs::exists(bildemappe(1)));
  EXPECT_FALSE(fs::exists(bildemappe(2)));
  EXPECT_TRUE(fs::exists(bildemappe(3)));
  EXPECT_EQ(kall("hent_grupper"), R"(ok:[{"id":2,"navn":"annen","antall":1}])");
  // One bookmark, and a leftover folder of an id that has no bookmark. Every window's pills hear of the
  // removal at once, though no popup ever named an origin window.
  ASSERT_FALSE(opphav().has_value());
  const auto foer = m.hendelser("main-2-chrome", "bokmerke-lagt-til").size();
  EXPECT_EQ(kall("fjern_bokmerke", R"({"id": 3})"), "ok:null");
  EXPECT_FALSE(fs::exists(bildemappe(3)));
  for (const char* chrome : {"main-chrome", "main-2-chrome"}) {
    const auto hendelser = m.hendelser(chrome, "bokmerke-lagt-til");
    ASSERT_EQ(hendelser.size(), foer + 1) << chrome;
    EXPECT_EQ(hendelser.back(), "{}");
  }
  EXPECT_EQ(kall("fjern_bokmerke", R"({"id": 99})"), "ok:null");
  EXPECT_FALSE(fs::exists(bildemappe(99)));
  EXPECT_TRUE(fs::exists(m.mappe / "arkiv_bilder"));
  EXPECT_EQ(kall("hent_alle_bokmerker", R"({})"), "ok:[]");
}

TEST_F(BokmerkeKommandoer, DropdownPlasseresUnderPillenOgBrytesAvAndreKlikk) {
  const std::string json = R"({"gruppeId": 7, "navn": "Mat & drikke=#1 ø", "xLokal": 300, "yLokal": 40,)"
                           R"( "sideUrl": "https://x.no/?a=1&b", "sideTittel": "Tittel", "sideFavicon": ""})";
  EXPECT_EQ(kall("aapne_bm_dropdown", json), "ok:null");
  const auto info = m.d->window_info("bm-popup");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{550, 110}));
  EXPECT_EQ(info->inner_size, (shell::LogicalSize{232, 80}));
  EXPECT_FALSE(info->spec.decorations);
  EXPECT_FALSE(info->spec.resizable);
  EXPECT_FALSE(info->spec.shadow);
  EXPECT_TRUE(info->spec.transparent);
  EXPECT_TRUE(info->spec.always_on_top);
  EXPECT_TRUE(info->spec.skip_taskbar);
  EXPECT_TRUE(info->focused);
  EXPECT_EQ(m.d->webview_info("bm-popup")->url,
            "tarvo://tarvo.localhost/bm-dropdown.html?gid=7&navn=Mat%20%26%20drikke%3D%231%20%C3%B8"
            "&url=https%3A%2F%2Fx.no%2F%3Fa%3D1%26b&tittel=Tittel&favicon=");
  EXPECT_EQ(opphav(), "main");
  // The second click, from any window, only closes it.
  EXPECT_EQ(kall("aapne_bm_dropdown", json, "main-2-chrome"), "ok:null");
  EXPECT_FALSE(m.d->window_info("bm-popup").has_value());
  EXPECT_EQ(opphav(), "main");
  // Numbers far off any screen are held to a range, not turned into undefined integers.
  EXPECT_EQ(kall("aapne_bm_dropdown",
                 R"({"gruppeId": 7, "navn": "", "xLokal": 1e300, "yLokal": -1e300,)"
                 R"( "sideUrl": "", "sideTittel": "", "sideFavicon": ""})",
                 "main-2-chrome"),
            "ok:null");
  EXPECT_EQ(m.d->window_info("bm-popup")->outer_position, (shell::PhysicalPoint{1'000'000, -1'000'000}));
  EXPECT_EQ(opphav(), "main-2");
}

TEST_F(BokmerkeKommandoer, GruppemenyenHarSkyggeOgLukkesVedFokustap) {
  EXPECT_EQ(
      kall("aapne_gruppe_meny", R"({"gruppeId": 3, "navn": "A/B", "antall": 4, "xLokal": 10, "yLokal": 20})",
           "main-2-chrome"),
      "ok:null");
  const auto info = m.d->window_info("bm-gruppemeny");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->inner_size, (shell::LogicalSize{208, 116}));
  EXPECT_TRUE(info->spec.shadow);
  EXPECT_TRUE(info->spec.transparent);
  EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{115, 80}));
  EXPECT_EQ(m.d->webview_info("bm-gruppemeny")->url,
            "tarvo://tarvo.localhost/gruppemeny.html?gid=3&navn=A%2FB&antall=4");
  EXPECT_EQ(opphav(), "main-2");
  m.d->activate("bm-gruppemeny");
  m.d->idle();
  m.d->deactivate("bm-gruppemeny");
  m.d->idle();
  EXPECT_FALSE(m.d->window_info("bm-gruppemeny").has_value());
}

TEST_F(BokmerkeKommandoer, EnFeiletByggingLoggesOgOpphavetStaar) {
  // A web view already holds the popup's label.
  m.d->run_on_main([&] {
    ASSERT_TRUE(m.app().window("main")->add_child(
        {.label = "bm-gruppemeny", .page = shell::AppPage{"x.html"}}, {0, 0}, {1, 1}));
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(
      kall("aapne_gruppe_meny", R"({"gruppeId": 3, "navn": "", "antall": 0, "xLokal": 1, "yLokal": 1})"),
      "ok:null");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith("[gruppemeny] build feilet: "));
  EXPECT_EQ(opphav(), "main");
}

TEST_F(BokmerkeKommandoer, PopuphoydenHoldesInnenforGrensene) {
  EXPECT_EQ(kall("bm_popup_resize", R"({"hoyde": 200})"), "ok:null");  // no dropdown: nothing
  EXPECT_EQ(kall("bm_lukk_popup"), "ok:null");
  ASSERT_EQ(kall("aapne_bm_dropdown", R"({"gruppeId": 1, "navn": "", "xLokal": 0, "yLokal": 0,)"
                                      R"( "sideUrl": "", "sideTittel": "", "sideFavicon": ""})"),
            "ok:null");
  const std::pair<double, double> tilfeller[] = {
      {10, 40}, {1000, 460}, {200.5, 200.5}, {1e300, 460}, {-5, 40}};
  for (const auto& [inn, ut] : tilfeller) {
    EXPECT_EQ(kall("bm_popup_resize", R"({"hoyde": )" + nlohmann::json(inn).dump() + "}"), "ok:null");
    EXPECT_EQ(m.d->window_info("bm-popup")->inner_size, (shell::LogicalSize{232, ut})) << inn;
  }
  ASSERT_EQ(
      kall("aapne_gruppe_meny", R"({"gruppeId": 1, "navn": "", "antall": 0, "xLokal": 0, "yLokal": 0})"),
      "ok:null");
  EXPECT_EQ(kall("bm_lukk_popup"), "ok:null");
  EXPECT_FALSE(m.d->window_info("bm-popup").has_value());
  EXPECT_FALSE(m.d->window_info("bm-gruppemeny").has_value());
}

// A dropdown that asks for more height than the screen has below its pill ends at the work area's edge,
// its list scrolling inside; one near the very bottom keeps the size it opened with, moved onto the screen.
// At the fixture's scale of 1.5 the work area is 1920 x 1560 physical pixels (1280 x 1040 logical); each
// case asks for the dropdown's top at `onsket_topp` (physical).
TEST_F(BokmerkeKommandoer, DropdownenSlutterInnenforArbeidsflaten) {
  constexpr double S = 1.5;
  constexpr std::int32_t BUNN = 1560;
  m.d->set_work_areas({{{0, 0, 1920, BUNN}, S}});
  const auto hoved = m.d->window_info("main");
  ASSERT_TRUE(hoved.has_value());
  const shell::PhysicalPoint vindu = hoved->outer_position;
  struct Case {
    const char* navn;
    std::int32_t onsket_topp;
    double hoyde;
    double ut;
    std::int32_t topp;
  };
  const Case tilfeller[] = {
      {"room enough below", 200, 454, 454, 200},
      {"a window near the bottom: cut at the panel", 1100, 454, (BUNN - 1100) / S, 1100},
      {"closer still", 1370, 454, (BUNN - 1370) / S, 1370},
      {"a short dropdown stays as it asks", 1370, 100, 100, 1370},
      {"hardly any room below: the opening size, on the screen", 1520, 454, 80, BUNN - 120},
  };
  for (const Case& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    ASSERT_FALSE(m.d->window_info("bm-popup").has_value());
    ASSERT_EQ(kall("aapne_bm_dropdown", R"({"gruppeId": 1, "navn": "", "xLokal": 0, "yLokal": )" +
                                            nlohmann::json((c.onsket_topp - vindu.y) / S).dump() +
                                            R"(, "sideUrl": "", "sideTittel": "", "sideFavicon": ""})"),
              "ok:null");
    m.d->idle();
    ASSERT_TRUE(m.d->window_info("bm-popup").has_value());
    EXPECT_EQ(kall("bm_popup_resize", R"({"hoyde": )" + nlohmann::json(c.hoyde).dump() + "}"), "ok:null");
    m.d->idle();
    const auto info = m.d->window_info("bm-popup");
    EXPECT_EQ(info->inner_size, (shell::LogicalSize{232, c.ut}));
    EXPECT_EQ(info->outer_position, (shell::PhysicalPoint{vindu.x, c.topp}));
    EXPECT_LE(info->outer_position.y + info->inner_size.height * S, BUNN + 0.5);
    EXPECT_EQ(kall("bm_lukk_popup"), "ok:null");
    m.d->idle();
  }
}

TEST_F(BokmerkeKommandoer, KommandoerForPopupensVinduGaarTilOpphavet) {
  // Nothing recorded yet: the dropdown closes all the same, and no event goes anywhere.
  ASSERT_EQ(kall("aapne_bm_dropdown", R"({"gruppeId": 1, "navn": "", "xLokal": 0, "yLokal": 0,)"
                                      R"( "sideUrl": "", "sideTittel": "", "sideFavicon": ""})"),
            "ok:null");
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->bm_opphavsvindu.reset();
  EXPECT_EQ(kall("bm_aapne_url", R"({"url": "https://a.no/"})"), "err:\"ukjent opphavsvindu\"");
  EXPECT_FALSE(m.d->window_info("bm-popup").has_value());
  EXPECT_EQ(kall("bm_varsle_endring"), "ok:null");
  EXPECT_THAT(m.hendelser("main-chrome", "bokmerke-lagt-til"), IsEmpty());

  // The group menu of "main-2" makes it the origin: the page of the popup speaks for that window.
  ASSERT_EQ(kall("aapne_gruppe_meny", R"({"gruppeId": 1, "navn": "", "antall": 0, "xLokal": 0, "yLokal": 0})",
                 "main-2-chrome"),
            "ok:null");
  // The change notice reaches every window's chrome, so the other window's pills agree too.
  EXPECT_EQ(kall("bm_varsle_endring", "{}", "bm-gruppemeny"), "ok:null");
  EXPECT_THAT(m.hendelser("main-2-chrome", "bokmerke-lagt-til"), ElementsAre("{}"));
  EXPECT_THAT(m.hendelser("main-chrome", "bokmerke-lagt-til"), ElementsAre("{}"));
  EXPECT_EQ(kall("bm_aapne_url", R"({"url": "https://a.no/"})"), "ok:null");
  const AppState s = m.tilstand();
  ASSERT_TRUE(s.vinduer.contains("main-2"));
  EXPECT_EQ(s.vinduer.at("main-2").fane_urler.begin()->second, "https://a.no/");
  EXPECT_EQ(s.vinduer.at("main-2").aktiv, s.vinduer.at("main-2").fane_urler.begin()->first);
  // An address the tab opener refuses is only logged by the task.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kall("bm_aapne_url", R"({"url": "file:///etc/passwd"})"), "ok:null");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[bm_aapne_url] feil: blokkert URL-skjema: file\n");
}

TEST_F(BokmerkeKommandoer, BokmerkesidenAapnesSomInternFaneEnGang) {
  EXPECT_EQ(kall("aapne_bokmerker_fane"), "ok:null");
  EXPECT_EQ(kall("aapne_bokmerker_fane"), "ok:null");
  const AppState s = m.tilstand();
  EXPECT_EQ(s.vinduer.at("main").fane_etiketter,
            (std::map<std::uint32_t, std::string>{{1, "main-bokmerker"}}));
  EXPECT_EQ(m.d->webview_info("main-bokmerker")->url, "tarvo://tarvo.localhost/bokmerker.html");
}

// A library lost (the file deleted, emptied by a sync tool, or gone with only its log and shared-memory
// files left) leaves its picture folders. No bookmark of the library the start makes in its place, nor of
// the lost one put back, ever shows, takes or removes a folder of the other; each still removes its own.
class BiblioteketsBilder {
 public:
  BiblioteketsBilder() {
    std::string mal = (fs::temp_directory_path() / "tarvo-bibliotekets-bilder-XXXXXX").string();
    rot_ = ::mkdtemp(mal.data());
    app_ = rot_ / "app";
    fs::create_directories(app_);
  }
  ~BiblioteketsBilder() {
    std::error_code feil;
    fs::remove_all(rot_, feil);
  }
  const fs::path& app() const { return app_; }
  fs::path kopi() const { return rot_ / "bokmerker.db.kopi"; }
  fs::path logger() const { return rot_ / "logger"; }

  // One start of the program on the folder, through the setup hook, until its clean-up is done; `gjor`
  // runs with it up.
  void start(const std::function<void(FaneMiljo&)>& gjor) {
    FaneMiljo m({}, false);
    m.d->set_app_data_dir(app_.string());
    ASSERT_TRUE(m.oppsett().has_value());
    const auto rydding = m.app().try_state<ArkivRydding>();
    ASSERT_TRUE(rydding) << "the start had no database to write";
    rydding->vent();
    m.d->idle();
    gjor(m);
  }

  // Every file under arkiv_bilder with its content.
  std::map<std::string, std::string> arkivet() const {
    std::map<std::string, std::string> ut;
    std::error_code feil;
    for (fs::recursive_directory_iterator it(app_ / "arkiv_bilder", feil), slutt; !feil && it != slutt;
         it.increment(feil)) {
      if (!it->is_regular_file()) continue;
      std::ifstream inn(it->path(), std::ios::binary);
      ut[fs::relative(it->path(), app_ / "arkiv_bilder").string()] =
          std::string(std::istreambuf_iterator<char>(inn), std::istreambuf_iterator<char>());
    }
    return ut;
  }

  void bilde(const std::string& mappe, const std::string& innhold) const {
    fs::create_directories(app_ / "arkiv_bilder" / mappe);
    std::ofstream(app_ / "arkiv_bilder" / mappe / "0.jpg", std::ios::binary) << innhold;
  }

 private:
  fs::path rot_, app_;
};

std::int64_t id_av(const std::string& svar) {
  const auto j = nlohmann::json::parse(svar.substr(svar.find(':') + 1), nullptr, false);
  return j.is_object() ? j.value("id", std::int64_t{0}) : 0;
}

std::string bilde_av(FaneMiljo& m, std::int64_t id) {
  return m.kall("main-chrome", "hent_arkiv_bilde",
                R"({"bokmerkeId": )" + std::to_string(id) + R"(, "n": 0})");
}

TEST(BokmerkeOppstart, IngenBokmerkeViserTarEllerFjernerEtAnnetBiblioteksBilder) {
  struct Tilfelle {
    const char* navn;
    std::function<void(const BiblioteketsBilder&)> mist;
  };
  const Tilfelle tilfeller[] = {
      {"deleted", [](const BiblioteketsBilder& b) { fs::remove(b.app() / "bokmerker.db"); }},
      {"zero bytes",
       [](const BiblioteketsBilder& b) { std::ofstream(b.app() / "bokmerker.db", std::ios::trunc).flush(); }},
      {"only -wal and -shm left",
       [](const BiblioteketsBilder& b) {
         fs::remove(b.app() / "bokmerker.db");
         for (const char* fil : {"bokmerker.db-wal", "bokmerker.db-shm"})
           fs::copy_file(b.logger() / fil, b.app() / fil);
       }},
  };
  const std::string md = "# Lagret\n\n![](tarvo-bilde:0)\n";
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.navn);
    BiblioteketsBilder b;
    // The lost library: bookmarks 1 to 5 with a snapshot each. 1 to 3 have their pictures; 4 was removed
    // just before a kill (its folder left); 5's store was cut short after its text was stored (its staging
    // folder, with its marker, left).
    {
      auto db = BokmerkeDb::aapne(b.app() / "bokmerker.db");
      ASSERT_TRUE(db) << db.error();
      for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE((*db)->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
        ASSERT_TRUE((*db)->sett_snapshot(i, md, 1000 + i));
      }
      ASSERT_TRUE((*db)->fjern(4));
      for (int i = 1; i <= 4; ++i) b.bilde(std::to_string(i), "gammel " + std::to_string(i));
      b.bilde("5.tmp-Ab3xYz", "gammel 5");
      std::ofstream(b.app() / "arkiv_bilder" / "5.tmp-Ab3xYz" / ARKIV_MERKE) << arkiv_merke(md, 1005);
      // Its log and shared-memory files as a kill leaves them, for the case that keeps only those.
      fs::create_directories(b.logger());
      for (const char* fil : {"bokmerker.db-wal", "bokmerker.db-shm"})
        ASSERT_TRUE(fs::copy_file(b.app() / fil, b.logger() / fil));
    }
    ASSERT_TRUE(fs::copy_file(b.app() / "bokmerker.db", b.kopi()));
    const auto tapt = b.arkivet();
    ASSERT_EQ(tapt.size(), 6u);  // five pictures and a marker
    t.mist(b);

    // The start without it: a new library whose bookmarks show no picture of the lost one, and whose
    // removal takes none. Its own pictures go with its own bookmarks.
    std::int64_t beholdt = 0, fjernet = 0;
    b.start([&](FaneMiljo& m) {
      EXPECT_EQ(b.arkivet(), tapt) << "the start without its database touched pictures";
      const std::string ny =
          R"({"gruppeId": null, "url": "https://ny.example/", "tittel": "", "favicon": ""})";
      const std::int64_t id = id_av(m.kall("main-chrome", "legg_til_bokmerke", ny));
      EXPECT_GT(id, 5) << "the new library gave an id of a folder it did not make";
      EXPECT_EQ(bilde_av(m, id), "ok:null");
      EXPECT_EQ(m.kall("main-chrome", "fjern_bokmerke", R"({"id": )" + std::to_string(id) + "}"), "ok:null");
      EXPECT_EQ(b.arkivet(), tapt) << "removing the new bookmark removed pictures of the lost library";
      // One to keep with its pictures, and one removed whose folder a kill left.
      auto db = m.app().try_state<BokmerkeDb>();
      ASSERT_TRUE(db);
      const auto a = db->legg_til(std::nullopt, "https://a.example/", "", "");
      const auto c = db->legg_til(std::nullopt, "https://c.example/", "", "");
      ASSERT_TRUE(a && c);
      beholdt = a->id;
      fjernet = c->id;
      EXPECT_GT(beholdt, id);
      b.bilde(std::to_string(beholdt), "ny a");
      b.bilde(std::to_string(fjernet), "ny c");
      ASSERT_TRUE(db->fjern(fjernet));
      EXPECT_THAT(bilde_av(m, beholdt), StartsWith("ok:\"data:image/jpeg;base64,"));
    });
    if (HasFatalFailure()) return;
    auto med_nye = tapt;
    med_nye[std::to_string(beholdt) + "/0.jpg"] = "ny a";

    // A later start on the new library: it removes the folder of its own removed bookmark, and none of the
    // ids it passed over, though they lie below the highest it gave.
    b.start([&](FaneMiljo& m) {
      EXPECT_EQ(b.arkivet(), med_nye);
      const std::int64_t id =
          id_av(m.kall("main-chrome", "legg_til_bokmerke",
                       R"({"gruppeId": null, "url": "https://d.example/", "tittel": "", "favicon": ""})"));
      EXPECT_GT(id, fjernet);
      EXPECT_EQ(bilde_av(m, id), "ok:null");
    });
    if (HasFatalFailure()) return;

    // The lost library put back: it finds its pictures (the cut-short store finished, its removed
    // bookmark's folder gone), and its next bookmark takes no folder of the other library.
    for (const char* fil : {"bokmerker.db", "bokmerker.db-wal", "bokmerker.db-shm"})
      fs::remove(b.app() / fil);
    ASSERT_TRUE(fs::copy_file(b.kopi(), b.app() / "bokmerker.db"));
    b.start([&](FaneMiljo& m) {
      for (int i : {1, 2, 3, 5}) EXPECT_THAT(bilde_av(m, i), StartsWith("ok:\"data:image/jpeg;base64,")) << i;
      auto forventet = med_nye;
      forventet.erase("4/0.jpg");
      std::erase_if(forventet, [](const auto& f) { return f.first.starts_with("5.tmp-Ab3xYz/"); });
      forventet["5/0.jpg"] = "gammel 5";
      EXPECT_EQ(b.arkivet(), forventet);
      const std::int64_t id =
          id_av(m.kall("main-chrome", "legg_til_bokmerke",
                       R"({"gruppeId": null, "url": "https://e.example/", "tittel": "", "favicon": ""})"));
      EXPECT_GT(id, beholdt);
      EXPECT_EQ(bilde_av(m, id), "ok:null");
      EXPECT_EQ(m.kall("main-chrome", "fjern_bokmerke", R"({"id": )" + std::to_string(id) + "}"), "ok:null");
      EXPECT_EQ(b.arkivet(), forventet);
    });
    if (HasFatalFailure()) return;
    // And a later start of it keeps the other library's pictures still.
    b.start([&](FaneMiljo&) {
      auto forventet = med_nye;
      forventet.erase("4/0.jpg");
      std::erase_if(forventet, [](const auto& f) { return f.first.starts_with("5.tmp-Ab3xYz/"); });
      forventet["5/0.jpg"] = "gammel 5";
      EXPECT_EQ(b.arkivet(), forventet);
    });
  }
}

}  // namespace
}  // namespace tarvo
