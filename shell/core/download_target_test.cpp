/*
 * Checks how a suggested name becomes a path in the download folder. Tables of inputs and wanted
 * results cover the functions that work on the name alone. The path tests hand
 * unique_download_path() a lambda over a set of paths as its "taken" check, so nothing reads or
 * writes the disk. Paths go into that set between the calls, and each later result depends on the
 * earlier inserts. The last test joins the set with DownloadNameReservations, so a name can be
 * held by either.
 */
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
  // The rows sit on the edges of the double-extension rule. In "photo.backup.gz" the dots are 7
  // apart, above the limit of 5, so only ".gz" moves. In "a..gz" they are 1 apart, so the part
  // between them is empty and the first dot stays in the stem. In ".tar.gz" the earlier dot is at
  // index 0, where it cannot start an extension.
  const Case cases[] = {
      {"report.pdf", "report (1).pdf"},
      {"archive.tar.gz", "archive (1).tar.gz"},
      {"archive.TAR.BZ2", "archive (1).TAR.BZ2"},
      {"x.tar.xz", "x (1).tar.xz"},
      {"photo.backup.gz", "photo.backup (1).gz"},  // "backup" is no short double-extension part
      {"v1.2.zip", "v1.2 (1).zip"},
      {"README", "README (1)"},
      {"a..gz", "a. (1).gz"},
      // A leading dot starts a hidden file's name, not an extension.
      {".bashrc", ".bashrc (1)"},
      {".config.json", ".config (1).json"},
      {".tar.gz", ".tar (1).gz"},
      {"..x", ". (1).x"},
  };
  // The name goes into the failure message, because one failed row does not stop the others.
  for (const Case& c : cases) EXPECT_EQ(numbered_name(c.name, 1), c.want) << c.name;
}

TEST(DownloadTarget, TheFirstFreeNameIsChosen) {
  std::set<std::filesystem::path> taken;
  // Captures the set by reference, so each insert below changes what the next call finds taken.
  auto is_taken = [&](const std::filesystem::path& p) { return taken.contains(p); };
  const std::filesystem::path dir = "/home/u/Downloads";
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f.zip");
  taken.insert(dir / "f.zip");
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f (1).zip");
  // Inserted out of order on purpose of the check: the search counts up from 1, so with 1 and 2
  // both held it must give 3.
  taken.insert(dir / "f (2).zip");
  taken.insert(dir / "f (1).zip");
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 5), dir / "f (3).zip");
  // Fills the rest of 1 to 100. Only when all hundred are held does the function fall back to the
  // timestamp, which the calls before this one pass as an unused 5.
  for (int n = 3; n <= 100; ++n) taken.insert(dir / numbered_name("f.zip", n));
  EXPECT_EQ(unique_download_path(dir, "f.zip", is_taken, 1765890000123), dir / "f - 1765890000123.zip");
}

