// The browser's executable as a user in a container starts it: as root, with nothing in the environment
// about the web engine's sandbox. The web engine refuses to run as root with its sandbox on, so the
// browser must switch it off, say so in one line, and come up: its window shows and it keeps running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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

// Whether the process `pid` has a visible X window.
bool har_vindu(pid_t pid) {
  const std::string linje = "timeout 5 " + std::string(TARVO_XDOTOOL) + " search --onlyvisible --pid " +
                            std::to_string(pid) + " >/dev/null 2>&1";
  const int status = std::system(linje.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
  std::vector<std::string> miljo;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v(*e);
    if (v.starts_with("QTWEBENGINE_DISABLE_SANDBOX=") || v.starts_with("HOME=") || v.starts_with("XDG_"))
      continue;
    miljo.push_back(v);
  }
  for (const auto& e : hjem.miljo()) miljo.push_back(e);
  std::vector<char*> m;
  for (auto& s : miljo) m.push_back(s.data());
  m.push_back(nullptr);
  std::string program = TARVO_TARVONETT;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t handlinger;
  posix_spawn_file_actions_init(&handlinger);
  posix_spawn_file_actions_addopen(&handlinger, 2, feil_fil.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&handlinger, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &handlinger, nullptr, argv, m.data()), 0);
  posix_spawn_file_actions_destroy(&handlinger);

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
    if (har_vindu(pid)) {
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
