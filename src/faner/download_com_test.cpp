#include "src/faner/download_com.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "src/faner/download_com_intern.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/nedlasting.hpp"
#include "src/felles/json.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(StatusTekst, EngineStatesToTheirTexts) {
  const std::pair<int, std::string_view> cases[] = {
      {0, "in_progress"}, {1, "interrupted"}, {2, "completed"},
      {3, "unknown"},     {-1, "unknown"},    {99, "unknown"},
  };
  for (const auto& [tilstand, tekst] : cases) EXPECT_EQ(status_tekst(tilstand), tekst) << tilstand;
}

TEST(FilnavnFraSti, LastPlainNameOrTheWholePath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/u/Downloads/a.zip", "a.zip"},
      {"a.zip", "a.zip"},
      {"/home/u/Downloads/", "Downloads"},  // a trailing separator: the last folder
      {"/home/u//x/./", "x"},
      {"", ""},
      {"/", "/"},  // a bare root stays whole
      {"//", "//"},
      {"/home/u/..", "/home/u/.."},
      {"/tmp/a b\\c.txt", "a b\\c.txt"},  // a backslash is part of a name here
      {"/tmp/æøå.pdf", "æøå.pdf"},
  };
  for (const auto& [sti, navn] : cases) EXPECT_EQ(filnavn_fra_sti(sti), navn) << sti;
}

TEST(DownloadStartetLinje, AddressCutAt80BytesOnACharacter) {
  const std::string kort = "https://x.no/f.zip";
  EXPECT_EQ(download_startet_linje(3, kort, "/d/f.zip"),
            "[download][3] startet: https://x.no/f.zip -> /d/f.zip");
  // Byte 80 falls inside "ø" (2 bytes at 79..80): the cut comes before it.
  const std::string lang = "https://x.no/" + std::string(66, 'a') + "ø" + std::string(30, 'b');
  EXPECT_EQ(download_startet_linje(12, lang, "/d/x"),
            "[download][12] startet: https://x.no/" + std::string(66, 'a') + " -> /d/x");
}

// A running program with one web-page tab and the chrome listening to the download events.
class DownloadMiljo : public ::testing::Test {
 protected:
  void SetUp() override {
    begynn_download_ider_paa_nytt();  // a run starts at 1; the tests of this binary share the counter
    ASSERT_TRUE(m.oppsett().has_value());
    for (const char* navn : {"download-startet", "download-oppdatert", "download-fjernet"}) {
      ASSERT_TRUE(m.d->listen("main-chrome", navn).value_or("").starts_with("ok:"));
    }
    const auto id = aapne_fane(m.app(), "main", "https://a.no/");
    ASSERT_TRUE(id.has_value());
    fane_id = *id;
    fane = "fane-" + std::to_string(fane_id);
  }

  std::vector<std::string> hendelser(std::string_view navn) {
    m.d->idle();
    return m.hendelser("main-chrome", navn);
  }

  FaneMiljo m;
  std::uint32_t fane_id = 0;
  std::string fane;
};

std::string rad(std::uint64_t id, std::uint32_t fane, std::string_view sti, std::int64_t total,
                std::int64_t mottatt, std::string_view status, std::int64_t start, bool kan = false) {
  return kompakt_json(nlohmann::ordered_json(DownloadInfo{.id = id,
                                                          .fane_id = fane,
                                                          .uri = "https://a.no/f.zip",
                                                          .filnavn = filnavn_fra_sti(sti),
                                                          .sti = std::string(sti),
                                                          .mime = "application/zip",
                                                          .total_bytes = total,
                                                          .mottatt_bytes = mottatt,
                                                          .status = std::string(status),
                                                          .start_tid = start,
                                                          .kan_fortsettes = kan}));
}

