#include "src/felles/url.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ParseUrl, SerialisesLikeTheAddressBar) {
  struct Case {
    std::string input;
    std::string href;
    std::string scheme;
    std::string host;
  };
  const Case cases[] = {
      {"HTTPS://EXAMPLE.COM", "https://example.com/", "https", "example.com"},
      {"  http://Example.com/Path?Q=1#F ", "http://example.com/Path?Q=1#F", "http", "example.com"},
      {"https://example.com:443/a", "https://example.com/a", "https", "example.com"},
      {"http://example.com:8080", "http://example.com:8080/", "http", "example.com"},
      {"http://127.0.0.1:0/", "http://127.0.0.1:0/", "http", "127.0.0.1"},
      {"https:\\\\example.com\\a\\b", "https://example.com/a/b", "https", "example.com"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c", "https", "example.com"},
      {"https://example.com/a b\"<>", "https://example.com/a%20b%22%3C%3E", "https", "example.com"},
      {"https://example.com/?q=a b'", "https://example.com/?q=a%20b%27", "https", "example.com"},
      {"https://example.com/ø", "https://example.com/%C3%B8", "https", "example.com"},
      {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/", "https", "example.com"},
      {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1"},
      {"http://ex%41mple.com/", "http://example.com/", "http", "example.com"},
      {"http://[::1]:8080/", "http://[::1]:8080/", "http", "[::1]"},
      {"https://ex\tam\nple.com/", "https://example.com/", "https", "example.com"},
      {"http:///a", "http://a/", "http", "a"},
      {"about:blank", "about:blank", "about", ""},
      {"TARVO:NYFANE", "tarvo:NYFANE", "tarvo", ""},
      {"javascript:void(0)", "javascript:void(0)", "javascript", ""},
      {"file:///etc/passwd", "file:///etc/passwd", "file", ""},
  };
  for (const Case& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
    EXPECT_EQ(url->href, c.href) << c.input;
    EXPECT_EQ(url->scheme, c.scheme) << c.input;
    EXPECT_EQ(url->host, c.host) << c.input;
  }
}

TEST(ParseUrl, RefusesWhatABrowserRefuses) {
  struct Case {
    std::string input;
    std::string feil;
  };
  const Case cases[] = {
      {"example.com", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"/a/b", "relative URL without a base"},
      {"1http://x", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://user@/", "empty host"},
      {"http://example.com:99999/", "invalid port number"},
      {"http://example.com:8o/", "invalid port number"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://a<b/", "invalid domain character"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://[::g]/", "invalid IPv6 address"},
  };
  for (const Case& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->href;
    EXPECT_EQ(url.error(), c.feil) << c.input;
  }
}

}  // namespace
}  // namespace tarvo