TEST(DownloadTarget, ASuggestionNeverLeavesTheFolder) {
  // Nothing is taken, so each row gets its first candidate and shows only how the name was
  // reduced. "a/" ends in an empty last component and so becomes "download", not "a".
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

TEST(DownloadTarget, UnsafeCharactersBecomeUnderscores) {
  struct Case {
    std::string_view what;
    std::string name, want;
  };
  // One character gives one underscore however many bytes it has: the three bytes of the override
  // become a single "_". Bytes that do not decode are replaced one at a time, so the two of the
  // overlong slash give "__". The explicit length 5 keeps the NUL and the "c" after it, where a
  // plain literal would end at the NUL. Literals such as "\x8f" "b" are split because a hex escape
  // would otherwise take the "b" as a further digit.
  const Case cases[] = {
      {"line feed and carriage return", "a\nb\r.txt", "a_b_.txt"},
      {"escape and bell", "\x1b[31mred\a.txt", "_[31mred_.txt"},
      {"tab and NUL", std::string("a\tb\0c", 5) + ".bin", "a_b_c.bin"},
      {"DEL", "a\x7f.txt", "a_.txt"},
      {"C1 control (U+0085)", "a\xc2\x85.txt", "a_.txt"},
      {"right-to-left override", "\xe2\x80\xaetxt.exe", "_txt.exe"},
      {"left-to-right and right-to-left marks", "a\xe2\x80\x8e\xe2\x80\x8f" "b", "a__b"},
      {"isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "_x_"},
      {"Arabic letter mark", "\xd8\x9cx", "_x"},
      {"invalid UTF-8 bytes", "a\xff\xc3.txt", "a__.txt"},
      {"overlong encoding of a slash", "a\xc0\xaf", "a__"},
      {"letters, marks and emoji stay", "r\xc3\xb8" "d \xe6\x97\xa5\xf0\x9f\x98\x80.txt",
       "r\xc3\xb8" "d \xe6\x97\xa5\xf0\x9f\x98\x80.txt"},
      {"line separator", "a\u2028b.txt", "a_b.txt"},
      {"paragraph separator", "a\u2029b.txt", "a_b.txt"},
      {"zero-width space, non-joiner and joiner", "a\u200b\u200c\u200db", "a___b"},
      {"word joiner", "a\u2060b", "a_b"},
      {"byte-order mark at the start and inside", "\ufeffa\ufeffb", "_a_b"},
      {"hair space and hyphen beside the zero-width ones stay", "a\u200a\u2010b", "a\u200a\u2010b"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_download_name(c.name), c.want) << c.what;
}

// A name cut for its length: at most the limit, valid where the original was, the extension kept.
TEST(DownloadTarget, LongNamesAreCutBeforeTheExtension) {
  // 255 bytes less the engine's ".crdownload" while the download runs.
  ASSERT_EQ(DOWNLOAD_NAME_MAX_BYTES, 244u);
  const std::string ae = "\xc3\xa6";  // two bytes
  struct Case {
    std::string what, name, want;
  };
  // The stem gets what the extension leaves of 244 bytes: 240 beside ".txt", 237 beside ".tar.gz".
  // With ".pdfx" it gets 239, which is odd, so the cut falls back to 238. In the last row the text
  // from the dot on is 301 bytes and leaves no stem any room, so it does not count as an extension
  // and the whole name is cut to 244.
  const Case cases[] = {
      {"300 ASCII bytes", std::string(296, 'a') + ".txt", std::string(240, 'a') + ".txt"},
      {"exactly the limit stays", std::string(240, 'b') + ".txt", std::string(240, 'b') + ".txt"},
      {"cut inside a two-byte letter", [&] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += ae;
         return s + ".pdfx";
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 119; ++i) s += ae;  // 238 bytes: 239 would split the 120th letter
         return s + ".pdfx";
       }()},
      {"double extension kept", std::string(300, 'c') + ".tar.gz", std::string(237, 'c') + ".tar.gz"},
      {"no extension", std::string(300, 'd'), std::string(244, 'd')},
      {"a dot too early to be an extension", "x." + std::string(300, 'e'), "x." + std::string(242, 'e')},
  };
  for (const Case& c : cases) {
    const std::string got = safe_download_name(c.name);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_LE(got.size(), DOWNLOAD_NAME_MAX_BYTES) << c.what;
  }
}

TEST(DownloadTarget, NumberedCopiesOfLongNamesStayWithinTheLimit) {
  // Exactly 244 bytes, so the name itself passes uncut and any inserted text has to be paid for by
  // the stem.
  const std::string longest = std::string(240, 'a') + ".txt";
  std::set<std::filesystem::path> taken = {"/d/" + longest};
  auto is_taken = [&](const std::filesystem::path& p) { return taken.contains(p); };
  const auto first = unique_download_path("/d", longest, is_taken, 0);
  // " (1)" takes 4 bytes, so the stem shrinks from 240 to 236.
  EXPECT_EQ(first.filename().string(), std::string(236, 'a') + " (1).txt");
  // The name is made a path first, since a literal and a std::string have no "/" operator between
  // them.
  for (int n = 1; n <= 100; ++n) taken.insert("/d" / std::filesystem::path(numbered_name(longest, n)));
  const auto last = unique_download_path("/d", longest, is_taken, 1765890000123);
  // " - " and the 13 digits take 16 bytes, which leaves 224 for the stem.
  EXPECT_EQ(last.filename().string(), std::string(224, 'a') + " - 1765890000123.txt");
  EXPECT_EQ(numbered_name(longest, 100).size(), DOWNLOAD_NAME_MAX_BYTES);
}

TEST(DownloadTarget, TheSuggestionIsMadeSafeBeforeItIsCompared) {
  // The engine suggested "a\nb.txt"; an earlier download already wrote "a_b.txt".
  std::set<std::filesystem::path> taken = {"/d/a_b.txt"};
  auto is_taken = [&](const std::filesystem::path& p) { return taken.contains(p); };
  EXPECT_EQ(unique_download_path("/d", "a\nb.txt", is_taken, 0), "/d/a_b (1).txt");
  taken.insert("/d/.bashrc");
  EXPECT_EQ(unique_download_path("/d", ".bashrc", is_taken, 0), "/d/.bashrc (1)");
}

// Each row: the steps of one or two downloads, then whether the first one's name is still held.
TEST(DownloadTarget, ARecordedDownloadKeepsItsNameAfterItEnds) {
  struct Case {
    std::string_view what;
    bool recorded, finish;
    bool want_reserved;
  };
  // reserve() enters a recorded path in two sets and finished() erases it from one of them. So
  // only the last row, which was never recorded, gives its name up.
  const Case cases[] = {
      {"running, recorded", true, false, true},
      {"running, not recorded", false, false, true},
      {"cancelled or finished, recorded", true, true, true},
      {"cancelled or finished, not recorded", false, true, false},
  };
  for (const Case& c : cases) {
    DownloadNameReservations names;
    const std::filesystem::path p = "/d/a (1).bin";
    names.reserve(p, c.recorded);
    if (c.finish) names.finished(p);
    EXPECT_EQ(names.reserved(p), c.want_reserved) << c.what;
    // Holding one numbered name must not hold its neighbour.
    EXPECT_FALSE(names.reserved("/d/a (2).bin")) << c.what;
  }
}

TEST(DownloadTarget, TheNextDownloadAfterACancelTakesTheNextName) {
  // "a.bin" is on disk; the first copy went to "a (1).bin" and was cancelled, which deleted its file.
  DownloadNameReservations names;
  std::set<std::filesystem::path> on_disk = {"/d/a.bin"};
  // A name counts as taken when either source has it. Both are captured by reference, so the
  // reservation made below is seen by the second call.
  auto taken = [&](const std::filesystem::path& p) { return on_disk.contains(p) || names.reserved(p); };
  const auto first = unique_download_path("/d", "a.bin", taken, 0);
  ASSERT_EQ(first, "/d/a (1).bin");
  // The path is never added to on_disk, which stands for the deleted file. Only the record is left
  // to keep "a (1).bin" from being given out again.
  names.reserve(first, true);
  names.finished(first);
  EXPECT_EQ(unique_download_path("/d", "a.bin", taken, 0), "/d/a (2).bin");
}

}  // namespace
}  // namespace shell::core
