// Downloads in the real browser, in a process of its own: a fresh HOME whose XDG download folder has a
// blank in its name, and a recording stand-in for the desktop opener placed first on PATH, so that opening
// and revealing a download can be checked without a desktop. The driver program does the rest (see
// download_kjoring.cpp); here the stand-in's record is checked once more after the program ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"

namespace {

TEST(Nedlasting, DownloadsPauseResumeCancelRemoveOpenAndReveal) {
  const tarvo::e2e::TempHjem hjem("tarvo-nedlasting");
  ASSERT_TRUE(hjem.ok());
  const auto config = hjem.sti() / "config";
  const auto bin = hjem.sti() / "bin";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(bin);
  std::ofstream(config / "user-dirs.dirs") << "# the user's folders\nXDG_DOWNLOAD_DIR=\"$HOME/Mine filer\"\n";
  // The stand-in writes each argument on a line of its own and "--" after the last one.
  const auto opner = bin / "xdg-open";
  std::ofstream(opner)
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$HOME/opner.logg\"; done\n"
         "printf -- '--\\n' >> \"$HOME/opner.logg\"\n";
  ASSERT_EQ(::chmod(opner.c_str(), 0755), 0);

  std::vector<std::string> miljo = hjem.miljo();
  const char* path = std::getenv("PATH");
  miljo.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  // No session bus: the reveal takes its fallback, the opener on the folder.
  ASSERT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1400x900x24", {TARVO_DOWNLOAD_KJORING}), miljo,
                                     {"PATH", "DBUS_SESSION_BUS_ADDRESS"}),
            0);

  const std::string mappe = (hjem.sti() / "Mine filer").string();
  EXPECT_EQ(tarvo::e2e::les_fil(hjem.sti() / "opner.logg"), mappe + "/fil.bin\n--\n" + mappe + "\n--\n");
}

}  // namespace