TEST_F(DownloadMiljo, ARecordFollowsItsDownloadThroughEveryState) {
  const std::int64_t foer = naa_ms();
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  const std::int64_t etter = naa_ms();
  const auto lister = hent_downloads(m.app());
  ASSERT_EQ(lister.size(), 1u);
  const DownloadInfo& start = lister[0];
  EXPECT_EQ(start.id, 1u);
  EXPECT_EQ(start.fane_id, fane_id);
  EXPECT_GE(start.start_tid, foer);
  EXPECT_LE(start.start_tid, etter);
  const std::int64_t t = start.start_tid;
  EXPECT_THAT(hendelser("download-startet"),
              ElementsAre(rad(1, fane_id, "/d/f.zip", 1000, 0, "in_progress", t)));

  // Progress, pause, resume, cancel and completion, one event per report; the size stays as it began.
  dl.set_bytes_received(400);
  ASSERT_EQ(pause_download(1, m.app()), (std::expected<void, std::string>{}));
  m.d->idle();
  ASSERT_EQ(fortsett_download(1, m.app()), (std::expected<void, std::string>{}));
  m.d->idle();
  dl.set_total_bytes(5);  // a later size report does not change the record's expected size
  dl.set_bytes_received(1000);
  dl.complete();
  EXPECT_THAT(hendelser("download-oppdatert"),
              ElementsAre(rad(1, fane_id, "/d/f.zip", 1000, 400, "in_progress", t),
                          rad(1, fane_id, "/d/f.zip", 1000, 400, "interrupted", t, true),
                          rad(1, fane_id, "/d/f.zip", 1000, 400, "in_progress", t),
                          rad(1, fane_id, "/d/f.zip", 1000, 1000, "in_progress", t),
                          rad(1, fane_id, "/d/f.zip", 1000, 1000, "completed", t)));
  EXPECT_THAT(dl.calls(), ElementsAre("pause", "resume"));
}

