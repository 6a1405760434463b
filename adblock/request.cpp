#include "adblock/request.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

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

namespace {

// A view moved from one block to its copy: views into [from, from + bytes] point at the same place in `to`;
// views elsewhere (storage of the caller's, in a request put together by hand) stay as they are.
template <typename T>
const T* moved_to(const T* at, const std::uint64_t* from, std::size_t bytes, std::uint64_t* to) {
  const auto* first = reinterpret_cast<const char*>(from);
  const auto* here = reinterpret_cast<const char*>(at);
  if (at == nullptr || std::less<>{}(here, first) || std::less<>{}(first + bytes, here)) return at;
  return reinterpret_cast<const T*>(reinterpret_cast<char*>(to) + (here - first));
}

}  // namespace

Request::Request(const Request& other)
    : url(other.url),
      hostname(other.hostname),
      url_lower(other.url_lower),
      tokens(other.tokens),
      raw_url(other.raw_url),
      source_hostname_hashes(other.source_hostname_hashes),
      is_http(other.is_http),
      is_https(other.is_https),
      is_supported(other.is_supported),
      is_third_party(other.is_third_party),
      request_type(other.request_type) {
  if (!other.block_) return;
  block_words_ = other.block_words_;
  block_ = std::make_unique_for_overwrite<std::uint64_t[]>(block_words_);
  std::memcpy(block_.get(), other.block_.get(), block_words_ * sizeof(std::uint64_t));
  const std::uint64_t* from = other.block_.get();
  const std::size_t bytes = block_words_ * sizeof(std::uint64_t);
  const auto text = [&](std::string_view view) {
    return std::string_view(moved_to(view.data(), from, bytes, block_.get()), view.size());
  };
  const auto hashes = [&](std::span<const std::uint64_t> view) {
    return std::span<const std::uint64_t>(moved_to(view.data(), from, bytes, block_.get()), view.size());
  };
  url = text(url);
  hostname = text(hostname);
  url_lower = text(url_lower);
  raw_url = text(raw_url);
  tokens = hashes(tokens);
  if (source_hostname_hashes) source_hostname_hashes = hashes(*source_hostname_hashes);
}

// The block moves along, so the views stay where they point; the request moved from is left empty.
Request::Request(Request&& other) noexcept
    : url(std::exchange(other.url, {})),
      hostname(std::exchange(other.hostname, {})),
      url_lower(std::exchange(other.url_lower, {})),
      tokens(std::exchange(other.tokens, {})),
      raw_url(std::exchange(other.raw_url, {})),
      source_hostname_hashes(std::exchange(other.source_hostname_hashes, std::nullopt)),
      is_http(other.is_http),
      is_https(other.is_https),
      is_supported(other.is_supported),
      is_third_party(other.is_third_party),
      request_type(other.request_type),
      block_(std::move(other.block_)),
      block_words_(std::exchange(other.block_words_, 0)) {}

Request& Request::operator=(const Request& other) {
  if (this != &other) *this = Request(other);
  return *this;
}

Request& Request::operator=(Request&& other) noexcept {
  if (this == &other) return *this;
  url = std::exchange(other.url, {});
  hostname = std::exchange(other.hostname, {});
  url_lower = std::exchange(other.url_lower, {});
  tokens = std::exchange(other.tokens, {});
  raw_url = std::exchange(other.raw_url, {});
  source_hostname_hashes = std::exchange(other.source_hostname_hashes, std::nullopt);
  is_http = other.is_http;
  is_https = other.is_https;
  is_supported = other.is_supported;
  is_third_party = other.is_third_party;
  request_type = other.request_type;
  block_ = std::move(other.block_);
  block_words_ = std::exchange(other.block_words_, 0);
  return *this;
}

std::expected<Request, RequestParseError> Request::parse(std::string_view url, std::string_view source_url,
                                                         std::string_view type_text) {
  // The request URL must parse and have a host. A lower-case "http://" or "https://" URL with a plain host
  // is already in normal form: it is the trimmed text itself, and nothing is parsed or copied for it here.
  std::string_view text;
  std::string_view host;
  std::size_t scheme_end = 0;
  std::size_t domain_start = 0;
  std::optional<url_parser::ParsedUrl> parsed;
  if (const std::optional<std::string_view> plain = url_parser::plain_http_host(url)) {
    text = url_parser::trim(url);
    host = *plain;
    scheme_end = static_cast<std::size_t>(host.data() - text.data()) - 3;
    domain_start = registrable_domain_offset(host);
  } else {
    parsed = url_parser::parse(url);
    if (!parsed) return std::unexpected(RequestParseError::BadUrl);
    text = parsed->text;
    host = parsed->host();
    scheme_end = parsed->scheme_end;
    domain_start = parsed->domain_start;
  }

  Request request;

  // A source that does not parse (the empty text, about:blank) makes the request third-party.
  thread_local KeptPages kept_pages;
  const SourceFacts& source = kept_pages.facts(source_url);
  request.is_third_party = !source.hashes || source.domain != host.substr(domain_start);

  // Scheme flags; ws and wss are websockets whatever the type text says.
  const std::string_view scheme = text.substr(0, scheme_end);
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

  // The lower-cased URL and its tokens (at most 255 hashes and the closing 0), made in this thread's scratch
  // room first, so that the request's block can be sized exactly.
  thread_local std::string lowered;
  lowered.assign(text);
  ascii_lowercase_in_place(lowered);
  TokenBuffer buffer;
  tokenize(lowered, false, false, buffer);
  buffer.push(0);

  // One block: the token hashes, the page host hashes, the URL as passed, the normalised URL (unless it is
  // the passed one trimmed, which the block then holds already) and its lower-cased copy.
  const std::size_t token_count = buffer.count;
  const std::size_t hash_count = source.hashes ? source.hashes->size() : 0;
  const std::less_equal<const char*> not_after;
  const bool text_in_url =
      not_after(url.data(), text.data()) && not_after(text.data() + text.size(), url.data() + url.size());
  const std::size_t text_bytes = url.size() + (text_in_url ? 0 : text.size()) + lowered.size();
  const std::size_t words = token_count + hash_count + (text_bytes + 7) / 8;
  request.block_ = std::make_unique_for_overwrite<std::uint64_t[]>(words);
  request.block_words_ = words;
  std::uint64_t* hashes = request.block_.get();
  std::memcpy(hashes, buffer.hashes.data(), token_count * sizeof(std::uint64_t));
  request.tokens = {hashes, token_count};
  hashes += token_count;
  if (source.hashes) {
    std::memcpy(hashes, source.hashes->data(), hash_count * sizeof(std::uint64_t));
    request.source_hostname_hashes = std::span<const std::uint64_t>(hashes, hash_count);
  }
  char* chars = reinterpret_cast<char*>(hashes + hash_count);
  const auto put = [&](std::string_view from) {
    std::memcpy(chars, from.data(), from.size());
    const std::string_view placed(chars, from.size());
    chars += from.size();
    return placed;
  };
  request.raw_url = put(url);
  request.url = text_in_url
                    ? request.raw_url.substr(static_cast<std::size_t>(text.data() - url.data()), text.size())
                    : put(text);
  request.url_lower = put(lowered);
  request.hostname = request.url.substr(static_cast<std::size_t>(host.data() - text.data()), host.size());
  return request;
}

}  // namespace adblock
