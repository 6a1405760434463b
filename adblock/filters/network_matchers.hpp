// Whether one serialized network rule applies to one request: the cheap option tests (type, scheme, party,
// page domains) first, then the pattern test against the request URL, with regular expressions served by the
// RegexManager. Candidates come from the token index of a rule list (flatbuffers/containers.hpp).
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "adblock/filters/network.hpp"
#include "adblock/flatbuffers/engine_generated.h"
#include "adblock/flatbuffers/unsafe_tools.hpp"
#include "adblock/regex_manager.hpp"
#include "adblock/request.hpp"
#include "adblock/url_pairs.hpp"

namespace adblock::network_matchers {

// One candidate rule as the list lookup hands it over. `position` is the rule table's byte offset in the
// image: it identifies the rule and keys its regex in the RegexManager.
struct RuleView {
  const EngineMemory& shared;
  const fb::FlatNetworkFilter& table;
  std::uint64_t position;
  std::uint32_t mask;  // 0 when the field is absent
  // The pairs of the request's lowered URL (and host), when the lookup has them: they let substring tests
  // and regexes answer "no" sooner.
  const UrlPairSet* url_pairs = nullptr;
};

// The mask bit a rule needs to apply to a request of this type (documents are also let through by EXCEPTION).
// Inline, with MaskTest and options_allow: every candidate rule of every list lookup goes through them.
inline std::uint32_t request_type_bit(RequestType type) noexcept {
  switch (type) {
    case RequestType::image:
      return mask::TYPE_IMAGE;
    case RequestType::media:
      return mask::TYPE_MEDIA;
    case RequestType::object:
      return mask::TYPE_OBJECT;
    case RequestType::other:
      return mask::TYPE_OTHER;
    case RequestType::ping:
      return mask::TYPE_PING;
    case RequestType::script:
      return mask::TYPE_SCRIPT;
    case RequestType::stylesheet:
      return mask::TYPE_STYLESHEET;
    case RequestType::subdocument:
      return mask::TYPE_SUBDOCUMENT;
    case RequestType::websocket:
      return mask::TYPE_WEBSOCKET;
    case RequestType::xmlhttprequest:
      return mask::TYPE_XHR;
    case RequestType::font:
      return mask::TYPE_FONT;
    case RequestType::csp_report:
      return mask::TYPE_CSP_REPORT;
    case RequestType::document:
      return mask::TYPE_DOCUMENT;
  }
  return mask::TYPE_OTHER;
}

// The option tests that need only the mask (badfilter, request type, scheme, party): the first checks of
// `matches`, usable before the rule's table is read. Made once per request, then applied to every candidate.
class MaskTest {
 public:
  explicit MaskTest(const Request& request) noexcept
      // A badfilter rule never matches (the list builder drops them anyway).
      : never_(mask::BADFILTER),
        // Scheme (ws and wss pass both tests) and party.
        all_of_((request.is_https ? mask::SCHEME_HTTPS : 0u) | (request.is_http ? mask::SCHEME_HTTP : 0u) |
                (request.is_third_party ? mask::APPLIES_THIRD_PARTY : mask::APPLIES_FIRST_PARTY)),
        // Request type; an exception also lets a document through.
        any_of_(request_type_bit(request.request_type) |
                (request.request_type == RequestType::document ? mask::EXCEPTION : 0u)) {}
  bool allows(std::uint32_t mask) const noexcept {
    // Without branches: every candidate of every lookup comes through here.
    return ((mask & never_) == 0) & ((mask & all_of_) == all_of_) & ((mask & any_of_) != 0);
  }
  // For a request whose type needs one mask bit (every type but a document, which an exception bit also lets
  // through): the bits a mask must all hold to be allowed, BADFILTER (which it must not hold) aside. Then
  // allows(mask) is (mask & required) == required and (mask & BADFILTER) == 0.
  std::optional<std::uint32_t> required_bits() const noexcept {
    if (std::popcount(any_of_) != 1) return std::nullopt;
    return all_of_ | any_of_;
  }

 private:
  std::uint32_t never_;   // BADFILTER
  std::uint32_t all_of_;  // the scheme bit of an http/https request and the party bit
  std::uint32_t any_of_;  // the request type's bit (and EXCEPTION for a document)
};

inline bool options_allow(std::uint32_t bits, const Request& request) noexcept {
  return MaskTest(request).allows(bits);
}

// The pair sample of a rule (UrlPairSet slots, four in one word; 0: nothing to screen with): spread over the
// pairs of the texts a match needs to find, each where `matches` looks for it: the rule host (host-anchored
// rules) in the request host; the one pattern, or each literal piece of a wildcard pattern, in the URL.
// Several patterns (any one may match) and "/.../" patterns add nothing. Made from the rule's fields, so
// that the image writer (from the parsed rule) and the lookup aids (from the image) agree.
std::uint32_t rule_pair_sample(std::uint32_t mask, std::optional<std::string_view> hostname,
                               std::size_t pattern_count, std::string_view first_pattern);

// Position of the first occurrence of `piece` in `text` (byte substring search), npos when none; 0 for an
// empty piece. The same answer as std::string_view::find, faster on URLs.
std::size_t find_bytes(std::string_view text, std::string_view piece) noexcept;

// The whole test. Runs under the Blocker's lock (the regex manager is mutable); reads the image in place.
bool matches(const RuleView& rule, const Request& request, RegexManager& regex_manager);

// The "||" host test of rule host H against request host Q: H is found at the start, end or inside Q, where
// it must begin and end at a label boundary ('.'); `open_end` (a "||host*" rule) lifts the boundary after H.
// Only the first occurrence of H is examined. Bytes are compared as they are (the rule host is lower case).
bool host_anchor_matches(std::string_view rule_host, std::string_view request_host, bool open_end) noexcept;

}  // namespace adblock::network_matchers
