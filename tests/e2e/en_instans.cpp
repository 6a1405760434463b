// One browser per application folder, as a user meets it: the browser runs with a saved session of one
// page; a second start on the same folder must not become a second browser over the same files (restoring
// the same session, writing the same history and session), but give the running one a new window and end.
// A socket file left behind by a browser that was killed must not keep the next start from coming up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;

// Polls `betingelse` every `hvile` until it holds or `frist` is up; whether it held.
template <class F>
bool vent_til(F betingelse, std::chrono::milliseconds frist, std::chrono::milliseconds hvile) {
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < slutt) {
    if (betingelse()) return true;
    std::this_thread::sleep_for(hvile);
  }
  return false;
}

int vinduer(pid_t pid) { return tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, pid); }

pid_t start(const std::vector<std::string>& miljo, const std::string& feil_fil) {
  return tarvo::e2e::start_program(TARVO_EN_INSTANS_START, miljo, feil_fil);
}

// Waits for `pid` to end within `frist`; its exit code, or -1 (it is killed when it overran).
int vent_paa_slutt(pid_t pid, std::chrono::seconds frist) {
  int status = 0;
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > slutt) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(50ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void drep(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(EnInstans, AndreStartGirDenKjorendeEtNyttVinduOgSlutter) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans");
  ASSERT_TRUE(hjem.ok());
  std::atomic<int> sidekall{0};
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/side", [&](const httplib::Request&, httplib::Response& svar) {
      ++sidekall;
      svar.set_content("<!doctype html><title>Lagret side</title><p>lagret", "text/html");
    });
  });
  ASSERT_TRUE(server.ok());

  // The saved session: one window with the loopback page.
  const auto mappe = hjem.sti() / "data" / "no.tarvo.browser";
  std::filesystem::create_directories(mappe);
  std::ofstream(mappe / "session.json")
      << "{\"vinduer\":[{\"faner\":[\"" << server.url("/side") << "\"],\"aktiv\":0}]}";

  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);

  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const pid_t forste = start(miljo, feil1);
  ASSERT_GT(forste, 0);
  const bool oppe = vent_til([&] { return vinduer(forste) >= 1 && sidekall == 1; }, 60s, 200ms);
  if (!oppe) drep(forste, SIGKILL);
  ASSERT_TRUE(oppe) << "the first start did not come up with its saved page; its standard error:\n"
                    << tarvo::e2e::les_fil(feil1);
  // The X windows one browser window has (its own and any native ones inside it), once it has settled.
  std::this_thread::sleep_for(1s);
  const int ett_vindu = vinduer(forste);

  // The second start, on the same folder: it ends by itself, with 0, and builds nothing of its own.
  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  const pid_t andre = start(miljo, feil2);
  ASSERT_GT(andre, 0);
  const int kode = vent_paa_slutt(andre, 60s);
  const std::string andre_feil = tarvo::e2e::les_fil(feil2);
  EXPECT_EQ(kode, 0) << andre_feil;
  EXPECT_EQ(andre_feil.find("[adblock]"), std::string::npos) << andre_feil;

  // The first one has a second window; the saved page was not restored a second time.
  const bool to = vent_til([&] { return vinduer(forste) > ett_vindu; }, 30s, 200ms);
  EXPECT_TRUE(to) << "X windows of the first browser: " << vinduer(forste) << ", " << ett_vindu
                  << " before\n" << tarvo::e2e::les_fil(feil1);
  EXPECT_EQ(sidekall.load(), 1);

  // One session file in the folder, the first browser's.
  int sessionfiler = 0;
  for (const auto& f : std::filesystem::directory_iterator(mappe)) {
    if (f.path().filename().string().starts_with("session")) ++sessionfiler;
  }
  EXPECT_EQ(sessionfiler, 1);
  EXPECT_NE(tarvo::e2e::les_fil(mappe / "session.json").find(server.url("/side")), std::string::npos);

  // Killed, it leaves its socket file behind; the next start comes up all the same, as the only one.
  drep(forste, SIGKILL);
  EXPECT_TRUE(std::filesystem::exists(mappe / "tarvonett.sock"));
  const std::string feil3 = (hjem.sti() / "feil3.txt").string();
  const pid_t tredje = start(miljo, feil3);
  ASSERT_GT(tredje, 0);
  const bool opp_igjen = vent_til([&] { return vinduer(tredje) >= 1; }, 60s, 200ms);
  const bool kjorer = ::waitpid(tredje, nullptr, WNOHANG) == 0;
  drep(tredje, SIGKILL);
  EXPECT_TRUE(opp_igjen && kjorer) << "after a killed browser the next start did not come up:\n"
                                   << tarvo::e2e::les_fil(feil3);
}

}  // namespace
