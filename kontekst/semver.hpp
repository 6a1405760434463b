// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]), strict: no leading "v", no leading zeros in
// numeric parts, no empty identifiers.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/error.hpp"

namespace kontekst {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  static std::expected<Semver, Error> parse(std::string_view text);
  std::string to_string() const;

  // Precedence: build metadata is ignored, a pre-release ranks below its release, numeric identifiers
  // compare as numbers and below alphanumeric ones, a longer identifier list wins when all before are equal.
  friend std::strong_ordering operator<=>(const Semver& a, const Semver& b);
  friend bool operator==(const Semver& a, const Semver& b) { return (a <=> b) == 0; }
};

}  // namespace kontekst
