/*
 * Checks the icon bounds from both sides, with PNG beginnings built by hand instead of real
 * pictures. That is enough because the code under test stops reading after the image header.
 * Accepted pictures are also sent back through vist_ikon, which must return the address unchanged.
 */
#include "src/felles/ikon.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// The start of a PNG: its signature and image header (of `type`, normally "IHDR") for `bredde` x `hoyde`,
// then `fyll` bytes standing for the rest of the file.
std::vector<std::uint8_t> png_hode(std::uint32_t bredde, std::uint32_t hoyde, std::size_t fyll = 40,
                                   const char* type = "IHDR") {
  // The last four bytes are the chunk length, 13, with the most significant byte first.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(type[i]));
  for (const std::uint32_t v : {bredde, hoyde}) {
    // Width and height are written the same way round: 0x01000010 becomes 01 00 00 10.
    for (int skift = 24; skift >= 0; skift -= 8) b.push_back(static_cast<std::uint8_t>(v >> skift));
  }
  // Five bytes finish the image header and four take the checksum's place; the bounds check looks
  // at neither. With them the beginning is 33 bytes long, the number the byte-bound cases
  // subtract.
  for (const std::uint8_t v : {8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}) b.push_back(v);
  b.insert(b.end(), fyll, 0);
  return b;
}

// Encodes without any bounds, so a test can build an address that ikon_data_adresse would refuse
// to make.
std::string base64(const std::vector<std::uint8_t>& b) {
  std::string ut(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(ut.data(), ut.size(), b.data(), b.size(), sodium_base64_VARIANT_ORIGINAL);
  ut.resize(ut.size() - 1);
  return ut;
}

TEST(IkonDataAdresse, OnlyASmallPngBecomesAnAddressForThePages) {
  struct Tilfelle {
    const char* hva;
    std::vector<std::uint8_t> png;
    bool gyldig;
  };
  std::vector<std::uint8_t> ikke_png = png_hode(16, 16);
  ikke_png[1] = 'J';
  std::vector<std::uint8_t> kort = png_hode(16, 16);
  // Width and height are still whole at 30 bytes, so it is the minimum length of 33 that refuses
  // this one.
  kort.resize(30);
  // The width 0x01000010 ends in 0x10, or 16, and would pass if its upper bytes were ignored. At
  // the byte bound 33 + 16384 - 33 gives exactly 16384 bytes, and the next case has 16385.
  const Tilfelle tilfeller[] = {
      {"16 x 16, as the engine gives it", png_hode(16, 16), true},
      {"32 x 32", png_hode(32, 32), true},
      {"64 x 1, at the bound", png_hode(64, 1), true},
      {"65 wide", png_hode(65, 16), false},
      {"65 high", png_hode(16, 65), false},
      {"20000 x 20000", png_hode(20000, 20000), false},
      {"the width's top byte set", png_hode(0x01000010, 16), false},
      {"no pixels", png_hode(0, 16), false},
      {"at the byte bound", png_hode(16, 16, MAKS_IKON_BYTER - 33), true},
      {"one byte over it", png_hode(16, 16, MAKS_IKON_BYTER - 32), false},
      {"no PNG signature", ikke_png, false},
      {"a first chunk that is no image header", png_hode(16, 16, 40, "IDAT"), false},
      {"the header cut short", kort, false},
      {"no bytes (the page shows no icon)", {}, false},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.hva);
    const auto adresse = ikon_data_adresse(t.png);
    ASSERT_EQ(adresse.has_value(), t.gyldig);
    // A refused picture has no address to read back.
    if (!adresse) continue;
    EXPECT_TRUE(adresse->starts_with("data:image/png;base64,iVBORw0KGgo"));
    // What the pages are given back of a stored address is the same address.
    EXPECT_EQ(vist_ikon(*adresse), *adresse);
  }
}

TEST(VistIkon, AStoredIconReachesThePagesOnlyAsTheProgramsOwnSmallPng) {
  const std::string lite = *ikon_data_adresse(png_hode(16, 16));
  // The address a page could have named: a PNG of 20000 x 20000 behind the right prefix.
  const std::string stor = "data:image/png;base64," + base64(png_hode(20000, 20000));
  struct Tilfelle {
    const char* hva;
    std::string lagret;
    std::string vist;
  };
  // The number 22 is the length of the prefix, so the case with capitals differs in nothing else.
  // In the last case 16384 bytes encode to 21848 characters, exactly the longest text allowed, and
  // the four added characters put it over before any decoding.
  const Tilfelle tilfeller[] = {
      {"the program's own icon", lite, lite},
      {"nothing stored", "", ""},
      {"a page's address, as earlier versions stored", "https://a.no/favicon.ico", ""},
      {"a plain-HTTP address", "http://a.no/i.png", ""},
      {"a vector picture", "data:image/svg+xml,%3Csvg%20xmlns%3D%22http://www.w3.org/2000/svg%22/%3E", ""},
      {"a PNG of 20000 x 20000", stor, ""},
      {"Base64 that does not decode", "data:image/png;base64,!!!!", ""},
      {"Base64 with something after it", lite + "#x", ""},
      {"a prefix in other case", "DATA:image/png;base64," + lite.substr(22), ""},
      {"over the byte bound", *ikon_data_adresse(png_hode(16, 16, MAKS_IKON_BYTER - 33)) + "AAAA", ""},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.hva);
    EXPECT_EQ(vist_ikon(t.lagret), t.vist);
  }
}

}  // namespace
}  // namespace tarvo
