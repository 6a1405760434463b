// One network request as the filter engine sees it: the request URL, the page (source) URL it came from and
// its type, parsed once into the texts, flags and token hashes that the rule lists and the matcher read.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adblock {

// The request types the engine tells apart. Which mask bit each one needs is the matcher's business.
enum class RequestType : std::uint8_t {
  csp_report,
  document,
  font,
  image,
  media,
  object,
  other,
  ping,
  script,
  stylesheet,
  subdocument,
  websocket,
  xmlhttprequest,
};

// The type for a type text, compared exactly (case-sensitive): "main_frame" ≡ "document", "imageset" ≡
// "image", "object_subrequest" ≡ "object", "beacon" ≡ "ping", "sub_frame" ≡ "subdocument", "xhr" ≡
// "xmlhttprequest"; anything not listed (the empty text and "other" included) is `other`.
RequestType request_type_from_text(std::string_view type_text) noexcept;

// The only way Request::parse fails: the request URL does not parse or has no host.
enum class RequestParseError : std::uint8_t { BadUrl };

// Built once by Request::parse, then only read (by the blocker, the rule lists and the matcher) while one
// check runs. The texts and hash lists are views into one block the request owns (a copy gets its own block,
// a move takes the block along), so that making a request costs one allocation. A request put together by
// hand may point its views at storage of the caller's, which must then outlive it.
struct Request {
  std::string_view url;        // normalised URL (scheme lower-cased; the rest as written)
  std::string_view hostname;   // host part of `url`, as written there (an ASCII host keeps its letter case)
  std::string_view url_lower;  // `url` with A-Z lowered
  // Token hashes of url_lower (no skipping), followed by one 0; at most 256 entries.
  std::span<const std::uint64_t> tokens;
  // The request URL exactly as passed in (alias: `address`); removeparam cleaning reads its query.
  std::string_view raw_url;
  // Absent when the source URL does not parse or has an empty host; otherwise the hash of the source host,
  // then of each suffix of it after a '.', left to right.
  std::optional<std::span<const std::uint64_t>> source_hostname_hashes;
  bool is_http = false;
  bool is_https = false;
  bool is_supported = false;  // http, https, ws or wss: the only requests rules are matched against
  bool is_third_party = false;
  RequestType request_type = RequestType::other;

  Request() = default;
  Request(const Request& other);
  Request(Request&& other) noexcept;
  Request& operator=(const Request& other);
  Request& operator=(Request&& other) noexcept;
  ~Request() = default;

  // Makes a request from the request URL, the page URL (the empty text when there is none) and a type text.
  // Fails only when the request URL does not parse; a source URL that does not parse makes the request
  // third-party, without source host.
  static std::expected<Request, RequestParseError> parse(std::string_view url, std::string_view source_url,
                                                         std::string_view type_text);

 private:
  // The block the views of a parsed request point into: token hashes, page host hashes, then the texts.
  std::unique_ptr<std::uint64_t[]> block_;
  std::size_t block_words_ = 0;
};

}  // namespace adblock
