// The browser's executable as a user in a container starts it: as root, with nothing in the environment
// about the web engine's sandbox. The web engine refuses to run as root with its sandbox on, so the
// browser must switch it off, say so in one line, and come up: its window shows and it keeps running.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kLinje =
    "[tarvonett] running as root: the web engine's sandbox is off, since it cannot run as root; start the "
    "browser as an ordinary user to keep it on (QTWEBENGINE_DISABLE_SANDBOX=1 switches it off without this "
    "line)";

std::size_t antall(const std::string& tekst, const std::string& del) {
  std::size_t n = 0;
  for (auto i = tekst.find(del); i != std::string::npos; i = tekst.find(del, i + 1)) ++n;
  return n;
}

TEST(RootStart, SandkassenAvMedEnLinjeOgNettleserenKommerOpp) {
  if (::geteuid() != 0) GTEST_SKIP() << "only as root";
  const tarvo::e2e::TempHjem hjem("tarvo-root");
  ASSERT_TRUE(hjem.ok());
  const std::string feil_fil = (hjem.sti() / "stderr.txt").string();

  // This process's environment without the sandbox variable the tests set, in a fresh home.
  const pid_t pid = tarvo::e2e::start_program(
      TARVO_TARVONETT, tarvo::e2e::brukermiljo(hjem, {"QTWEBENGINE_DISABLE_SANDBOX="}), feil_fil);
  ASSERT_GT(pid, 0);

  // Up when its window shows; then it must still run a while later (the engine's refusal ends it at once).
  bool oppe = false;
  bool ute = false;
  int status = 0;
  const auto slutt = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < slutt) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ute = true;
      break;
    }
    if (tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, pid) > 0) {
      oppe = true;
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  if (oppe) {
    std::this_thread::sleep_for(4s);
    ute = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ute) {
    ::kill(pid, SIGTERM);
    if (::waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "could not reap the browser";
  }
  const std::string feil = tarvo::e2e::les_fil(feil_fil);
  EXPECT_TRUE(oppe) << "no window of the browser came up; its standard error:\n" << feil;
  EXPECT_FALSE(ute) << "the browser ended by itself; its standard error:\n" << feil;
  EXPECT_EQ(antall(feil, kLinje), 1u) << feil;
  EXPECT_EQ(antall(feil, "Running as root without --no-sandbox"), 0u) << feil;
}

}  // namespace
