#include "src/bibliotek/snapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "src/bibliotek/arkiv_cmd.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/bokmerker_cmd.hpp"
#include "src/bibliotek/snapshot_intern.hpp"
#include "src/felles/state.hpp"
#include "src/testing/sider_testkit.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::FaneMiljo;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string png(int bredde, int hoyde) {
  QImage bilde(bredde, hoyde, QImage::Format_RGB32);
  bilde.fill(QColor(90, 30, 160));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(bilde);
  return data.toStdString();
}

// What the tab answers: the runner's JSON text, JSON-encoded once more by the evaluation.
std::string svar_fra_fanen(const nlohmann::json& post) { return nlohmann::json(post.dump()).dump(); }

std::string lang_tekst() { return std::string(260, 'x') + "\n"; }

// Window "main" (scale 1.5, outer (100, 50)) with its chrome and a web-page tab 5 showing ARTIKKEL, the
// group popup's origin being "main" with tab 5 active; the bookmark database open.
class SnapshotFangst : public ::testing::Test {
 protected:
  static constexpr const char* ARTIKKEL = "http://127.0.0.1:1/artikkel";

  SnapshotFangst() : m({.scale_factor = 1.5, .default_position = {100, 50}}) {
    test::lag_bart_vindu(m, "main");
    m.d->run_on_main([&] {
      oppsett_bokmerke_db(m.app());
      auto vindu = m.app().window("main");
      ASSERT_TRUE(vindu);
      ASSERT_TRUE(vindu->add_child(shell::WebViewSpec{.label = "fane-5"}, {0, 114}, {1280, 706}));
    });
    sett_fane_url(ARTIKKEL);
    // The page the tab shows and the engine's title of it, which a new bookmark of it takes.
    m.d->set_page_url("fane-5", ARTIKKEL);
    m.d->fire_title_changed("fane-5", "Ø & co");
    if (auto vakt = m.app().state<Laas<AppState>>()->laas()) {
      (*vakt)->bm_opphavsvindu = "main";
      (*vakt)->vinduer["main"].aktiv = 5;
    }
  }
  void sett_fane_url(const std::string& url) {
    if (auto vakt = m.app().state<FaneUrlKart>()->laas()) (**vakt)[5] = url;
  }
  std::string kall(std::string_view kommando, std::string json = "{}") {
    return m.kall("main-chrome", kommando, std::move(json));
  }
  std::string legg_til(const std::string& url = ARTIKKEL) {
    return kall(
        "legg_til_bokmerke",
        nlohmann::json{{"gruppeId", nullptr}, {"url", url}, {"tittel", "Ø & co"}, {"favicon", ""}}.dump());
  }
  // How many times the snapshot script ran in the tab, each in the program's own script world.
  std::size_t evalueringer() {
    const auto info = m.d->webview_info("fane-5");
    EXPECT_EQ(
        std::count(info->evaluated.begin(), info->evaluated.end(), snapshot_skript()),
        std::count(info->evaluated_isolated.begin(), info->evaluated_isolated.end(), snapshot_skript()));
    return std::count(info->evaluated.begin(), info->evaluated.end(), snapshot_skript());
  }
  // Answers the capture's question to the document (asked in the program's world) with its address and
  // load state.
  bool svar_dokumentet(const std::string& url = ARTIKKEL, const char* tilstand = "complete") {
    const auto info = m.d->webview_info("fane-5");
    if (info->evaluated_isolated.empty() || info->evaluated_isolated.back() == snapshot_skript())
      return false;
    return m.d->answer_eval("fane-5", nlohmann::json(nlohmann::json::array({url, tilstand}).dump()).dump());
  }
  // Waits until the tab has `n` evaluations waiting for an answer.
  bool vent_paa_sporsmaal(std::size_t n) {
    for (int i = 0; i < 200; ++i) {
      m.d->idle();
      if (m.d->pending_evals("fane-5") == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The stored snapshot once the worker has written it (the worker is a thread of its own).
  std::optional<Snapshot> vent_paa_snapshot(std::int64_t id, std::string_view inneholder) {
    auto db = m.app().state<BokmerkeDb>();
    for (int i = 0; i < 400; ++i) {
      auto s = db->hent_snapshot(id);
      if (s && *s && (*s)->markdown.find(inneholder) != std::string::npos) return **s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
  // The image folder as `forventet` once the worker has swapped it in (it does so right after the store).
  std::vector<std::string> vent_paa_arkivet(const std::vector<std::string>& forventet) {
    std::vector<std::string> sist = i_arkivet();
    for (int i = 0; i < 200 && sist != forventet; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sist = i_arkivet();
    }
    return sist;
  }
  fs::path bildemappe(std::int64_t id) { return m.mappe / "arkiv_bilder" / std::to_string(id); }
  std::vector<std::string> i_arkivet() {
    std::vector<std::string> navn;
    std::error_code feil;
    if (!fs::exists(m.mappe / "arkiv_bilder", feil)) return navn;
    // The program swaps and removes folders meanwhile: a folder gone under the walk ends this look (the
    // wait looks again), and names are taken as they stand, never looked up on the disk.
    const fs::path rot = m.mappe / "arkiv_bilder";
    for (fs::recursive_directory_iterator it(rot, feil), slutt; !feil && it != slutt; it.increment(feil)) {
      navn.push_back(it->path().lexically_relative(rot).string());
    }
    std::sort(navn.begin(), navn.end());
    return navn;
  }

  FaneMiljo m;
};

TEST_F(SnapshotFangst, CaptureStoresMarkdownThenConfirmationBeforeReplacing) {
  const std::string bilde = png(1200, 800);
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/bilde.png",
          [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(bilde, "image/png"); });
  });

  // Adding the bookmark starts the capture in the origin window's active tab: the snapshot script.
  ASSERT_THAT(legg_til(), StartsWith("ok:{\"id\":1,"));
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_EQ(evalueringer(), 1u);
  const std::string markdown = "# Tittel\n\n![et bilde](" + server.url("/bilde.png") + ")\n\n" + lang_tekst();
  ASSERT_TRUE(m.d->answer_eval(
      "fane-5", svar_fra_fanen({{"ok", true}, {"tittel", "T"}, {"byline", ""}, {"markdown", markdown}})));
  const auto lagret = vent_paa_snapshot(1, "tarvo-bilde:0");
  ASSERT_TRUE(lagret);
  EXPECT_THAT(lagret->markdown, HasSubstr("![et bilde](tarvo-bilde:0)"));
  EXPECT_EQ(vent_paa_arkivet({"1", "1/0.jpg"}), (std::vector<std::string>{"1", "1/0.jpg"}));
  EXPECT_THAT(kall("hent_arkiv_bilde", R"({"bokmerkeId": 1, "n": 0})"),
              StartsWith("ok:\"data:image/jpeg;base64,/9j/"));
  EXPECT_EQ(kall("hent_arkiv_bilde", R"({"bokmerkeId": 1, "n": 1})"), "ok:null");
  EXPECT_THAT(kall("hent_snapshot", R"({"id": 1})"),
              StartsWith("ok:{\"url\":\"http://127.0.0.1:1/artikkel\","));

  // The same page again: a snapshot exists, so the confirmation popup opens over "main" and nothing is
  // captured yet.
  ASSERT_THAT(legg_til(), StartsWith("ok:{\"id\":1,"));
  EXPECT_EQ(evalueringer(), 1u);
  const auto popup = m.d->window_info("bm-bekreft");
  ASSERT_TRUE(popup);
  EXPECT_EQ(m.d->webview_info("bm-bekreft")->url,
            "tarvo://tarvo.localhost/bekreft.html?bm=1&fane=5&tittel=%C3%98%20%26%20co");
  // Client 1280 × 1.5 = 1920 wide: x = 100 + (1920 − 510) / 2, y = 50 + 120 × 1.5.
  EXPECT_EQ(popup->outer_position, (shell::PhysicalPoint{805, 230}));
  EXPECT_EQ(popup->inner_size, (shell::LogicalSize{340, 174}));
  EXPECT_FALSE(popup->spec.decorations);
  EXPECT_TRUE(popup->spec.shadow);
  EXPECT_TRUE(popup->spec.always_on_top);
  EXPECT_TRUE(popup->spec.transparent);
  EXPECT_FALSE(popup->spec.resizable);
  // It does not close when it loses the focus.
  m.d->deactivate("bm-bekreft");
  m.d->idle();
  EXPECT_TRUE(m.d->window_info("bm-bekreft"));

  // "Oppdater": a new capture, whose Markdown has no pictures; the old files go with the old snapshot.
  EXPECT_EQ(m.kall("bm-bekreft", "oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_EQ(evalueringer(), 2u);
  ASSERT_TRUE(m.d->answer_eval("fane-5", svar_fra_fanen({{"ok", true}, {"markdown", "ny " + lang_tekst()}})));
  ASSERT_TRUE(vent_paa_snapshot(1, "ny "));
  EXPECT_EQ(vent_paa_arkivet({}), std::vector<std::string>{});
}

TEST_F(SnapshotFangst, ABookmarkRemovedDuringTheCaptureKeepsNoPictures) {
  const std::string bilde = png(300, 200);
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/bilde.png",
          [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(bilde, "image/png"); });
  });
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  ASSERT_TRUE(svar_dokumentet());
  EXPECT_EQ(kall("fjern_bokmerke", R"({"id": 1})"), "ok:null");
  ASSERT_TRUE(m.d->answer_eval(
      "fane-5", svar_fra_fanen(
                    {{"ok", true}, {"markdown", "![](" + server.url("/bilde.png") + ")\n" + lang_tekst()}})));
  // The worker made its staging folder (so arkiv_bilder/ exists) and, finding no bookmark, removed it.
  bool ferdig = false;
  for (int i = 0; i < 400 && !ferdig; ++i) {
    std::error_code feil;
    ferdig = fs::exists(m.mappe / "arkiv_bilder", feil) && fs::is_empty(m.mappe / "arkiv_bilder", feil);
    if (!ferdig) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ferdig);
  EXPECT_EQ(kall("hent_snapshot", R"({"id": 1})"), "ok:null");
}

// A store that fails keeps the snapshot it was to replace whole: its text, and its pictures, which the new
// capture's pictures do not displace; the failure is logged once.
TEST_F(SnapshotFangst, AFailedStoreKeepsTheOldTextAndPictures) {
  const std::string gammelt = png(1200, 800);
  const std::string nytt = png(400, 300);
  std::atomic<int> nye_hentet{0};
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/gammelt.png",
          [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(gammelt, "image/png"); });
    s.Get("/nytt.png", [&](const httplib::Request&, httplib::Response& svar) {
      svar.set_content(nytt, "image/png");
      ++nye_hentet;
    });
  });
  ASSERT_THAT(legg_til(), StartsWith("ok:{\"id\":1,"));
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_TRUE(m.d->answer_eval(
      "fane-5", svar_fra_fanen({{"ok", true},
                                {"markdown", "![](" + server.url("/gammelt.png") + ")\n" + lang_tekst()}})));
  ASSERT_TRUE(vent_paa_snapshot(1, "tarvo-bilde:0"));
  ASSERT_EQ(vent_paa_arkivet({"1", "1/0.jpg"}), (std::vector<std::string>{"1", "1/0.jpg"}));
  const std::string bilde_for = kall("hent_arkiv_bilde", R"({"bokmerkeId": 1, "n": 0})");
  const std::string snapshot_for = kall("hent_snapshot", R"({"id": 1})");

  // The full-text row of the new text cannot be written.
  ASSERT_TRUE(m.app().state<BokmerkeDb>()->med_tilkobling([](sqlite3* db) {
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER full BEFORE INSERT ON bokmerker_fts_content WHEN NEW.c1 LIKE "
                           "'%uskrivbar%' BEGIN SELECT RAISE(ABORT, 'disken er full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_TRUE(m.d->answer_eval(
      "fane-5",
      svar_fra_fanen(
          {{"ok", true}, {"markdown", "uskrivbar ![](" + server.url("/nytt.png") + ")\n" + lang_tekst()}})));
  // The new picture is fetched into a folder of its own, which goes when the store fails.
  for (int i = 0; i < 400 && nye_hentet == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(nye_hentet, 1);
  EXPECT_EQ(vent_paa_arkivet({"1", "1/0.jpg"}), (std::vector<std::string>{"1", "1/0.jpg"}));
  // The line is written right after the folder went.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string logg = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(logg, StartsWith("[snapshot] lagring feilet: "));
  EXPECT_EQ(kall("hent_snapshot", R"({"id": 1})"), snapshot_for);
  EXPECT_EQ(kall("hent_arkiv_bilde", R"({"bokmerkeId": 1, "n": 0})"), bilde_for);
  EXPECT_EQ(kall("sok_bokmerker", R"({"q": "uskrivbar"})"), "ok:[]");
}

TEST_F(SnapshotFangst, FailedOrStrayAnswersStoreNothing) {
  struct Case {
    const char* navn;
    std::string svar;
    const char* fane_url_etter;  // the tab's address when the answer arrives (null: unchanged)
  } cases[] = {
      {"the document went away", "null", nullptr},
      {"not a JSON string", "{\"ok\": true}", nullptr},
      {"a string that is not JSON", nlohmann::json("ok").dump(), nullptr},
      {"a runner failure", svar_fra_fanen({{"ok", false}, {"feil", "for lite innhold"}}), nullptr},
      {"ok as a string", svar_fra_fanen({{"ok", "true"}, {"markdown", lang_tekst()}}), nullptr},
      {"empty Markdown", svar_fra_fanen({{"ok", true}, {"markdown", ""}}), nullptr},
      {"Markdown not a text", svar_fra_fanen({{"ok", true}, {"markdown", 5}}), nullptr},
      {"the tab moved on meanwhile", svar_fra_fanen({{"ok", true}, {"markdown", lang_tekst()}}),
       "http://127.0.0.1:1/annen-side"},
  };
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
  std::size_t forventet = 1;
  for (const Case& c : cases) {
    sett_fane_url(ARTIKKEL);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null") << c.navn;
    ASSERT_TRUE(svar_dokumentet()) << c.navn;
    ASSERT_EQ(evalueringer(), ++forventet) << c.navn;
    if (c.fane_url_etter) sett_fane_url(c.fane_url_etter);
    ASSERT_TRUE(m.d->answer_eval("fane-5", c.svar)) << c.navn;
    m.d->idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.navn;
    EXPECT_EQ(kall("hent_snapshot", R"({"id": 1})"), "ok:null") << c.navn;
    EXPECT_EQ(i_arkivet(), std::vector<std::string>{}) << c.navn;
  }
}

TEST_F(SnapshotFangst, NoCaptureWhereThereIsNothingToCapture) {
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
  // A tab without a web view, an unknown bookmark, a tab showing another page (hash jumps are the same
  // page).
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 6})"), "ok:null");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 9, "faneId": 5})"), "ok:null");
  sett_fane_url("http://127.0.0.1:1/annen");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  EXPECT_EQ(evalueringer(), 1u);
  EXPECT_EQ(m.d->pending_evals("fane-5"), 0u);
  sett_fane_url(std::string(ARTIKKEL) + "#avsnitt-2");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  ASSERT_TRUE(svar_dokumentet(std::string(ARTIKKEL) + "#avsnitt-2"));
  EXPECT_EQ(evalueringer(), 2u);
  EXPECT_THAT(kall("oppdater_snapshot", R"({"bokmerkeId": 1})"), HasSubstr("missing required key faneId"));
}

