#include "src/bibliotek/snapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "src/bibliotek/arkiv_cmd.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/bokmerker_cmd.hpp"
#include "src/felles/state.hpp"
#include "src/testing/sider_test_miljo.hpp"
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
  std::size_t evalueringer() { return m.d->webview_info("fane-5")->evaluated.size(); }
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
    for (const auto& e : fs::recursive_directory_iterator(m.mappe / "arkiv_bilder")) {
      navn.push_back(fs::relative(e.path(), m.mappe / "arkiv_bilder").string());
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
  ASSERT_EQ(evalueringer(), 1u);
  EXPECT_EQ(m.d->webview_info("fane-5")->evaluated[0], snapshot_skript());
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
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
  std::size_t forventet = 1;
  for (const Case& c : cases) {
    sett_fane_url(ARTIKKEL);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null") << c.navn;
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
  ASSERT_TRUE(m.d->answer_eval("fane-5", "null"));
  // A tab without a web view, an unknown bookmark, a tab showing another page (hash jumps are the same
  // page).
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 6})"), "ok:null");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 9, "faneId": 5})"), "ok:null");
  sett_fane_url("http://127.0.0.1:1/annen");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  EXPECT_EQ(evalueringer(), 1u);
  sett_fane_url(std::string(ARTIKKEL) + "#avsnitt-2");
  EXPECT_EQ(kall("oppdater_snapshot", R"({"bokmerkeId": 1, "faneId": 5})"), "ok:null");
  EXPECT_EQ(evalueringer(), 2u);
  EXPECT_THAT(kall("oppdater_snapshot", R"({"bokmerkeId": 1})"), HasSubstr("missing required key faneId"));
}

TEST(SammeSide, OnlyTheFragmentMayDiffer) {
  struct Case {
    const char* fane;
    const char* bokmerke;
    bool samme;
  } cases[] = {
      {"https://a.no/x", "https://a.no/x", true},   {"https://a.no/x#b", "https://a.no/x", true},
      {"https://a.no/x", "https://a.no/x#c", true}, {"https://a.no/x?p=1", "https://a.no/x", false},
      {"https://a.no/y", "https://a.no/x", false},  {"", "https://a.no/x", false},
      {"http://a.no/x", "https://a.no/x", false},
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
