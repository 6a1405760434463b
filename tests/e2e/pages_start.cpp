// The menu, the settings page and the interface language across two starts of the browser: the first
// start opens the menu under its button and closes it again with the button, switches the language from the
// menu and from the settings page, and saves Norwegian with cookie answering off; the second start shows
// them. Each start is its own process (the web engine lives once per process), run under Xvfb.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(Sider, MenuLanguageAndSettingsAcrossARestart) {
  std::string mal = (fs::temp_directory_path() / "tarvo-sider-XXXXXX").string();
  const fs::path hjem = ::mkdtemp(mal.data());
  const std::vector<std::string> miljo = {
      "HOME=" + hjem.string(),
      "XDG_DATA_HOME=" + (hjem / "data").string(),
      "XDG_CONFIG_HOME=" + (hjem / "config").string(),
      "XDG_CACHE_HOME=" + (hjem / "cache").string(),
  };
  const std::vector<std::string> xvfb = {"xvfb-run", "-a", "-s", "-screen 0 1400x900x24"};

  auto forste = xvfb;
  forste.insert(forste.end(), {TARVO_PAGES_KJORING, "forste"});
  ASSERT_EQ(kjor(forste, miljo), 0) << "first start";

  auto andre = xvfb;
  andre.insert(andre.end(), {TARVO_PAGES_KJORING, "andre"});
  EXPECT_EQ(kjor(andre, miljo), 0) << "second start";

  std::error_code ec;
  fs::remove_all(hjem, ec);
}

}  // namespace