// A bookmark made while the tab's navigation is still pending: the tab's recorded address is already the
// new page's, its document still the old one. The capture waits for the bookmark's page to be there and
// loaded, and only then runs the snapshot script.
TEST_F(SnapshotFangst, TheCaptureWaitsForTheBookmarksPageToLoad) {
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  struct Steg {
    std::string adresse;
    const char* tilstand;
  } steg[] = {
      {"http://127.0.0.1:1/forrige", "complete"},  // the page before, still shown
      {"null", ""},                                // the document went away under the question
      {ARTIKKEL, "loading"},                       // the bookmark's page, arriving
      {ARTIKKEL, "interactive"},
  };
  for (const Steg& s : steg) {
    ASSERT_EQ(m.d->pending_evals("fane-5"), 1u) << s.adresse;
    if (s.adresse == "null") {
      ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
    } else {
      ASSERT_TRUE(svar_dokumentet(s.adresse, s.tilstand)) << s.adresse;
    }
    EXPECT_EQ(evalueringer(), 0u) << s.adresse;
    // Asked again a moment later.
    ASSERT_TRUE(vent_paa_sporsmaal(1)) << s.adresse;
  }
  ASSERT_TRUE(svar_dokumentet(ARTIKKEL, "complete"));
  EXPECT_EQ(evalueringer(), 1u);

  // The tab moving on while the capture waits ends it without a word.
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));  // the first capture's script
  ASSERT_TRUE(vent_paa_sporsmaal(1));
  sett_fane_url("http://127.0.0.1:1/annen");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(svar_dokumentet("http://127.0.0.1:1/forrige", "complete"));
  m.d->idle();
  std::this_thread::sleep_for(SNAPSHOT_VENT_STEG * 3);
  m.d->idle();
  EXPECT_EQ(m.d->pending_evals("fane-5"), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(evalueringer(), 1u);
}

