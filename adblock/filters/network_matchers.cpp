#include "adblock/filters/network_matchers.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "adblock/filters/network.hpp"

namespace adblock::network_matchers {

namespace {

using Patterns = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;

std::string_view view_of(const flatbuffers::String* text) {
  return text == nullptr ? std::string_view{} : std::string_view(text->data(), text->size());
}

bool contains(std::string_view text, std::string_view piece) {
  return find_bytes(text, piece) != std::string_view::npos;
}

// `contains` for a text that is part of the request URL (as written or lowered), `pairs` being the URL's
// pairs when the lookup has them: a piece whose first or last byte pair the URL lacks is not in it, which
// is told without searching.
bool url_contains(std::string_view text, std::string_view piece, const UrlPairSet* pairs) {
  if (pairs != nullptr && piece.size() >= 2) {
    const std::size_t n = piece.size();
    if (!pairs->has(UrlPairSet::slot_of(piece[0], piece[1])) ||
        !pairs->has(UrlPairSet::slot_of(piece[n - 2], piece[n - 1]))) {
      return false;
    }
  }
  return contains(text, piece);
}

bool contains_position(std::span<const std::uint32_t> positions, std::uint32_t position) {
  return std::binary_search(positions.begin(), positions.end(), position);
}

// Some position of the page's domain hashes (host first, then each shorter suffix) is in `positions`.
bool page_domain_in(const Request& request, const EngineMemory& shared,
                    std::span<const std::uint32_t> positions) {
  const DomainPositionMap& map = shared.domain_position_map();
  for (std::uint64_t hash : *request.source_hostname_hashes) {
    const std::optional<std::uint32_t> position = map.find(hash);
    if (position && contains_position(positions, *position)) return true;
  }
  return false;
}

bool has_source_hashes(const Request& request) {
  return request.source_hostname_hashes.has_value() && !request.source_hostname_hashes->empty();
}

// Whether any pattern satisfies `test`; a rule without patterns always passes.
template <typename Test>
bool some_pattern(const Patterns* patterns, Test&& test) {
  if (patterns == nullptr || patterns->size() == 0) return true;
  for (const flatbuffers::String* pattern : *patterns) {
    if (test(view_of(pattern))) return true;
  }
  return false;
}

// Calls `visit(piece)` for each non-empty literal piece of a plain wildcard pattern (the text between its
// '*' and '^'), in order, until it returns false; false then. A piece holding a backslash is not literal
// (backslashes reach the regex unchanged) and is skipped.
template <typename Visit>
bool each_literal_piece(std::string_view pattern, Visit&& visit) {
  std::size_t start = 0;
  while (start < pattern.size()) {
    // A byte loop: find_first_of would call memchr once per pattern byte.
    std::size_t end = start;
    while (end < pattern.size() && pattern[end] != '*' && pattern[end] != '^') ++end;
    const std::string_view piece = pattern.substr(start, end - start);
    if (!piece.empty() && piece.find('\\') == std::string_view::npos && !visit(piece)) return false;
    start = end + 1;
  }
  return true;
}

// Every literal piece of a plain wildcard pattern occurs in `text`: a necessary condition for the regex built
// from the pattern, so a failing test answers without the regex.
bool literal_pieces_occur(std::string_view pattern, std::string_view text, const UrlPairSet* pairs) {
  return each_literal_piece(pattern,
                            [&](std::string_view piece) { return url_contains(text, piece, pairs); });
}

// Whether some pattern of a (non-"/.../") wildcard rule could match `text` at all.
bool may_match(const Patterns* patterns, std::string_view text, const UrlPairSet* pairs) {
  if (patterns == nullptr || patterns->size() == 0) return true;  // matches everything
  for (const flatbuffers::String* pattern : *patterns) {
    if (literal_pieces_occur(view_of(pattern), text, pairs)) return true;
  }
  return false;
}

bool regex_matches(const RuleView& rule, RegexManager& regex_manager, std::string_view text) {
  const Patterns* patterns = rule.table.patterns();
  if ((rule.mask & mask::WHOLE_REGEX) == 0 && !may_match(patterns, text, rule.url_pairs)) return false;
  // The URL pairs stand for a lowered text only.
  const UrlPairSet* pairs = (rule.mask & mask::CASE_SENSITIVE) == 0 ? rule.url_pairs : nullptr;
  return regex_manager.is_match(
      rule.mask, rule.position, text,
      [patterns] {
        std::vector<std::string_view> texts;
        if (patterns != nullptr) {
          texts.reserve(patterns->size());
          for (const flatbuffers::String* pattern : *patterns) texts.push_back(view_of(pattern));
        }
        return texts;
      },
      pairs);
}

// The form the parser gives to "||host^": the request host ends with the rule host (one trailing '.' of
// either ignored).
bool host_suffix_matches(std::string_view request_host, std::string_view rule_host) {
  if (request_host.ends_with('.')) request_host.remove_suffix(1);
  if (rule_host.ends_with('.')) rule_host.remove_suffix(1);
  if (request_host.size() == rule_host.size()) return true;
  if (rule_host.size() > request_host.size()) return false;
  return request_host.ends_with(rule_host);
}

bool pattern_matches(const RuleView& rule, const Request& request, RegexManager& regex_manager) {
  const std::uint32_t bits = rule.mask;
  const std::string_view text = (bits & mask::CASE_SENSITIVE) != 0 ? request.url : request.url_lower;
  const Patterns* patterns = rule.table.patterns();
  const bool start = (bits & mask::ANCHOR_START) != 0;
  const bool end = (bits & mask::ANCHOR_END) != 0;

  if ((bits & mask::ANCHOR_HOST) == 0) {
    if ((bits & (mask::HAS_WILDCARD | mask::WHOLE_REGEX)) != 0)
      return regex_matches(rule, regex_manager, text);
    if (start && end) return some_pattern(patterns, [&](std::string_view p) { return text == p; });
    if (start) return some_pattern(patterns, [&](std::string_view p) { return text.starts_with(p); });
    if (end) return some_pattern(patterns, [&](std::string_view p) { return text.ends_with(p); });
    return some_pattern(patterns, [&](std::string_view p) { return url_contains(text, p, rule.url_pairs); });
  }

  const std::string_view host = view_of(rule.table.hostname());
  if (!host_anchor_matches(host, request.hostname, (bits & mask::HOST_OPEN_END) != 0)) return false;
  // The remainder after the first occurrence of the host in the URL text (empty when the text lacks it).
  const std::size_t found = find_bytes(text, host);
  const std::string_view rest =
      found == std::string_view::npos ? std::string_view{} : text.substr(found + host.size());

  if ((bits & mask::HAS_WILDCARD) != 0) {
    // Without an occurrence the regex runs from the host's length on; clamped, as the host test already
    // passed and the text is at least as long as the host in every real case.
    const std::string_view target =
        found != std::string_view::npos ? rest : text.substr(std::min(host.size(), text.size()));
    return regex_matches(rule, regex_manager, target);
  }
  if (start && end) return some_pattern(patterns, [&](std::string_view p) { return rest == p; });
  if (start) return some_pattern(patterns, [&](std::string_view p) { return rest.starts_with(p); });
  if (end) {
    if (patterns == nullptr || patterns->size() == 0) return host_suffix_matches(request.hostname, host);
    return some_pattern(patterns, [&](std::string_view p) { return text.ends_with(p); });
  }
  return some_pattern(patterns, [&](std::string_view p) { return url_contains(rest, p, rule.url_pairs); });
}

}  // namespace

namespace {

// The memchr search: the piece's first byte that is not URL punctuation (rule patterns mostly begin with '/'
// or '.', which a URL holds many of) is looked for, and each place it occurs is screened by the first and
// last bytes before the full compare.
std::size_t find_by_anchor(std::string_view text, std::string_view piece) noexcept {
  const std::size_t n = piece.size();
  const auto is_url_punctuation = [](char c) {
    switch (c) {
      case '/':
      case '.':
      case ':':
      case '-':
      case '_':
      case '?':
      case '=':
      case '&':
      case '%':
        return true;
      default:
        return false;
    }
  };
  std::size_t anchor = 0;
  while (anchor < n && is_url_punctuation(piece[anchor])) ++anchor;
  if (anchor == n) anchor = 0;
  const char key = piece[anchor];
  const char* const begin = text.data();
  // The anchor byte of a match at start position p sits at p + anchor, for p in [0, size - n].
  const char* at = begin + anchor;
  const char* const stop = begin + (text.size() - n) + anchor + 1;
  while (at < stop) {
    at = static_cast<const char*>(std::memchr(at, key, static_cast<std::size_t>(stop - at)));
    if (at == nullptr) return std::string_view::npos;
    const char* start = at - anchor;
    if (start[0] == piece[0] && start[n - 1] == piece[n - 1] && std::memcmp(start, piece.data(), n) == 0) {
      return static_cast<std::size_t>(start - begin);
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t find_bytes(std::string_view text, std::string_view piece) noexcept {
  const std::size_t n = piece.size();
  if (n == 0) return 0;
  if (n > text.size()) return std::string_view::npos;
  // Start positions 0 .. starts-1.
  const std::size_t starts = text.size() - n + 1;
#if defined(__SSE2__)
  if (n >= 2 && starts >= 16) {
    // Sixteen start positions at a time: those whose first and last bytes both agree with the piece's (one
    // compare each for all sixteen) are the only ones compared in full, lowest first. URLs are short, so
    // this beats a library search per call and takes no branch per byte.
    const char* const base = text.data();
    const __m128i first = _mm_set1_epi8(piece[0]);
    const __m128i last = _mm_set1_epi8(piece[n - 1]);
    const auto candidates = [&](std::size_t at) {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
      const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + n - 1));
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
    };
    const auto first_full_match = [&](std::size_t at, unsigned mask) -> std::size_t {
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t p = at + static_cast<std::size_t>(std::countr_zero(mask));
        if (n <= 2 || std::memcmp(base + p + 1, piece.data() + 1, n - 2) == 0) return p;
      }
      return std::string_view::npos;
    };
    std::size_t at = 0;
    for (; at + 16 <= starts; at += 16) {
      if (const unsigned mask = candidates(at); mask != 0) {
        if (const std::size_t p = first_full_match(at, mask); p != std::string_view::npos) return p;
      }
    }
    if (at < starts) {
      // The last few starts: the final sixteen again, without those already looked at.
      const std::size_t tail = starts - 16;
      const unsigned mask = candidates(tail) & ~((1u << (at - tail)) - 1u);
      return first_full_match(tail, mask);
    }
    return std::string_view::npos;
  }
#endif
  return find_by_anchor(text, piece);
}

std::uint32_t rule_pair_sample(std::uint32_t mask, std::optional<std::string_view> hostname,
                               std::size_t pattern_count, std::string_view first_pattern) {
  if ((mask & mask::WHOLE_REGEX) != 0) return 0;
  UrlPairSet::Sampler sampler;
  if ((mask & mask::ANCHOR_HOST) != 0 && hostname) sampler.add(*hostname);
  if (pattern_count == 1) {
    if ((mask & mask::HAS_WILDCARD) == 0) {
      sampler.add(first_pattern);
    } else {
      each_literal_piece(first_pattern, [&](std::string_view piece) {
        sampler.add(piece);
        return true;
      });
    }
  }
  return sampler.sample();
}

bool matches(const RuleView& rule, const Request& request, RegexManager& regex_manager) {
  // Scheme, party and request type: the mask alone.
  if (!options_allow(rule.mask, request)) return false;
  // Page domains the rule is limited to: the page host or one of its suffixes must be among them.
  const EngineMemory& shared = rule.shared;
  if (const auto* include = rule.table.include_domains(); include != nullptr) {
    if (!has_source_hashes(request) || shared.domain_position_map().empty()) return false;
    if (!page_domain_in(request, shared, uint_view(include))) return false;
  }
  // Page domains the rule is excluded from; a request without a page host is never excluded.
  if (const auto* exclude = rule.table.exclude_domains(); exclude != nullptr) {
    if (has_source_hashes(request) && !shared.domain_position_map().empty() &&
        page_domain_in(request, shared, uint_view(exclude))) {
      return false;
    }
  }
  // The pattern.
  return pattern_matches(rule, request, regex_manager);
}

bool host_anchor_matches(std::string_view rule_host, std::string_view request_host, bool open_end) noexcept {
  const std::size_t n = rule_host.size();
  const std::size_t m = request_host.size();
  if (n == 0) return true;
  if (n > m) return false;
  if (n == m) return rule_host == request_host;
  const std::size_t i = find_bytes(request_host, rule_host);
  if (i == std::string_view::npos) return false;
  // The character after the occurrence exists unless it ends Q; the one before exists unless it starts Q.
  const auto boundary_after = [&] {
    return open_end || rule_host.back() == '.' || request_host[i + n] == '.';
  };
  const auto boundary_before = [&] { return rule_host.front() == '.' || request_host[i - 1] == '.'; };
  if (i == 0) return boundary_after();
  if (i == m - n) return boundary_before();
  return boundary_after() && boundary_before();
}

}  // namespace adblock::network_matchers
