/*
 * Tests the log helpers: cutting text by bytes without splitting a UTF-8 character, escaping
 * control bytes, and the finished line on standard error. The first two run through tables of
 * input and expected output.
 */
#include "src/felles/logg.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

TEST(Logg, CutsAddressesAtACharacterBoundary) {
  const std::string a120(120, 'a');
  const std::string a119(119, 'a');
  // The limit counts bytes, not characters: 78 letters plus a four-byte character make 82, so a
  // limit of 80 falls inside the character and only the 78 letters remain.
  struct Case {
    std::string navn, tekst;
    std::size_t maks;
    std::string ventet;
  } cases[] = {
      {"short stays whole", "https://nrk.no/", 120, "https://nrk.no/"},
      {"exactly the limit", a120, 120, a120},
      {"300 bytes give the first 120", std::string(300, 'x'), 120, std::string(120, 'x')},
      // "ø" is two bytes; starting at byte 119 it would be split by a cut at 120.
      {"two-byte character across the cut", a119 + "\xC3\xB8" + "zz", 120, a119},
      {"two-byte character ending at the cut", std::string(118, 'a') + "\xC3\xB8" + "zz", 120,
       std::string(118, 'a') + "\xC3\xB8"},
      {"four-byte character across the cut", std::string(78, 'a') + "\xF0\x9F\x98\x80", 80,
       std::string(78, 'a')},
      {"download limit", std::string(100, 'd'), LOGG_DOWNLOAD_ADRESSE_MAKS, std::string(80, 'd')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kutt_ved_tegngrense(c.tekst, c.maks), c.ventet) << c.navn;
  }
  EXPECT_EQ(LOGG_ADRESSE_MAKS, 120u);
}

TEST(Logg, ControlBytesAreWrittenEscaped) {
  // The explicit length 4 keeps the NUL byte in the string. The literal split before "b" stops the
  // hex escape from taking that letter as another digit.
  struct Case {
    std::string tekst, ventet;
  } cases[] = {
      {"[download][1] startet: a\nb\r.txt", "[download][1] startet: a\\nb\\r.txt"},
      {"\x1b[2Jtab\there", "\\x1B[2Jtab\\there"},
      {std::string("nul\0", 4) + "\x7f\x01", "nul\\x00\\x7F\\x01"},
      // Letters beyond ASCII and the backslash itself are no control bytes.
      {"bl\xc3\xa5" "b\xc3\xa6r \\ ok", "bl\xc3\xa5" "b\xc3\xa6r \\ ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_kontrolltegn(c.tekst), c.ventet) << c.ventet;
}

TEST(Logg, ALineReachesStandardErrorAsOneEscapedLine) {
  // Capturing must start before the call, or the line would go to the real stream.
  testing::internal::CaptureStderr();
  logg_linje("[download][3] startet: http://127.0.0.1/ -> /d/a\nb\x1b.txt");
  const std::string ut = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ut, "[download][3] startet: http://127.0.0.1/ -> /d/a\\nb\\x1B.txt\n");
}

}  // namespace
}  // namespace tarvo