// When the wait is over: the bookmark's page is taken as it stands, even still loading; another page is
// dropped with one line.
TEST_F(SnapshotFangst, AtTheEndOfTheWaitAnotherPageIsDropped) {
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  ASSERT_TRUE(svar_dokumentet());
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
  const auto forbi = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
  auto dokument = [](const std::string& url, const char* tilstand) {
    return nlohmann::json(nlohmann::json::array({url, tilstand}).dump()).dump();
  };
  ::testing::internal::CaptureStderr();
  paa_dokumentet(m.app(), 1, 5, ARTIKKEL, forbi, dokument("http://127.0.0.1:1/forrige", "complete"));
  paa_dokumentet(m.app(), 1, 5, ARTIKKEL, forbi, "null");
  m.d->idle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[snapshot] forkastet: fanen viser en annen side enn " + std::string(ARTIKKEL) +
                "\n[snapshot] forkastet: fanen viser en annen side enn " + std::string(ARTIKKEL) + "\n");
  EXPECT_EQ(m.d->pending_evals("fane-5"), 0u);
  EXPECT_EQ(evalueringer(), 1u);
  paa_dokumentet(m.app(), 1, 5, ARTIKKEL, forbi, dokument(ARTIKKEL, "loading"));
  EXPECT_EQ(evalueringer(), 2u);
}

