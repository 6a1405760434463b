// Label patterns of the access policy: file-name globbing with "*" as the only wildcard.
//
// "*" matches any run of characters, the empty run included, and runs across every character ("/" and "."
// too); every other character matches only itself. Matching is case-sensitive and covers the whole text.
// A pattern is compiled once, when the context is built, and then only read (from any thread).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/error.hpp"

namespace kontekst {

class GlobPattern {
 public:
  // Fails for an empty pattern and for the wildcards this policy does not use ("?", "[", "]", "{", "}",
  // "\\"): they would mean something else to a reader than to this matcher.
  static std::expected<GlobPattern, Error> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  GlobPattern() = default;

  std::string text_;
  // The literal runs between the stars, in order; leading_star_/trailing_star_ say whether the pattern
  // starts or ends with a star (a pattern of stars only has no runs and both flags set).
  std::vector<std::string> runs_;
  bool leading_star_ = false;
  bool trailing_star_ = false;
};

}  // namespace kontekst