// The downloads page shows a download's source address and the log keeps it: neither holds the user name
// and password that address may carry.
TEST_F(DownloadMiljo, TheSourceAddressIsKeptWithoutUserNameAndPassword) {
  ::testing::internal::CaptureStderr();
  auto dl =
      m.d->start_download(fane, "https://bruker:hemmelig@a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  const std::string logg = ::testing::internal::GetCapturedStderr();
  const auto lister = hent_downloads(m.app());
  ASSERT_EQ(lister.size(), 1u);
  EXPECT_EQ(lister[0].uri, "https://a.no/f.zip");
  EXPECT_THAT(hendelser("download-startet"),
              ElementsAre(rad(1, fane_id, "/d/f.zip", 1000, 0, "in_progress", lister[0].start_tid)));
  EXPECT_NE(logg.find("startet: https://a.no/f.zip -> /d/f.zip"), std::string::npos) << logg;
  EXPECT_EQ(logg.find("hemmelig"), std::string::npos) << logg;
}

TEST_F(DownloadMiljo, ACancelledDownloadIsInterrupted) {
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  dl.set_bytes_received(10);
  ASSERT_TRUE(avbryt_download(1, m.app()).has_value());
  m.d->idle();
  EXPECT_THAT(dl.calls(), ElementsAre("cancel"));
  const auto lister = hent_downloads(m.app());
  ASSERT_EQ(lister.size(), 1u);
  EXPECT_EQ(lister[0].status, "interrupted");
  EXPECT_EQ(lister[0].mottatt_bytes, 10);
}

// "interrupted" stands for a paused, a broken-off and a cancelled download alike; the record tells which of
// them can go on, and resuming one that cannot is an error, not a silent nothing. (The headless engine's
// interruption is one it has given up on.)
TEST_F(DownloadMiljo, OnlyADownloadTheEngineCanCarryOnCanBeResumed) {
  struct Tilfelle {
    const char* hva;
    void (*stopp)(const shell::headless::Download&, const shell::App&);
    bool kan;
  };
  const Tilfelle tabell[] = {
      {"paused", [](const auto&, const shell::App& app) { (void)pause_download(1, app); }, true},
      {"cancelled", [](const auto&, const shell::App& app) { (void)avbryt_download(1, app); }, false},
      {"paused, then cancelled",
       [](const auto&, const shell::App& app) {
         (void)pause_download(1, app);
         (void)avbryt_download(1, app);
       },
       false},
      {"failed", [](const auto& dl, const shell::App&) { dl.interrupt(); }, false},
      {"completed", [](const auto& dl, const shell::App&) { dl.complete(); }, false},
  };
  for (const Tilfelle& t : tabell) {
    SCOPED_TRACE(t.hva);
    for (const auto& p : hent_downloads(m.app())) (void)fjern_download(p.id, m.app());
    begynn_download_ider_paa_nytt();
    auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
    dl.set_bytes_received(10);
    EXPECT_FALSE(hent_downloads(m.app()).at(0).kan_fortsettes) << "a running download";
    t.stopp(dl, m.app());
    m.d->idle();
    const auto post = hent_downloads(m.app()).at(0);
    EXPECT_EQ(post.kan_fortsettes, t.kan);
    const auto svar = fortsett_download(1, m.app());
    m.d->idle();
    if (t.kan) {
      EXPECT_TRUE(svar.has_value());
      EXPECT_EQ(hent_downloads(m.app()).at(0).status, "in_progress");
    } else {
      EXPECT_EQ(svar, std::unexpected(std::string(shell::kCannotResume)));
      EXPECT_EQ(hent_downloads(m.app()).at(0).status, post.status);
    }
    EXPECT_FALSE(hent_downloads(m.app()).at(0).kan_fortsettes);
  }
}

TEST_F(DownloadMiljo, AnUnknownSizeIsTakenFromTheFirstSizeTheEngineReports) {
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", -1);
  dl.set_bytes_received(0);
  dl.set_total_bytes(2048);
  dl.set_bytes_received(100);
  dl.set_total_bytes(9999);
  dl.set_bytes_received(200);
  const auto ev = hendelser("download-oppdatert");
  ASSERT_EQ(ev.size(), 3u);
  const std::int64_t t = hent_downloads(m.app())[0].start_tid;
  EXPECT_EQ(ev[0], rad(1, fane_id, "/d/f.zip", -1, 0, "in_progress", t));
  EXPECT_EQ(ev[1], rad(1, fane_id, "/d/f.zip", 2048, 100, "in_progress", t));
  EXPECT_EQ(ev[2], rad(1, fane_id, "/d/f.zip", 2048, 200, "in_progress", t));
}

TEST_F(DownloadMiljo, IdsRiseAcrossTabsAndWindowsAndTheNewestComesFirst) {
  ASSERT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  const auto annen = aapne_fane(m.app(), "main-2", "https://b.no/");
  ASSERT_TRUE(annen.has_value());
  ASSERT_TRUE(m.d->listen("main-2-chrome", "download-startet").value_or("").starts_with("ok:"));
  m.d->start_download(fane, "https://a.no/1", "text/plain", "/d/1", 1);
  m.d->start_download("fane-" + std::to_string(*annen), "https://b.no/2", "text/plain", "/d/2", 1);
  // Later starts: the clock moves on before the third one.
  const std::int64_t t0 = naa_ms();
  while (naa_ms() == t0) {
  }
  m.d->start_download(fane, "https://a.no/3", "text/plain", "/d/3", 1);
  const auto lister = hent_downloads(m.app());
  ASSERT_EQ(lister.size(), 3u);
  EXPECT_EQ(lister[0].id, 3u);
  EXPECT_EQ(lister[0].fane_id, fane_id);
  EXPECT_GE(lister[1].start_tid, lister[2].start_tid);
  EXPECT_EQ(lister[1].id + lister[2].id, 3u);  // 1 and 2, in whichever order equal times leave them
  for (const auto& d : lister) EXPECT_EQ(d.status, "in_progress");
  // Every page hears of every download, whichever window started it.
  m.d->idle();
  EXPECT_EQ(m.hendelser("main-2-chrome", "download-startet").size(), 3u);
  EXPECT_EQ(hendelser("download-startet").size(), 3u);
  // The answer to the page: the records in their wire form, newest first.
  const std::string svar = m.kall("main-chrome", "hent_downloads");
  ASSERT_TRUE(svar.starts_with("ok:[{\"id\":3,\"fane_id\":")) << svar;
  EXPECT_EQ(m.kall("main-chrome", "hent_downloads").size(), svar.size());
}

TEST_F(DownloadMiljo, ARemovedDownloadSendsNothingMoreAndComesNotBack) {
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  dl.set_bytes_received(10);
  EXPECT_EQ(m.kall("main-chrome", "fjern_download", R"({"id":1})"), "ok:null");
  dl.set_bytes_received(500);
  dl.complete();
  EXPECT_EQ(hendelser("download-oppdatert").size(), 1u);
  EXPECT_THAT(hendelser("download-fjernet"), ElementsAre(R"({"id":1})"));
  EXPECT_THAT(hent_downloads(m.app()), IsEmpty());
  EXPECT_THAT(dl.calls(), IsEmpty());  // removing is not cancelling
  EXPECT_EQ(m.kall("main-chrome", "pause_download", R"({"id":1})"), R"(err:"ukjent download-id")");
}

TEST_F(DownloadMiljo, CommandsOnUnknownIdsAnswerTheirTexts) {
  m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  for (const char* kommando : {"pause_download", "fortsett_download", "avbryt_download", "apne_download",
                               "vis_download_i_explorer"}) {
    EXPECT_EQ(m.kall("main-chrome", kommando, R"({"id":7})"), R"(err:"ukjent download-id")") << kommando;
  }
  // Removing an unknown id still tells the pages; the known download stays.
  EXPECT_EQ(m.kall("main-chrome", "fjern_download", R"({"id":7})"), "ok:null");
  EXPECT_THAT(hendelser("download-fjernet"), ElementsAre(R"({"id":7})"));
  EXPECT_EQ(hent_downloads(m.app()).size(), 1u);
  EXPECT_EQ(m.kall("main-chrome", "hent_downloads", "{}").substr(0, 11), "ok:[{\"id\":1");
}

TEST_F(DownloadMiljo, OpenAndRevealHandTheDesktopThePathWhateverTheStatus) {
  m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/a b;$(x).zip", -1);
  m.nye_foresporsler();
  EXPECT_EQ(m.kall("main-chrome", "apne_download", R"({"id":1})"), "ok:null");
  EXPECT_EQ(m.kall("main-chrome", "vis_download_i_explorer", R"({"id":1})"), "ok:null");
  EXPECT_THAT(m.nye_foresporsler(), ElementsAre("open /d/a b;$(x).zip", "reveal /d/a b;$(x).zip"));
}

// A holder that failed while holding the lock leaves it broken for the rest of the run.
template <class Kart>
void forgift(Kart& kart) {
  try {
    auto vakt = kart.laas();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(DownloadMiljo, ABrokenRecordMapStillLetsTheDownloadBeControlled) {
  forgift(*m.app().state<DownloadInfoKart>());
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  // The operation is kept and the pages hear of the start; the record could not be stored.
  EXPECT_EQ(hendelser("download-startet").size(), 1u);
  EXPECT_EQ(m.kall("main-chrome", "pause_download", R"({"id":1})"), "ok:null");
  EXPECT_THAT(dl.calls(), ElementsAre("pause"));
  EXPECT_THAT(hendelser("download-oppdatert"), IsEmpty());
  EXPECT_EQ(m.kall("main-chrome", "hent_downloads"), "ok:[]");
  EXPECT_EQ(m.kall("main-chrome", "apne_download", R"({"id":1})"),
            std::string("err:\"") + FORGIFTET_LAAS + "\"");
  EXPECT_EQ(m.kall("main-chrome", "fjern_download", R"({"id":1})"), "ok:null");
  EXPECT_THAT(hendelser("download-fjernet"), ElementsAre(R"({"id":1})"));
}

TEST_F(DownloadMiljo, ABrokenOperationMapAnswersTheLockTextWhileTheRecordGoesOn) {
  forgift(*m.app().state<SendOpKart>());
  auto dl = m.d->start_download(fane, "https://a.no/f.zip", "application/zip", "/d/f.zip", 1000);
  for (const char* kommando : {"pause_download", "fortsett_download", "avbryt_download"}) {
    EXPECT_EQ(m.kall("main-chrome", kommando, R"({"id":1})"), std::string("err:\"") + FORGIFTET_LAAS + "\"")
        << kommando;
  }
  EXPECT_THAT(dl.calls(), IsEmpty());
  dl.set_bytes_received(5);
  EXPECT_EQ(hendelser("download-oppdatert").size(), 1u);
  EXPECT_EQ(m.kall("main-chrome", "vis_download_i_explorer", R"({"id":1})"), "ok:null");
}

TEST_F(DownloadMiljo, AnEmptyListAnswersAnEmptyArray) {
  EXPECT_EQ(m.kall("main-chrome", "hent_downloads"), "ok:[]");
}

TEST_F(DownloadMiljo, TheDownloadsCommandOpensOneTabPerWindowAndShowsIt) {
  EXPECT_EQ(m.kall("main-chrome", "apne_downloads_fane"), "ok:null");
  EXPECT_EQ(m.kall("main-chrome", "apne_downloads_fane"), "ok:null");
  const AppState s = m.tilstand();
  const VinduState& v = s.vinduer.at("main");
  std::size_t antall = 0;
  std::uint32_t side = 0;
  for (const auto& [id, etikett] : v.fane_etiketter) {
    if (etikett == "main-downloads") {
      ++antall;
      side = id;
    }
  }
  EXPECT_EQ(antall, 1u);
  EXPECT_EQ(v.aktiv, side);
  EXPECT_EQ(m.d->webview_info("main-downloads")->url, "tarvo://tarvo.localhost/downloads.html");
}

}  // namespace
}  // namespace tarvo