// An article the page cut to its 1 MiB is stored as it came, with one line saying so.
TEST_F(SnapshotFangst, ACutArticleIsLoggedOnce) {
  ASSERT_THAT(legg_til(), StartsWith("ok:"));
  ASSERT_TRUE(svar_dokumentet());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.d->answer_eval(
      "fane-5",
      svar_fra_fanen({{"ok", true}, {"markdown", "kuttet " + lang_tekst()}, {"kuttetFra", 3000017}})));
  const std::string logg = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logg, "[snapshot] artikkelen kuttet til 268 av 3000017 byte: " + std::string(ARTIKKEL) + "\n");
  EXPECT_TRUE(vent_paa_snapshot(1, "kuttet "));
}

TEST(SammeSide, OnlyTheFragmentMayDiffer) {
  struct Case {
    const char* fane;
    const char* bokmerke;
    bool samme;
  } cases[] = {
      {"https://a.no/x", "https://a.no/x", true},      {"https://a.no/x#b", "https://a.no/x", true},
      {"https://a.no/x", "https://a.no/x#c", true},    {"https://a.no/x?p=1", "https://a.no/x", false},
      {"https://a.no/y", "https://a.no/x", false},     {"", "https://a.no/x", false},
      {"http://a.no/x", "https://a.no/x", false},      {"https://u:p@a.no/x#b", "https://a.no/x", true},
      {"https://u:p@a.no/y", "https://a.no/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(samme_side(c.fane, c.bokmerke), c.samme) << c.fane << " " << c.bokmerke;
}

TEST(BekreftPunkt, CentredAndHeldToASaneRange) {
  struct Case {
    shell::PhysicalPoint ytre;
    shell::PhysicalSize klient;
    double skala;
    shell::PhysicalPoint forventet;
  } cases[] = {
      {{0, 0}, {1280, 800}, 1.0, {470, 120}},           {{100, 50}, {1920, 1230}, 1.5, {805, 230}},
      {{-50, 10}, {200, 100}, 2.0, {-290, 250}},        {{0, 0}, {1280, 800}, 1e300, {-100000, 100000}},
      {{0, 0}, {4000000000u, 800}, 1.0, {100000, 120}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bekreft_punkt(c.ytre, c.klient, c.skala), c.forventet) << c.skala;
  }
  EXPECT_EQ(bekreft_adresse(-3, 7, "a b/ø"), "bekreft.html?bm=-3&fane=7&tittel=a%20b%2F%C3%B8");
}

TEST_F(SnapshotFangst, ArchiveTabsOpenInTheRightWindow) {
  EXPECT_EQ(kall("aapne_arkiv_fane", R"({"bokmerkeId": 3})"), "ok:null");
  m.d->idle();
  const auto arkiv = m.d->webview_info("main-arkiv-3");
  ASSERT_TRUE(arkiv);
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->bm_opphavsvindu.reset();
  EXPECT_EQ(kall("bm_aapne_arkiv", R"({"bokmerkeId": 4})"), "err:\"ukjent opphavsvindu\"");
  if (auto vakt = m.app().state<Laas<AppState>>()->laas()) (*vakt)->bm_opphavsvindu = "main";
  EXPECT_EQ(kall("bm_aapne_arkiv", R"({"bokmerkeId": 4})"), "ok:null");
  m.d->idle();
  EXPECT_TRUE(m.d->webview_info("main-arkiv-4"));
  EXPECT_EQ(kall("hent_snapshot", R"({"id": 4})"), "ok:null");
  EXPECT_THAT(kall("hent_snapshot", R"({"id": "4"})"), HasSubstr("invalid type"));
}

}  // namespace
}  // namespace tarvo
