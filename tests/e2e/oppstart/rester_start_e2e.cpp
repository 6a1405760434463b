// A run killed in the middle of a save leaves what the save had half written: temporary settings and
// session files beside `innstillinger.json` and `session.json`, a staging folder of a snapshot's pictures
// and an old picture folder set aside under `arkiv_bilder`, and the picture folder of a bookmark removed just
// before. The next start of the browser's own executable, as a user starts it, removes those leftovers and
// nothing else: look-alikes, the settings themselves and a living bookmark's stored pictures stay.
//
// That the rest stays is read once a start's clean-up has been seen to its end. The executable tells no one
// when its clean-up is done, and ended as soon as the leftovers are gone it could still be on its way through
// the folders; so the same program is started once more over the folder, in the test's own process, whose
// driver waits for that start's clean-up to end (the snapshot stores wait for the same). It goes over every
// name again, the look-alikes among them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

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

  // Up when its window shows; the leftovers then go on a worker, and the new snapshot's pictures take the
  // place of the old ones. Both waits are long: they only end what never comes.
  bool oppe = false;
  int status = 0;
  bool endte = false;
  tarvo::e2e::vent_til(
      [&] {
        endte = endte || ::waitpid(pid, &status, WNOHANG) == pid;
        oppe = !endte && tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, pid) > 0;
        return oppe || endte;
      },
      120s, 200ms);
  const auto ryddet = [&] {
    for (const auto& p : rester)
      if (fs::exists(p)) return false;
    return !fs::exists(ny) && tarvo::e2e::les_fil((bilder / "7" / "0.jpg").string()) == "the new picture";
  };
  const bool rester_borte = oppe && tarvo::e2e::vent_til(ryddet, 120s, 100ms);
  if (!endte && ::waitpid(pid, &status, WNOHANG) != pid) {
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

  // A start whose clean-up is seen to its end: what stays has then stayed through one.
  tarvo::e2e::i_egen_prosess(180s, [&] {
    tarvo::e2e::kjor_nettleseren_i(hjem, [](const shell::App& a) {
      EXPECT_EQ(tarvo::e2e::vent_paa(a, "main-chrome", "!!document.getElementById('fane-1')", "true",
                                     {.svar = 10s, .totalt = 60s}),
                "true")
          << "the chrome page shows the first tab";
      const auto rydding = a.try_state<tarvo::ArkivRydding>();
      ASSERT_TRUE(rydding) << "the start had no database to write, so no clean-up";
      rydding->vent();
    });
  });
  for (const auto& p : blir) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(tarvo::e2e::les_fil((bilder / "7" / "0.jpg").string()), "the new picture");
}

}  // namespace
