/*
 * Checks Request::parse, request_type_from_text and the copying and moving of Request with
 * GoogleTest. Several tests run a table of inputs through parse and stream the input into the
 * checks, so that a broken row names itself. Hash lists are compared as owned vectors with
 * token_hash of the expected words, so no hash value is written down here. The page facts that
 * parse keeps per thread carry over between tests run on one thread, so the test of those facts
 * makes its expected answers on new threads.
 */
#include "adblock/request.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "adblock/utils.hpp"

namespace adblock {
namespace {

// The request's hash lists as owned vectors, to compare with expected ones.
std::vector<std::uint64_t> tokens_of(const Request& request) {
  // Copied because std::span has no operator==, and so that the result outlives the request's
  // block.
  return {request.tokens.begin(), request.tokens.end()};
}
// Keeps an absent list apart from an empty one: parse leaves the list absent when the page has no
// host, and a comparison must see that difference.
std::optional<std::vector<std::uint64_t>> source_hashes_of(const Request& request) {
  if (!request.source_hostname_hashes) return std::nullopt;
  return std::vector<std::uint64_t>(request.source_hostname_hashes->begin(),
                                    request.source_hostname_hashes->end());
}

TEST(RequestParse, TextsOfTheRequest) {
  // The upper-case scheme sends this URL through the full parse. Only the scheme is lowered in
  // `url`; host and path keep their letters, and `url_lower` is where "Ad.JS" becomes "ad.js".
  auto request = Request::parse("  HTTP://A.Example.com/Ad.JS  ", "", "script");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "http://A.Example.com/Ad.JS");
  EXPECT_EQ(request->hostname, "A.Example.com");
  EXPECT_EQ(request->url_lower, "http://a.example.com/ad.js");
  EXPECT_EQ(request->raw_url, "  HTTP://A.Example.com/Ad.JS  ");  // as passed, blanks and all
  EXPECT_TRUE(request->is_http);
  EXPECT_FALSE(request->is_https);
  EXPECT_TRUE(request->is_supported);
  EXPECT_EQ(request->request_type, RequestType::script);
  // The one-letter host label "A" gives no hash, so "example" follows "http" directly. The closing
  // 0 is part of the span and has to be expected too.
  const std::vector<std::uint64_t> tokens = {token_hash("http"), token_hash("example"), token_hash("com"),
                                             token_hash("ad"),   token_hash("js"),      0};
  EXPECT_EQ(tokens_of(*request), tokens);
}

// The texts of requests taken without a parse (a lower-case http(s) address with a plain host) and of those
// parsed, with and without blanks around them.
TEST(RequestParse, TextsOfPlainAndParsedAddresses) {
  struct Case {
    std::string_view raw, url, hostname, url_lower;
  };
  // The first two rows are lower-case http(s) addresses and the others need the parser. The user
  // part and the port stay in `url` but not in `hostname`, and `url_lower` lowers the query as
  // well ("?Q=1" becomes "?q=1").
  const Case cases[] = {
      {"https://Cdn.Example.org/A.js", "https://Cdn.Example.org/A.js", "Cdn.Example.org",
       "https://cdn.example.org/a.js"},
      {" \thttp://x.net?Q=1 ", "http://x.net?Q=1", "x.net", "http://x.net?q=1"},
      {"HTTPS://x.net/P", "https://x.net/P", "x.net", "https://x.net/p"},
      {"https://u@x.net/", "https://u@x.net/", "x.net", "https://u@x.net/"},
      {"wss://x.net:8443/s", "wss://x.net:8443/s", "x.net", "wss://x.net:8443/s"},
  };
  for (const Case& c : cases) {
    const auto request = Request::parse(c.raw, "", "script");
    ASSERT_TRUE(request) << c.raw;
    EXPECT_EQ(request->raw_url, c.raw);
    EXPECT_EQ(request->url, c.url) << c.raw;
    EXPECT_EQ(request->hostname, c.hostname) << c.raw;
    EXPECT_EQ(request->url_lower, c.url_lower) << c.raw;
  }
}

// A request's texts and hash lists live in a block of its own: a copy points into its own block and keeps
// every field when the original is gone, a move takes the block along, and assigning over a request drops
// what it held. A request put together by hand keeps pointing at the caller's storage when copied.
TEST(RequestParse, CopiesAndMovesKeepEveryField) {
  // The views are turned into strings here, so the tuple stays valid after the request it was read
  // from is destroyed. A public field added to Request has to be added here, or copies and moves
  // of it go unchecked.
  const auto fields = [](const Request& r) {
    return std::tuple(std::string(r.url), std::string(r.hostname), std::string(r.url_lower),
                      std::string(r.raw_url), tokens_of(r), source_hashes_of(r), r.is_http, r.is_https,
                      r.is_supported, r.is_third_party, r.request_type);
  };
  // The rows cover the layouts of the block. In the first the normalised URL is a piece of the
  // passed text; in the other two it differs from it (lowered scheme, ACE host) and is stored
  // separately. The empty page of the second row leaves the page host hashes absent, while the
  // first page gives three.
  for (const auto& [url, page] : {std::pair{"https://cdn.example.org/a/B.js?x=1", "https://www.example.com/"},
                                  std::pair{"  HTTP://User:pw@Tracker.NET:8080/p?q  ", ""},
                                  std::pair{"wss://bücher.de/s", "https://a.b.example.com/page"}}) {
    const auto expected = fields(*Request::parse(url, page, "script"));
    auto original = std::make_unique<Request>(*Request::parse(url, page, "script"));
    Request copy(*original);
    // Holds a parsed request with a block of its own first, so that the assignment has something
    // to replace.
    Request assigned = *Request::parse("https://other.example/", "", "image");
    assigned = *original;
    // Destroyed before the comparison: a copy whose views still pointed into the original's block
    // would now read freed memory.
    original.reset();
    EXPECT_EQ(fields(copy), expected) << url;
    EXPECT_EQ(fields(assigned), expected) << url;
    Request moved(std::move(copy));
    EXPECT_EQ(fields(moved), expected) << url;
    Request move_assigned = *Request::parse("https://other.example/", "", "image");
    move_assigned = std::move(moved);
    EXPECT_EQ(fields(move_assigned), expected) << url;
    // The block here came from `copy` through two moves, while `assigned` got its own from the
    // assignment, so the two must not share an address.
    EXPECT_NE(move_assigned.url.data(), assigned.url.data()) << url;
  }
  static const std::uint64_t hand_tokens[] = {7, 0};
  // This request has no block, so its copy constructor stops after copying the members and the
  // views keep their addresses, as the two pointer checks show.
  Request by_hand;
  by_hand.url = by_hand.url_lower = "https://example.com/";
  by_hand.tokens = hand_tokens;
  const Request copy = by_hand;
  EXPECT_EQ(copy.url.data(), by_hand.url.data());
  EXPECT_EQ(copy.tokens.data(), hand_tokens);
  EXPECT_FALSE(copy.source_hostname_hashes);
}

TEST(RequestParse, Schemes) {
  struct Case {
    std::string_view url;
    bool is_http, is_https, is_supported;
    RequestType type;  // with type text "script"
  };
  // The type text "script" holds for each scheme but ws and wss, which force the websocket type.
  // ftp and chrome-extension URLs still parse; they only come out with no scheme flag set.
  const Case cases[] = {
      {"http://example.com/", true, false, true, RequestType::script},
      {"https://example.com/", false, true, true, RequestType::script},
      {"wss://example.com/s", false, false, true, RequestType::websocket},
      {"ws://example.com/s", false, false, true, RequestType::websocket},
      {"ftp://example.com/f", false, false, false, RequestType::script},
      {"chrome-extension://abc/x.js", false, false, false, RequestType::script},
  };
  for (const Case& c : cases) {
    auto request = Request::parse(c.url, "", "script");
    ASSERT_TRUE(request) << c.url;
    EXPECT_EQ(request->is_http, c.is_http) << c.url;
    EXPECT_EQ(request->is_https, c.is_https) << c.url;
    EXPECT_EQ(request->is_supported, c.is_supported) << c.url;
    EXPECT_EQ(request->request_type, c.type) << c.url;
  }
  // A host needs no dot: the part between "://" and the next slash is taken as it is.
  EXPECT_EQ(Request::parse("chrome-extension://abc/x.js", "", "")->hostname, "abc");
}

TEST(RequestParse, UnparsableRequestUrlFails) {
  for (std::string_view url : {"file:///C:/x", "data:text/plain,x", "about:blank", "1ttp://x",
                               "//example.com/x", "", "   ", "http://", "blob:https://example.com/uuid"}) {
    // The page URL is a good one, so the failure can only come from the request URL.
    auto request = Request::parse(url, "https://example.com/", "image");
    // Has to be an ASSERT: calling error() on a std::expected that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(request) << url;
    EXPECT_EQ(request.error(), RequestParseError::BadUrl);
  }
}

TEST(RequestParse, TypeTexts) {
  struct Case {
    std::string_view text;
    RequestType type;
  };
  // The last rows pin the exact comparison: a capital letter or a hyphen in place of the
  // underscore is enough to end up as `other`.
  const Case cases[] = {
      {"csp_report", RequestType::csp_report},
      {"document", RequestType::document},
      {"main_frame", RequestType::document},
      {"font", RequestType::font},
      {"image", RequestType::image},
      {"imageset", RequestType::image},
      {"media", RequestType::media},
      {"object", RequestType::object},
      {"object_subrequest", RequestType::object},
      {"ping", RequestType::ping},
      {"beacon", RequestType::ping},
      {"script", RequestType::script},
      {"stylesheet", RequestType::stylesheet},
      {"subdocument", RequestType::subdocument},
      {"sub_frame", RequestType::subdocument},
      {"websocket", RequestType::websocket},
      {"xhr", RequestType::xmlhttprequest},
      {"xmlhttprequest", RequestType::xmlhttprequest},
      {"other", RequestType::other},
      {"Image", RequestType::other},
      {"", RequestType::other},
      {"object-subrequest", RequestType::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_type_from_text(c.text), c.type) << c.text;
    // Checked through parse too, which must hand the type text on. The URL is https, since a ws or
    // wss one would override the type.
    EXPECT_EQ(Request::parse("https://example.com/x", "", c.text)->request_type, c.type) << c.text;
  }
}

TEST(RequestParse, ThirdParty) {
  struct Case {
    const char* name;
    std::string_view url;
    std::string_view source;
    bool third_party;
  };
  const Case cases[] = {
      {"same registrable domain", "https://cdn.example.com/a.js", "https://static.example.com/", false},
      {"same host", "https://example.com/a.js", "http://example.com/page", false},
      {"other domain", "https://ads.tracker.net/a.js", "https://example.com/", true},
      {"empty source", "https://cdn.example.com/a.js", "", true},
      {"about:blank source", "https://cdn.example.com/a.js", "about:blank", true},
      {"hosts differing in case only", "https://Example.com/a", "https://example.com/", true},
      {"multi-label suffix", "https://a.example.co.uk/", "https://b.example.co.uk/", false},
      {"different sites under one suffix", "https://a.co.uk/", "https://b.co.uk/", true},
      {"private suffix section", "https://alice.github.io/x", "https://bob.github.io/", true},
      {"IPv4 page and request sharing two octets", "http://10.0.3.4/x", "http://192.168.3.4/", true},
      {"same IPv4 host", "http://10.0.3.4/x", "http://10.0.3.4:8080/", false},
      {"IPv6 literals", "http://[::1]/x", "http://[::2]/", true},
      {"same IPv6 literal", "http://[::1]/x", "http://[::1]:81/", false},
      {"localhost both sides", "http://localhost:3000/api", "http://localhost:8080/", false},
      {"localhost vs a site", "http://localhost/x", "https://example.com/", true},
      {"public suffix host itself", "http://com/x", "http://example.com/", true},
      {"IDNA page host equals ACE request host", "https://xn--bcher-kva.de/x", "https://www.bücher.de/",
       false},
  };
  for (const Case& c : cases) {
    auto request = Request::parse(c.url, c.source, "image");
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->is_third_party, c.third_party) << c.name;
  }
}

