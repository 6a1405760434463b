#include "kontekst/glob.hpp"

namespace kontekst {

std::expected<GlobPattern, Error> GlobPattern::compile(std::string_view pattern) {
  if (pattern.empty()) return std::unexpected(Error{"empty label pattern"});
  if (const auto bad = pattern.find_first_of("?[]{}\\"); bad != std::string_view::npos)
    return std::unexpected(Error{"label pattern \"" + std::string(pattern) +
                                 "\" uses the unsupported wildcard '" + pattern[bad] + "'"});

  GlobPattern g;
  g.text_ = std::string(pattern);
  g.leading_star_ = pattern.front() == '*';
  g.trailing_star_ = pattern.back() == '*';
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t star = pattern.find('*', start);
    if (star == std::string_view::npos) star = pattern.size();
    if (star > start) g.runs_.emplace_back(pattern.substr(start, star - start));
    start = star + 1;
  }
  return g;
}

bool GlobPattern::matches(std::string_view text) const {
  if (runs_.empty()) return leading_star_ || text.empty();  // "*" (or "**") matches everything

  std::size_t first = 0, last = runs_.size();
  // Anchored ends: the first run must start the text, the last must end it.
  if (!leading_star_) {
    if (!text.starts_with(runs_.front())) return false;
    text.remove_prefix(runs_.front().size());
    ++first;
  }
  if (!trailing_star_ && first < last) {
    if (!text.ends_with(runs_.back())) return false;
    text.remove_suffix(runs_.back().size());
    --last;
  } else if (!trailing_star_) {
    // A single run anchored at both ends: it had to be the whole text.
    return text.empty();
  }
  // The runs between stars: the leftmost occurrence of each, in order, is always the best choice.
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t at = text.find(runs_[i]);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + runs_[i].size());
  }
  return true;
}

}  // namespace kontekst
