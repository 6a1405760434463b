// A run killed in the middle of a save leaves what the save had half written: a temporary settings file
// beside `innstillinger.json` and a staging folder of a snapshot's pictures under `arkiv_bilder`. The next
// start of the browser's own executable, as a user starts it, removes those leftovers and nothing else:
// look-alikes, the settings themselves and a bookmark's stored pictures stay.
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

  // What a killed save leaves, and what must stay beside it.
  const std::vector<fs::path> rester = {app / "innstillinger.json.tmp-a1B2c3", bilder / "7.tmp-Zx9Yw8"};
  skriv(rester[0], "{\"sprak\": \"no\"");
  skriv(rester[1] / "0.jpg", "half a picture");
  const std::vector<fs::path> blir = {
      app / "innstillinger.json",          // the settings themselves
      app / "innstillinger.json.tmp-a1",   // not the form a save writes
      app / "notater.txt.tmp-a1B2c3",      // another file's name
      bilder / "7" / "0.jpg",              // a bookmark's stored pictures
      bilder / "ikke-tall.tmp-Zx9Yw8" / "0.jpg",  // not a bookmark's id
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
  for (const auto& p : blir) EXPECT_TRUE(fs::exists(p)) << p;
}

}  // namespace
