#include "adblock/request.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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
// suffixes; `hashes` is absent when the URL does not parse (or has no host). Both depend on the host alone.
struct SourceFacts {
  std::string domain;
  std::optional<std::vector<std::uint64_t>> hashes;
};

SourceFacts facts_of_host(std::string_view host) {
  SourceFacts facts;
  facts.domain = std::string(host.substr(registrable_domain_offset(host)));
  facts.hashes = hostname_suffix_hashes(host);
  return facts;
}

// A page sends its requests one after another, and the pages of a few tabs loading at once interleave
// theirs; a browsing session sees the same few hosts again and again. Each thread keeps the facts of the page
// hosts it read last, so that most page URLs need only their host found, not a parse, and the last page URL
// itself, which then needs nothing at all. The facts are a pure function of the host, so what is kept can
// never be stale.
class KeptPages {
 public:
  // The facts of a page URL. The reference is good until the next call.
  const SourceFacts& facts(std::string_view source_url) {
    if (last_ != nullptr && last_url_ == source_url) return *last_;
    last_ = nullptr;  // while it is found again, and whatever that throws
    const SourceFacts* found = nullptr;
    // Most page URLs are plain "http(s)://host/…" and only their host is found; any other text is parsed
    // whole, as the request URL is.
    if (const std::optional<std::string_view> host = url_parser::plain_http_host(source_url)) {
      found = &of_host(*host);
    } else if (const std::optional<url_parser::ParsedUrl> source = url_parser::parse(source_url);
               source && !source->host().empty()) {
      found = &of_host(source->host());
    } else {
      static const SourceFacts none;
      found = &none;
    }
    last_url_.assign(source_url);
    last_ = found;
    return *found;
  }

 private:
  // The facts for `host` (not empty), made and kept when they are not kept yet.
  const SourceFacts& of_host(std::string_view host) {
    Set& set = sets_[set_of(host)];
    for (Kept& kept : set.ways) {
      if (!kept.host.empty() && kept.host == host) return kept.facts;
    }
    Kept& kept = set.ways[set.next];
    set.next = (set.next + 1) % WAYS;
    kept.host.clear();  // empty while the facts are replaced: never a host with another host's facts
    kept.facts = facts_of_host(host);
    kept.host.assign(host);
    return kept.facts;
  }

  static constexpr std::size_t SETS = 32;
  static constexpr std::size_t WAYS = 4;
  static_assert(std::has_single_bit(SETS));
  static constexpr int SET_SHIFT = 64 - std::countr_zero(SETS);  // the top bits of a mixed host pick its set
  struct Kept {
    std::string host;  // empty: nothing kept here
    SourceFacts facts;
  };
  struct Set {
    std::array<Kept, WAYS> ways;
    std::size_t next = 0;  // the way the next new host takes
  };
  // The set of a host: its length and its first and last bytes, mixed.
  static std::size_t set_of(std::string_view host) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const std::size_t n = std::min<std::size_t>(8, host.size());
    std::memcpy(&first, host.data(), n);
    std::memcpy(&last, host.data() + host.size() - n, n);
    const std::uint64_t mixed =
        (first * 0x9e3779b97f4a7c15ull) ^ (last * 0xc2b2ae3d27d4eb4full) ^ host.size();
    return static_cast<std::size_t>(((mixed ^ (mixed >> 29)) * 0xbf58476d1ce4e5b9ull) >> SET_SHIFT);
  }

  std::array<Set, SETS> sets_;
  std::string last_url_;
  const SourceFacts* last_ = nullptr;  // the facts of last_url_, while they are where they were found
};

}  // namespace

std::expected<Request, RequestParseError> Request::parse(std::string_view url, std::string_view source_url,
                                                         std::string_view type_text) {
  // The request URL must parse and have a host.
  std::optional<url_parser::ParsedUrl> parsed = url_parser::parse(url);
  if (!parsed) return std::unexpected(RequestParseError::BadUrl);

  Request request;

  // A source that does not parse (the empty text, about:blank) makes the request third-party.
  thread_local KeptPages kept_pages;
  const SourceFacts& source = kept_pages.facts(source_url);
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
