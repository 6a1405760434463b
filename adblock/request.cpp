#include "adblock/request.hpp"

#include <algorithm>
#include <array>

#include "adblock/url_parser.hpp"
#include "adblock/utils.hpp"

namespace adblock {

RequestType request_type_from_text(std::string_view t) noexcept {
  if (t == "csp_report") return RequestType::csp_report;
  if (t == "document" || t == "main_frame") return RequestType::document;
  if (t == "font") return RequestType::font;
  if (t == "image" || t == "imageset") return RequestType::image;
  if (t == "media") return RequestType::media;
  if (t == "object" || t == "object_subrequest") return RequestType::object;
  if (t == "ping" || t == "beacon") return RequestType::ping;
  if (t == "script") return RequestType::script;
  if (t == "stylesheet") return RequestType::stylesheet;
  if (t == "subdocument" || t == "sub_frame") return RequestType::subdocument;
  if (t == "websocket") return RequestType::websocket;
  if (t == "xhr" || t == "xmlhttprequest") return RequestType::xmlhttprequest;
  return RequestType::other;
}

namespace {

// The source host, then every suffix after a '.', left to right ("a.b.com": a.b.com, b.com, com).
std::vector<std::uint64_t> hostname_suffix_hashes(std::string_view host) {
  std::vector<std::uint64_t> hashes;
  hashes.reserve(static_cast<std::size_t>(std::count(host.begin(), host.end(), '.')) + 1);
  hashes.push_back(token_hash(host));
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '.' && i + 1 < host.size()) hashes.push_back(token_hash(host.substr(i + 1)));
  }
  return hashes;
}

// What a request needs of its page URL: the host's registrable domain and the hashes of the host and its
// suffixes; `hashes` is absent when the URL does not parse (or has no host).
struct SourceFacts {
  std::string domain;
  std::optional<std::vector<std::uint64_t>> hashes;
};

// A page sends its requests one after another, all with the same page URL, and a few tabs loading at once
// interleave theirs: each thread keeps the facts of the last few page URLs it read instead of parsing them
// again, the oldest making way. They are a pure function of the text, so what is kept can never be stale.
// The reference is good until the next call on the same thread.
const SourceFacts& source_facts(std::string_view source_url) {
  struct Kept {
    std::string text;
    bool filled = false;
    SourceFacts facts;
  };
  constexpr std::size_t KEPT = 16;
  struct Recent {
    std::array<Kept, KEPT> pages;
    std::size_t next = 0;  // the slot the next new page URL takes
  };
  thread_local Recent recent;
  for (Kept& kept : recent.pages) {
    if (kept.filled && kept.text.size() == source_url.size() && kept.text == source_url) return kept.facts;
  }
  SourceFacts facts;
  if (const std::optional<url_parser::ParsedUrl> source = url_parser::parse(source_url)) {
    facts.domain = std::string(source->domain());
    if (!source->host().empty()) facts.hashes = hostname_suffix_hashes(source->host());
  }
  Kept& kept = recent.pages[recent.next];
  recent.next = (recent.next + 1) % KEPT;
  kept.filled = false;
  kept.text.assign(source_url);
  kept.facts = std::move(facts);
  kept.filled = true;
  return kept.facts;
}

}  // namespace

std::expected<Request, RequestParseError> Request::parse(std::string_view url, std::string_view source_url,
                                                         std::string_view type_text) {
  // The request URL must parse and have a host.
  std::optional<url_parser::ParsedUrl> parsed = url_parser::parse(url);
  if (!parsed) return std::unexpected(RequestParseError::BadUrl);

  Request request;

  // A source that does not parse (the empty text, about:blank) makes the request third-party.
  const SourceFacts& source = source_facts(source_url);
  request.is_third_party = !source.hashes || source.domain != parsed->domain();

  // Scheme flags; ws and wss are websockets whatever the type text says.
  const std::string_view scheme = parsed->scheme();
  bool websocket = false;
  if (scheme == "http") {
    request.is_http = request.is_supported = true;
  } else if (scheme == "https") {
    request.is_https = request.is_supported = true;
  } else if (scheme == "ws" || scheme == "wss") {
    request.is_supported = true;
    websocket = true;
  }
  // Type.
  request.request_type = websocket ? RequestType::websocket : request_type_from_text(type_text);
  // Source host hashes.
  request.source_hostname_hashes = source.hashes;
  // Lower-cased URL.
  request.url_lower = ascii_lowercase(parsed->text);
  // Tokens: at most 255 hashes and the closing 0.
  TokenBuffer buffer;
  tokenize(request.url_lower, false, false, buffer);
  request.tokens.reserve(buffer.count + 1);
  request.tokens.assign(buffer.view().begin(), buffer.view().end());
  request.tokens.push_back(0);
  // Texts.
  request.hostname = std::string(parsed->host());
  request.url = std::move(parsed->text);
  request.raw_url = std::string(url);
  return request;
}

}  // namespace adblock
