#include "src/bibliotek/bokmerker_cmd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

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

}  // namespace
}  // namespace tarvo
