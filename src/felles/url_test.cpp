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

TEST(UtenBrukerinfo, DropsOnlyTheUserNameAndPassword) {
  struct Case {
    std::string navn;
    std::string inn;
    std::string ut;
  };
  const std::string lang_sporring = "https://example.com/s?q=" + std::string(40 * 1024, 'q');
  const Case cases[] = {
      {"user and password", "http://bank.no:secret@evil.example/page.html", "http://evil.example/page.html"},
      {"user only", "https://user@example.com/", "https://example.com/"},
      {"empty user info", "http://@example.com/", "http://example.com/"},
      {"empty password", "http://user:@example.com/", "http://example.com/"},
      {"the last @ ends the user info", "http://a@b:c@example.com/x", "http://example.com/x"},
      {"port kept", "http://user:secret@127.0.0.1:8080/page.html?a=1#f",
       "http://127.0.0.1:8080/page.html?a=1#f"},
      {"IPv6 literal kept", "http://user:secret@[::1]:8080/", "http://[::1]:8080/"},
      {"punycode host kept", "https://u:p@xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"scheme in capitals", "HTTP://u:p@Example.com/", "HTTP://Example.com/"},
      {"websocket", "wss://u:p@example.com/s", "wss://example.com/s"},
      {"non-special scheme with an authority", "foo://u:p@host/x", "foo://host/x"},
      {"long address keeps all but the user info", "https://u:p@" + lang_sporring.substr(8), lang_sporring},
      // An "@" after the authority is no user info.
      {"@ in the path", "https://example.com/@user", "https://example.com/@user"},
      {"@ in the query", "https://example.com?to=a@b.no", "https://example.com?to=a@b.no"},
      {"@ in the fragment", "https://example.com#u:p@x", "https://example.com#u:p@x"},
      {"special scheme: a backslash ends the authority", "http://example.com\\u@x",
       "http://example.com\\u@x"},
      {"non-special scheme: a backslash does not", "foo://a\\b@host/", "foo://host/"},
      // What has no authority stays as it is.
      {"no user info", "https://example.com:8443/a?b#c", "https://example.com:8443/a?b#c"},
      {"internal page", "tarvo://tarvo.localhost/nyfane.html?x=u@y",
       "tarvo://tarvo.localhost/nyfane.html?x=u@y"},
      {"new-tab address", "tarvo:nyfane", "tarvo:nyfane"},
      {"opaque data", "data:text/plain,u:p@x", "data:text/plain,u:p@x"},
      {"mailto", "mailto:user@example.com", "mailto:user@example.com"},
      {"about:blank", "about:blank", "about:blank"},
      {"empty", "", ""},
      {"no scheme", "//u:p@host/", "//u:p@host/"},
      {"bad scheme character", "ht_tp://u:p@host/", "ht_tp://u:p@host/"},
  };
  for (const Case& c : cases) EXPECT_EQ(uten_brukerinfo(c.inn), c.ut) << c.navn;
}

// What the user types is parsed first; its serialisation then loses the user info and nothing else.
TEST(UtenBrukerinfo, TypedAddressesKeepTheirParsedFormOtherwise) {
  struct Case {
    std::string inn;
    std::string href;
    std::string vist;
  };
  const Case cases[] = {
      {"http://bank.no:secret@evil.example/page.html", "http://bank.no:secret@evil.example/page.html",
       "http://evil.example/page.html"},
      {"https://us er:p@ss@Example.COM:443/a", "https://us%20er:p%40ss@example.com/a",
       "https://example.com/a"},
      {"http://user:secret@[::1]:80/?q=1#f", "http://user:secret@[::1]/?q=1#f", "http://[::1]/?q=1#f"},
      {"https://u:p@bücher.example/", "https://u:p@xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"http:\\\\u:p@example.com\\a", "http://u:p@example.com/a", "http://example.com/a"},
  };
  for (const Case& c : cases) {
    const auto url = parse_url(c.inn);
    ASSERT_TRUE(url.has_value()) << c.inn << ": " << url.error();
    EXPECT_EQ(url->href, c.href) << c.inn;
    EXPECT_EQ(uten_brukerinfo(url->href), c.vist) << c.inn;
  }
}

}  // namespace
}  // namespace tarvo
