#include "shell/core/download_target.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shell::core {
namespace {

TEST(DownloadTarget, NumbersGoBeforeTheExtension) {
  struct Case {
    std::string_view name, want;
  };
  const Case cases[] = {
      {"report.pdf", "report (1).pdf"},
      {"archive.tar.gz", "archive (1).tar.gz"},
      {"archive.TAR.BZ2", "archive (1).TAR.BZ2"},
      {"x.tar.xz", "x (1).tar.xz"},
      {"photo.backup.gz", "photo.backup (1).gz"},  // "backup" is no short double-extension part
      {"v1.2.zip", "v1.2 (1).zip"},
      {"README", "README (1)"},
      {"a..gz", "a. (1).gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_name(c.name, 1), c.want) << c.name;
}

TEST(DownloadTarget, TheFirstFreeNameIsChosen) {
  std::set<std::filesystem::path> taken;
  auto is_taken = [&](const std::filesystem::path& p) { return taken.contains(p); };
  const std::filesystem::path dir = "/home/u/Downloads";
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f.zip");
  taken.insert(dir / "f.zip");
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f (1).zip");
  taken.insert(dir / "f (2).zip");
  taken.insert(dir / "f (1).zip");
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f (3).zip");
  for (int n = 3; n <= 100; ++n) taken.insert(dir / numbered_name("f.zip", n));
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 1765890000123), dir / "f - 1765890000123.zip");
}

TEST(DownloadTarget, ASuggestionNeverLeavesTheFolder) {
  auto none = [](const std::filesystem::path&) { return false; };
  const std::filesystem::path dir = "/d";
  const std::pair<std::string_view, std::filesystem::path> cases[] = {
      {"../../etc/passwd", "/d/passwd"},
      {"/etc/x", "/d/x"},
      {"", "/d/download"},
      {"..", "/d/download"},
      {".", "/d/download"},
      {"a/", "/d/download"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(unique_download_path(dir, name, none, 0), want) << name;
}

}  // namespace
}  // namespace shell::core
