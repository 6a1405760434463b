// A run killed in the middle of a save leaves what the save had half written: temporary settings and
// session files beside `innstillinger.json` and `session.json`, a staging folder of a snapshot's pictures
// and an old picture folder set aside under `arkiv_bilder`, and the picture folder of a bookmark removed just
// before. The next start of the browser's own executable, as a user starts it, removes those leftovers and
// nothing else: look-alikes, the settings themselves and a living bookmark's stored pictures stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void skriv(const fs::path& sti, const std::string& tekst) {
  fs::create_directories(sti.parent_path());
  std::ofstream(sti, std::ios::binary) << tekst;
}

// An hour old: written by a run before this one.
void gammel(const fs::path& sti) {
  fs::last_write_time(sti, fs::file_time_type::clock::now() - 1h);
}

TEST(ResterStart, EnAvbruttLagringsResterErBorteEtterNesteStart) {
  const tarvo::e2e::TempHjem hjem("tarvo-rester");
  ASSERT_TRUE(hjem.ok());
  const fs::path app = hjem.sti() / "data" / "no.tarvo.browser";
  const fs::path bilder = app / "arkiv_bilder";

  // The library: bookmarks 1 to 8, of which 8 was removed just before the kill, and 7 with a new snapshot
  // stored just before it, whose pictures were still in their staging folder, marked with it.
  const std::string markdown = "Ny artikkel ![](tarvo-bilde:0)";
  {
    fs::create_directories(app);
    auto db = tarvo::BokmerkeDb::aapne(app / "bokmerker.db");
    ASSERT_TRUE(db) << db.error();
    for (int i = 1; i <= 8; ++i) {
      ASSERT_TRUE((*db)->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
    }
    ASSERT_TRUE((*db)->fjern(8));
    ASSERT_TRUE((*db)->sett_snapshot(7, markdown, 1234));
  }
  const fs::path ny = bilder / "7.tmp-Mm4Nn5";
  skriv(ny / "0.jpg", "the new picture");
  skriv(ny / tarvo::ARKIV_MERKE, tarvo::arkiv_merke(markdown, 1234));
  gammel(ny);

  // What a killed save leaves, and what must stay beside it.
  const std::vector<fs::path> rester = {app / "innstillinger.json.tmp-a1B2c3", app / "session.json.tmp-Q1w2E3",
                                        bilder / "7.tmp-Zx9Yw8", bilder / "7.old-Ab3xYz", bilder / "8"};
  skriv(rester[0], "{\"sprak\": \"no\"");
  skriv(rester[1], "{\"vinduer\": [");
  for (std::size_t i = 2; i < rester.size(); ++i) skriv(rester[i] / "0.jpg", "a picture");
  const std::vector<fs::path> blir = {
      app / "innstillinger.json",          // the settings themselves
      app / "innstillinger.json.tmp-a1",   // not the form a save writes
      app / "notater.txt.tmp-a1B2c3",      // another file's name
      app / "session.json.tmp",            // no suffix
      bilder / "7" / "0.jpg",              // a living bookmark's stored pictures
      bilder / "ikke-tall.tmp-Zx9Yw8" / "0.jpg",  // not a bookmark's id
      bilder / "7.old" / "0.jpg",          // not the form a swap leaves
  };
  skriv(blir[0], R"({"sprak": "en"})");
  for (std::size_t i = 1; i < blir.size(); ++i) skriv(blir[i], "keep");
  for (const auto& p : rester) gammel(p);
  for (const auto& p : blir) gammel(p);
  gammel(bilder / "7");
  gammel(bilder / "ikke-tall.tmp-Zx9Yw8");

  const std::string feil_fil = (hjem.sti() / "stderr.txt").string();
  const pid_t pid = tarvo::e2e::start_program(TARVO_TARVONETT, tarvo::e2e::brukermiljo(hjem), feil_fil);
  ASSERT_GT(pid, 0);

  // Up when its window shows; the leftovers then go on a worker, within a bounded wait.
  bool oppe = false;
  const auto slutt = std::chrono::steady_clock::now() + 60s;
  int status = 0;
  while (!oppe && std::chrono::steady_clock::now() < slutt) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    oppe = tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, pid) > 0;
    if (!oppe) std::this_thread::sleep_for(200ms);
  }
  auto borte = [&] {
    for (const auto& p : rester)
      if (fs::exists(p)) return false;
    return true;
  };
  const auto frist = std::chrono::steady_clock::now() + 15s;
  while (oppe && !borte() && std::chrono::steady_clock::now() < frist) std::this_thread::sleep_for(100ms);
  const bool rester_borte = borte();
  if (::waitpid(pid, &status, WNOHANG) != pid) {
    ::kill(pid, SIGTERM);
    (void)::waitpid(pid, &status, 0);
  }
  const std::string feil = tarvo::e2e::les_fil(feil_fil);
  ASSERT_TRUE(oppe) << "no window of the browser came up; its standard error:\n" << feil;
  EXPECT_TRUE(rester_borte) << feil;
  for (const auto& p : rester) EXPECT_FALSE(fs::exists(p)) << p;
  // The snapshot's pictures took the place of the old ones.
  EXPECT_FALSE(fs::exists(ny));
  EXPECT_EQ(tarvo::e2e::les_fil((bilder / "7" / "0.jpg").string()), "the new picture");
  for (const auto& p : blir) EXPECT_TRUE(fs::exists(p)) << p;
}

}  // namespace
