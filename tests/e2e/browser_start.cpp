// The browser from a user's first start to the next: a fresh folder gives "main" with one new-tab page; a
// page opened from the address bar shows in the bar and lands in session.json; the next start brings it
// back. Each start is its own process (the web engine lives once per process), run under Xvfb.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixture/loopback_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs `argv` with the environment plus `ekstra`; gives its exit code (-1 when it did not exit normally).
int kjor(const std::vector<std::string>& argv, const std::vector<std::string>& ekstra) {
  std::vector<std::string> miljo;
  for (char** e = environ; *e != nullptr; ++e) miljo.emplace_back(*e);
  for (const auto& e : ekstra) miljo.push_back(e);
  std::vector<char*> a;
  std::vector<char*> m;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : miljo) m.push_back(const_cast<char*>(s.c_str()));
  m.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), m.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string les(const fs::path& sti) {
  std::ifstream f(sti, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Nettleser, FirstStartNavigationAndRestore) {
  tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
    tarvo::e2e::LoopbackServer::side(s, "/side.html",
                                     "<!doctype html><html><head><title>Fixture side</title></head>"
                                     "<body><h1>Hei fra 127.0.0.1</h1></body></html>");
  });
  ASSERT_TRUE(server.ok());

  std::string mal = (fs::temp_directory_path() / "tarvo-e2e-XXXXXX").string();
  const fs::path hjem = ::mkdtemp(mal.data());
  const std::vector<std::string> miljo = {
      "HOME=" + hjem.string(),
      "XDG_DATA_HOME=" + (hjem / "data").string(),
      "XDG_CONFIG_HOME=" + (hjem / "config").string(),
      "XDG_CACHE_HOME=" + (hjem / "cache").string(),
  };
  const std::string adresse = server.url("/side.html");
  const std::string bilde = std::string(TARVO_E2E_UT) + "/browser_forste_start.png";
  const std::vector<std::string> xvfb = {"xvfb-run", "-a", "-s", "-screen 0 1400x900x24"};

  auto forste = xvfb;
  forste.insert(forste.end(), {TARVO_BROWSER_KJORING, "forste", adresse, bilde});
  ASSERT_EQ(kjor(forste, miljo), 0) << "first start";
  const fs::path app_mappe = hjem / "data" / "no.tarvo.browser";
  EXPECT_EQ(les(app_mappe / "session.json"), "{\"vinduer\":[{\"faner\":[\"" + adresse + "\"],\"aktiv\":0}]}");
  EXPECT_TRUE(fs::exists(bilde));

  auto andre = xvfb;
  andre.insert(andre.end(), {TARVO_BROWSER_KJORING, "andre", adresse});
  EXPECT_EQ(kjor(andre, miljo), 0) << "second start";

  std::error_code ec;
  fs::remove_all(hjem, ec);
}

}  // namespace