TEST(RequestParse, SourceHostnameHashes) {
  auto request = Request::parse("https://x.net/", "https://a.b.example.com/page", "image");
  ASSERT_TRUE(request);
  // Three dots give four hashes: the whole host first, then what follows each dot. The order
  // matters, because the vectors are compared element by element.
  const std::vector<std::uint64_t> expected = {token_hash("a.b.example.com"), token_hash("b.example.com"),
                                               token_hash("example.com"), token_hash("com")};
  EXPECT_EQ(source_hashes_of(*request), expected);

  // A '.' with nothing after it adds nothing.
  auto trailing_dot = Request::parse("https://x.net/", "https://example.com./", "image");
  // "example.com." has two dots, but the last one ends the text and is skipped, so two hashes
  // remain. Both cover the trailing dot, so they differ from those of "example.com" and "com".
  const std::vector<std::uint64_t> expected_dot = {token_hash("example.com."), token_hash("com.")};
  EXPECT_EQ(source_hashes_of(*trailing_dot), expected_dot);

  // Without a page host the list must be absent, not present with no entries.
  for (std::string_view source : {"", "about:blank", "not a url"}) {
    EXPECT_FALSE(Request::parse("https://x.net/", source, "image")->source_hostname_hashes) << source;
  }
}

// Each thread keeps what it read of the page hosts it saw last. However the pages interleave, and however
// many hosts there are (more than are kept), a request gets the same page facts as on a thread that never saw
// another page; page URLs that are not plain "http(s)://host/" give the facts of their parsed host.
TEST(RequestParse, PageFactsKeptPerThreadStayRight) {
  std::vector<std::string> pages;
  // 170 hosts are more than the 32 sets of 4 ways (128 hosts) a thread keeps, so some must be
  // replaced and read again. The changing "/p" number makes each URL differ from the one before,
  // so the shortcut for a repeated page URL does not hide the lookup by host.
  for (int i = 0; i < 400; ++i) {
    pages.push_back("https://s" + std::to_string(i % 170) + ".example.net/p" + std::to_string(i));
  }
  // These eleven land at indexes 400 to 410, after the 400 generated pages. The checks at the end
  // of the test name them by index, so inserting or reordering a page means changing those
  // numbers.
  for (std::string page :
       {"HTTPS://S1.Example.net/", "https://user@s2.example.net/", "https://s3.example.net:8443/",
        "http://xn--bcher-kva.de/", "https://bücher.de/", "https:///s4.example.net/",
        "https://cdn.example.org/", "http://cdn.example.org", "about:blank", "", "http://"}) {
    pages.push_back(page);
  }
  // A new thread starts with an empty thread_local store, so its answer cannot depend on earlier
  // pages.
  const auto fresh = [](const std::string& page) {
    std::optional<Request> request;
    // join() comes before `request` is read, so the write in the thread is finished and visible.
    // The copy returned owns its block and does not need the thread.
    std::thread([&] { request = *Request::parse("https://cdn.example.org/x.js", page, "script"); }).join();
    return *request;
  };
  std::vector<Request> expected;
  for (const std::string& page : pages) expected.push_back(fresh(page));
  // In order, round after round, then in a scattered order.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // There are 411 pages and 7 does not divide 411, so i * 7 modulo 411 reaches each page
      // exactly once, in jumps of seven.
      const std::size_t at = round == 2 ? (i * 7) % pages.size() : i;
      const auto request = Request::parse("https://cdn.example.org/x.js", pages[at], "script");
      ASSERT_TRUE(request);
      // The host hashes show at once if a host was given the facts of another; the third-party
      // flag also checks the kept domain.
      EXPECT_EQ(source_hashes_of(*request), source_hashes_of(expected[at])) << pages[at];
      EXPECT_EQ(request->is_third_party, expected[at].is_third_party) << pages[at];
    }
  }
  // The fresh answers themselves: the host's own suffixes, first-party only on the request's own site.
  const std::vector<std::uint64_t> s1 = {token_hash("S1.Example.net"), token_hash("Example.net"),
                                         token_hash("net")};
  EXPECT_EQ(source_hashes_of(expected[400]), s1);
  // A user part, a port or an extra slash before the host must not change the facts: pages 401,
  // 402 and 405 are compared with the plain pages of s2, s3 and s4. The Unicode host (404) must
  // give the same hashes as its ACE spelling (403).
  EXPECT_EQ(source_hashes_of(expected[401]), source_hashes_of(expected[2]));
  EXPECT_EQ(source_hashes_of(expected[402]), source_hashes_of(expected[3]));
  EXPECT_EQ(source_hashes_of(expected[403]), source_hashes_of(expected[404]));
  EXPECT_EQ(source_hashes_of(expected[405]), source_hashes_of(expected[4]));
  // Pages 406 and 407 are the request's own host, with and without a closing slash; page 0 is on
  // example.net and so third-party.
  EXPECT_FALSE(expected[406].is_third_party);
  EXPECT_FALSE(expected[407].is_third_party);
  EXPECT_TRUE(expected[0].is_third_party);
  for (std::size_t i = 408; i < pages.size(); ++i)
    EXPECT_FALSE(expected[i].source_hostname_hashes) << pages[i];
}

