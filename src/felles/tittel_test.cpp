/*
 * Runs one table of titles through kapp_tittel and compares the results byte for byte. The rows
 * lie below, at and above the limit, with characters of one, two and four bytes.
 */
#include "src/felles/tittel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

TEST(KappTittel, CutsAtTheEnginesLimitInUtf16UnitsBetweenWholeCharacters) {
  struct Case {
    const char* hva;
    std::string inn;
    std::string ut;
  };
  const std::string a4096(4096, 'a');
  const std::string oe = "\xC3\xB8";            // ø: one unit, two bytes
  // After 4095 units this would end at 4097, so it is dropped whole; after 4094 it ends at 4096
  // and stays.
  const std::string smil = "\xF0\x9F\x98\x80";  // 😀: two units, four bytes
  const std::vector<Case> cases = {
      {"short", "Bank – logg inn", "Bank – logg inn"},
      {"empty", "", ""},
      {"exactly the limit", a4096, a4096},
      {"one over", a4096 + "b", a4096},
      {"ten megabytes", std::string(10 * 1024 * 1024, 'x'), std::string(4096, 'x')},
      {"two-byte characters count one each",
       [&] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += oe;
         return s;
       }(),
       [&] {
         // 4096 units are 8192 bytes here, so a cut counted in bytes would fail.
         std::string s;
         for (int i = 0; i < 4096; ++i) s += oe;
         return s;
       }()},
      {"a pair across the limit is left out whole", std::string(4095, 'z') + smil + "etter",
       std::string(4095, 'z')},
      {"a pair just inside the limit stays", std::string(4094, 'z') + smil + "etter",
       std::string(4094, 'z') + smil},
  };
  for (const Case& c : cases) EXPECT_EQ(kapp_tittel(c.inn), c.ut) << c.hva;
}

}  // namespace
}  // namespace tarvo
