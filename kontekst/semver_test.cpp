/*
 * Checks which texts parse, that accepted ones are written back unchanged, and that versions order
 * by precedence.
 */
#include "kontekst/semver.hpp"

#include <gtest/gtest.h>

namespace kontekst {
namespace {

TEST(Semver, ParsesStrictly) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0.2.0", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0+build.007", true},
      {"1.0.0-rc.1+sha.5", true},
      {"v0.2.0", false},
      {"0.2", false},
      {"0.2.0.1", false},
      {"01.2.0", false},
      {"1.0.0-01", false},
      {"1.0.0-", false},
      {"1.0.0-a..b", false},
      {"1.0.0+", false},
      {"", false},
      {"1.0.0-a_b", false},
      {"99999999999999999999.0.0", false},
  };
  for (const Case& c : cases) {
    auto v = Semver::parse(c.text);
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    if (v) {
      // The round trip shows that nothing is lost in parsing: "1.0.0+build.007" must keep its
      // zeros.
      EXPECT_EQ(v->to_string(), c.text);
    }
  }
}

TEST(Semver, OrdersByPrecedence) {
  // Each is lower than the next.
  const char* chain[] = {
      "0.2.0",      "0.2.1",        "0.10.0",        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0"};
  // Comparing neighbours covers each rule once, such as 0.2.1 below 0.10.0 (numbers, not text) and
  // beta.2 below beta.11.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(*Semver::parse(chain[i]), *Semver::parse(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
    // The swapped operands catch an ordering that is right in one direction only.
    EXPECT_GT(*Semver::parse(chain[i + 1]), *Semver::parse(chain[i]));
  }
  EXPECT_EQ(*Semver::parse("1.0.0+a"), *Semver::parse("1.0.0+b"));  // build metadata does not rank
}

}  // namespace
}  // namespace kontekst