TEST(RequestParse, TokensCappedAt256) {
  std::string url = "https://example.com/";
  // 300 words and the three tokens "https", "example" and "com" are more than the 255 hashes there
  // is room for.
  for (int i = 0; i < 300; ++i) url += "w" + std::to_string(i) + "/";
  auto request = Request::parse(url, "", "image");
  ASSERT_TRUE(request);
  // 255 hashes and the closing 0, which must still be there when the list was cut.
  ASSERT_EQ(request->tokens.size(), 256u);
  EXPECT_EQ(request->tokens.back(), 0u);
  EXPECT_EQ(request->tokens[0], token_hash("https"));
  // Indexes 0 to 2 hold "https", "example" and "com", so "w0" is at 3 and the last hash kept, at
  // 254, is "w251".
  EXPECT_EQ(request->tokens[254], token_hash("w251"));
}

TEST(RequestParse, NonAsciiHostBecomesAce) {
  auto request = Request::parse("https://Bücher.de/Seite", "", "image");
  ASSERT_TRUE(request);
  // The conversion also lowers the host, while the path below keeps its capital "S".
  EXPECT_EQ(request->hostname, "xn--bcher-kva.de");
  EXPECT_EQ(request->url, "https://xn--bcher-kva.de/Seite");
  // A host that cannot be converted to ACE fails the whole parse. This label has hyphens in its
  // third and fourth places.
  EXPECT_FALSE(Request::parse("https://ab--cü.com/", "", "image"));
}

}  // namespace
}  // namespace adblock
