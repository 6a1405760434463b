#include "src/felles/adresse_grense.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

TEST(KappAdresse, KeepsAWorkingFormOfAnOverlongAddress) {
  constexpr std::size_t M = MAKS_ADRESSE_BYTE;
  const std::string side = "https://example.com:8443/a/side.html";
  // Filler that makes an address of exactly `lengde` bytes from `start` and `slutt`.
  auto fyll = [](const std::string& start, std::size_t lengde, const std::string& slutt = "") {
    return start + std::string(lengde - start.size() - slutt.size(), 'x') + slutt;
  };
  const std::string lang_sti = "https://example.com/" + std::string(M, 'p');
  struct Case {
    std::string navn;
    std::string inn;
    std::string ut;
  };
  const Case cases[] = {
      {"short", side + "?q=1#f", side + "?q=1#f"},
      {"short, with user info", "https://u:secret@example.com:8443/a/side.html?q=1#f", side + "?q=1#f"},
      {"user info over the limit, the rest under it", fyll("http://", 2 * M, "@example.com/s?q=1#f"),
       "http://example.com/s?q=1#f"},
      {"exactly the limit", fyll(side + "?q=", M), fyll(side + "?q=", M)},
      {"one over, in the query", fyll(side + "?q=", M + 1), side},
      {"long query with a fragment", fyll(side + "?q=", 2 * M, "#f"), side},
      {"long fragment keeps the query", fyll(side + "?id=7#", 2 * M), side + "?id=7"},
      {"long path", fyll("https://example.com/", 2 * M, "?q=1"), "https://example.com/"},
      {"long path, no query", lang_sti, "https://example.com/"},
      {"user info goes with the cut", fyll("http://bruker:passord@example.com/s?q=", 2 * M),
       "http://example.com/s"},
      {"long user info", fyll("http://", 2 * M, "@example.com/s"), "http://example.com/s"},
      {"no path", fyll("http://example.com?", 2 * M), "http://example.com/"},
      {"a megabyte query", fyll(side + "?q=", 1900 * 1024), side},
      {"no host: cut at the limit", fyll("data:text/plain,", 2 * M), fyll("data:text/plain,", M)},
      {"no host: cut between whole characters", "data:text/plain," + std::string(M - 17, 'x') + "ø" + "yyyy",
       "data:text/plain," + std::string(M - 17, 'x')},
      {"host over the limit", fyll("http://", 2 * M, ".example/"), fyll("http://", M)},
      {"internal page", "tarvo://tarvo.localhost/nyfane.html", "tarvo://tarvo.localhost/nyfane.html"},
  };
  for (const Case& c : cases) {
    const std::string ut = kapp_adresse(c.inn);
    EXPECT_EQ(ut, c.ut) << c.navn;
    EXPECT_LE(ut.size(), M) << c.navn;
  }
}

}  // namespace
}  // namespace tarvo
