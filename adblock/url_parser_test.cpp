#include "adblock/url_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace adblock::url_parser {
namespace {

TEST(UrlParserParseText, Normalises) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view text;
    std::string_view host;
  };
  const Case cases[] = {
      {"scheme lowered, rest kept", "HTTPS://Example.COM/A?b#c", "https://Example.COM/A?b#c", "Example.COM"},
      {"surrounding blanks and controls", " \t\x01http://a.com/x \n", "http://a.com/x", "a.com"},
      {"no slashes after a special scheme", "https:example.com/p", "https://example.com/p", "example.com"},
      {"many slashes", "https:////example.com/p", "https://example.com/p", "example.com"},
      {"backslashes", "http:\\\\example.com\\p", "http://example.com\\p", "example.com"},
      {"port kept after the host", "http://a.com:8080/x", "http://a.com:8080/x", "a.com"},
      {"bracketed IPv6 host with port", "http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]"},
      {"query ends the authority", "http://a.com?x=/y", "http://a.com?x=/y", "a.com"},
      {"fragment ends the authority", "http://a.com#top", "http://a.com#top", "a.com"},
      {"tabs and newlines dropped from the host", "http://a.\tco\nm/p", "http://a.com/p", "a.com"},
      {"non-ASCII host to ACE", "https://Bücher.de/Ä", "https://xn--bcher-kva.de/Ä", "xn--bcher-kva.de"},
      {"userinfo kept, encoded", "http://us er:p@ss@a.com/", "http://us%20er:p%40ss@a.com/", "a.com"},
      {"empty password drops the colon", "http://user:@a.com/", "http://user@a.com/", "a.com"},
      {"empty userinfo dropped entirely", "http://:@a.com/", "http://a.com/", "a.com"},
      {"non-ASCII userinfo percent-encoded", "http://ø@a.com/", "http://%C3%B8@a.com/", "a.com"},
      {"non-special scheme with //: backslash is ordinary", "chrome-extension://abc\\d/x.js",
       "chrome-extension://abc\\d/x.js", "abc\\d"},
      {"websocket", "WSS://Chat.Example.com/s", "wss://Chat.Example.com/s", "Chat.Example.com"},
      {"empty host", "http://", "http://", ""},
      // Around the one-copy form for "http://" and "https://" with a plain host.
      {"plain host, nothing after it", "https://a.com", "https://a.com", "a.com"},
      {"plain host kept in its case", "http://Ads.Example.com/x", "http://Ads.Example.com/x",
       "Ads.Example.com"},
      {"a third slash", "https:///example.com/p", "https://example.com/p", "example.com"},
      {"a backslash after the slashes", "https://\\example.com/p", "https://example.com/p", "example.com"},
      {"a backslash ends a plain host", "https://a.com\\p", "https://a.com\\p", "a.com"},
      {"port after a lower-case scheme", "https://a.com:8443", "https://a.com:8443", "a.com"},
      {"userinfo after a lower-case scheme", "https://u:p@a.com/", "https://u:p@a.com/", "a.com"},
      {"non-ASCII host after a lower-case scheme", "https://bücher.de/", "https://xn--bcher-kva.de/",
       "xn--bcher-kva.de"},
      {"lower-case scheme, slashes only", "https://", "https://", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_text(c.input);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->text, c.text) << c.name;
    EXPECT_EQ(parsed->host(), c.host) << c.name;
    EXPECT_EQ(parsed->text[parsed->scheme_end], ':') << c.name;
  }
}

// The plain host is found sixteen bytes at a time: around and across those blocks it is the host parse_text
// gives, and anything that keeps a host from being plain (before the byte that ends it) is refused.
TEST(UrlParserPlainHttpHost, AgreesWithTheWholeParseAcrossBlocks) {
  const std::string alphabet = std::string("ab.-1/?#\\@:[]\t") + "\xc3\xa9";
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 2 == 0 ? "https://" : "http://";
    const std::size_t length = random() % 48;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly host bytes, so that long plain hosts occur.
      text += random() % 4 != 0 ? "abc.-1"[random() % 6] : alphabet[random() % alphabet.size()];
    }
    const std::optional<std::string_view> host = plain_http_host(text);
    // The definition, byte by byte, on the trimmed text.
    const std::string_view trimmed = trim(text);
    const std::size_t start = trimmed.find("//") + 2;
    const std::size_t stop = trimmed.find_first_of("/?#\\", start);
    const std::string_view authority = trimmed.substr(start, stop - start);
    const bool plain = !authority.empty() && std::none_of(authority.begin(), authority.end(), [](char c) {
      return c == '@' || c == ':' || c == '[' || c == ']' || c == '\t' || c == '\n' || c == '\r' ||
             static_cast<unsigned char>(c) >= 0x80;
    });
    ASSERT_EQ(host.has_value(), plain) << text;
    if (!host) continue;
    EXPECT_EQ(*host, authority) << text;
    const auto parsed = parse_text(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->text, trimmed);
    EXPECT_EQ(parsed->host(), *host) << text;
  }
  EXPECT_FALSE(plain_http_host("HTTPS://a.com/"));
  EXPECT_FALSE(plain_http_host("ftp://a.com/"));
  EXPECT_EQ(plain_http_host("  https://a.com/x "), "a.com");
}

TEST(UrlParserParseText, NonSpecialWithoutSlashesHasNoHost) {
  auto parsed = parse_text("About:Blank");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text, "about:blank");
  EXPECT_EQ(parsed->host_start, parsed->scheme_end + 1);
  EXPECT_EQ(parsed->host_end, parsed->host_start);
}

TEST(UrlParserParseText, Refuses) {
  struct Case {
    std::string_view input;
    UrlError error;
  };
  const Case cases[] = {
      {"", UrlError::Empty},
      {"   ", UrlError::Empty},
      {"1ttp://x", UrlError::BadScheme},
      {"//example.com/x", UrlError::BadScheme},
      {"ht tp://x", UrlError::BadScheme},
      {"htäp://x", UrlError::BadScheme},
      {"example.com", UrlError::BadScheme},  // no ':' at all
      {"file:///C:/x", UrlError::FileScheme},
      {"FILE://host/x", UrlError::FileScheme},
      {"http://ab--cü.com/", UrlError::BadHost},
  };
  for (const Case& c : cases) {
    auto parsed = parse_text(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

TEST(UrlParserParse, RegistrableDomainRange) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> domain;  // nothing: parse fails
  };
  const Case cases[] = {
      {"https://a.b.example.co.uk/x", "example.co.uk"},
      {"http://localhost:8080/", "localhost"},  // no registrable domain: the whole host
      {"http://intranet/", "intranet"},
      {"http://192.168.3.4/", "192.168.3.4"},
      {"http://[::1]/", "[::1]"},
      {"http://com/", "com"},
      {"data:text/plain,x", std::nullopt},
      {"about:blank", std::nullopt},
      {"http://", std::nullopt},
      {"http:///", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.input);
    ASSERT_EQ(parsed.has_value(), c.domain.has_value()) << c.input;
    if (!parsed) continue;
    EXPECT_EQ(parsed->domain(), *c.domain) << c.input;
    EXPECT_EQ(parsed->domain_end, parsed->host_end - parsed->host_start) << c.input;
  }
}

TEST(UrlParserTrim, OnlyControlsAndSpace) {
  EXPECT_EQ(trim(std::string_view("\x00\x1f x \x7f", 6)), "x \x7f");
  EXPECT_EQ(trim(" \u00A0x"), "\u00A0x");  // not Unicode white space: only code points ≤ 0x20
}

}  // namespace
}  // namespace adblock::url_parser
