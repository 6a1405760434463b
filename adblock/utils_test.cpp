#include "adblock/utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adblock {
namespace {

std::vector<std::uint64_t> tokens_of(std::string_view text, bool skip_first = false, bool skip_last = false) {
  TokenBuffer buffer;
  tokenize(text, skip_first, skip_last, buffer);
  return {buffer.view().begin(), buffer.view().end()};
}

std::vector<std::uint64_t> hashes(std::initializer_list<std::string_view> words) {
  std::vector<std::uint64_t> out;
  for (auto w : words) out.push_back(token_hash(w));
  return out;
}

TEST(SeaHash, PublishedVectors) {
  EXPECT_EQ(seahash("to be or not to be"), 1988685042348123509ULL);
  // The empty text is hashed in several places (an empty host, an empty domain entry); it must not be 0,
  // which is the token index's catch-all key.
  EXPECT_EQ(seahash(""), 0xc920ca43256fdcb9ULL);
}

TEST(SeaHash, EveryByteAndTheLengthCount) {
  // Chunks are zero-padded, so only the length tells these apart.
  EXPECT_NE(seahash("a"), seahash(std::string("a\0", 2)));
  EXPECT_NE(seahash("12345678"), seahash("123456789"));
  EXPECT_NE(seahash("abcdefgh12345678"), seahash("12345678abcdefgh"));
}

TEST(Tokenize, Cases) {
  struct Case {
    const char* name;
    std::string_view text;
    bool skip_first;
    bool skip_last;
    std::vector<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"url words", "https://ads.example.com/banner.js", false, false,
       hashes({"https", "ads", "example", "com", "banner", "js"})},
      {"single letters give nothing", "/a/b/cd", false, false, hashes({"cd"})},
      {"a run touching '*' on either side gives nothing", "http://x/a*bc*d", false, false, hashes({"http"})},
      {"star before the token only", "*ab/cd", false, false, hashes({"cd"})},
      {"star after the last token", "ab/cd*", false, false, hashes({"ab"})},
      {"percent is a token character", "/x%2fevent.gif", false, false, hashes({"x%2fevent", "gif"})},
      {"skip first drops only a token at byte 0", "ab/cd/ef", true, false, hashes({"cd", "ef"})},
      {"skip first keeps a later first token", "/ab/cd", true, false, hashes({"ab", "cd"})},
      {"skip last drops the token reaching the end", "ab/cd/ef", false, true, hashes({"ab", "cd"})},
      {"skip last keeps a token before a separator", "ab/cd/", false, true, hashes({"ab", "cd"})},
      {"non-ASCII letters and digits are token characters", "/blåbær/٣٤", false, false,
       hashes({"blåbær", "٣٤"})},
      {"non-ASCII punctuation separates", "ab\u2014cd", false, false, hashes({"ab", "cd"})},
      {"empty text", "", false, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokens_of(c.text, c.skip_first, c.skip_last), c.expected) << c.name;
  }
}

TEST(Tokenize, StopsAt255AndKeepsWhatIsAlreadyThere) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "t" + std::to_string(i) + "/";
  TokenBuffer buffer;
  buffer.push(42);  // e.g. a rule's domain token put first
  tokenize(text, false, false, buffer);
  ASSERT_EQ(buffer.count, TokenBuffer::MAX_TOKENS);
  EXPECT_EQ(buffer.hashes[0], 42u);
  EXPECT_EQ(buffer.hashes[1], token_hash("t0"));
  EXPECT_EQ(buffer.hashes[254], token_hash("t253"));
}

// The 64-bytes-at-a-time tokenizer of ASCII texts gives the character walk's tokens: texts of every length
// around the window size, with '*' next to tokens, tokens across window ends, a full buffer, all four flag
// combinations.
TEST(Tokenize, WindowedWalkAgreesWithTheCharacterWalk) {
  const std::string_view alphabet = "ab9Z%*/.-?=_*";
  std::uint64_t state = 12345;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<std::string> texts = {"",
                                    "a",
                                    "ab",
                                    "*ab",
                                    "ab*",
                                    "a*b",
                                    "abc/def",
                                    std::string(64, 'a'),
                                    std::string(63, 'a') + "/b",
                                    std::string(130, 'x') + "*yz"};
  for (int i = 0; i < 400; ++i) {
    std::string text(next() % 200, ' ');
    for (char& c : text) c = alphabet[next() % alphabet.size()];
    texts.push_back(std::move(text));
  }
  std::string many;
  for (int i = 0; i < 300; ++i) many += "t" + std::to_string(i) + "/";
  texts.push_back(many);
  for (const std::string& text : texts) {
    for (const bool skip_first : {false, true}) {
      for (const bool skip_last : {false, true}) {
        TokenBuffer windowed;
        TokenBuffer walked;
        tokenize(text, skip_first, skip_last, windowed);
        tokenize_by_character(text, skip_first, skip_last, walked);
        ASSERT_EQ(std::vector<std::uint64_t>(windowed.view().begin(), windowed.view().end()),
                  std::vector<std::uint64_t>(walked.view().begin(), walked.view().end()))
            << "'" << text << "' " << skip_first << skip_last;
      }
    }
  }
}

// Every length up to 40 (the word, half-word and byte steps all taken), with one byte above 0x7f at each
// place in turn, and 0x7f (still ASCII) everywhere.
TEST(IsAscii, EveryLengthAndPlace) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text(length, '\x7f');
    EXPECT_TRUE(is_ascii(text)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char high : {'\x80', '\xc3', '\xff'}) {
        std::string with = text;
        with[at] = high;
        EXPECT_FALSE(is_ascii(with)) << "byte " << at << " of " << length;
        // A text that ends before the high byte is ASCII.
        EXPECT_TRUE(is_ascii(std::string_view(with).substr(0, at))) << "first " << at << " of " << length;
      }
    }
  }
}

TEST(TrimUnicodeWhitespace, Cases) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"  a b \t", "a b"},
      {"\u00A0\u3000rule\u2028\u0085", "rule"},
      {"\u200Brule", "\u200Brule"},  // ZERO WIDTH SPACE is not White_Space
      {"\r\n", ""},
      {"\xff rule \xff", "\xff rule \xff"},  // invalid bytes are not white space
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.expected) << c.text;
}

TEST(DecodeUtf8, InvalidInputStepsOneByte) {
  EXPECT_EQ(decode_utf8_at("\xc3\xa5", 0).code_point, U'å');
  EXPECT_EQ(decode_utf8_at("\xc3\xa5", 0).length, 2u);
  for (std::string_view bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}) {
    const Utf8Char ch = decode_utf8_at(bad, 0);
    EXPECT_EQ(ch.code_point, 0xFFFDu);
    EXPECT_EQ(ch.length, 1u);
  }
}

TEST(RegistrableDomain, Cases) {
  struct Case {
    const char* host;
    std::optional<std::size_t> offset;
  };
  const Case cases[] = {
      {"a.b.example.com", 4},
      {"example.com", 0},
      {"a.example.co.uk", 2},
      {"www.nrk.no", 4},
      {"x.foo.blogspot.com", 2},  // the private section counts
      {"com", std::nullopt},      // a public suffix has no registrable domain
      {"localhost", std::nullopt},
      {"", std::nullopt},
      {".example.com", std::nullopt},
      // Address literals are one whole domain: libpsl alone would answer "3.4" for both of these.
      {"10.0.3.4", 0},
      {"192.168.3.4", 0},
      {"[::1]", 0},
      {"[2001:db8::1]", 0},
      // Case-sensitive lookup, pinned: the page and request sides see the same text, so they agree.
      {"A.Example.co.UK", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(registrable_domain(c.host), c.offset) << c.host;
  EXPECT_EQ(registrable_domain_offset("com"), 0u);
  EXPECT_EQ(registrable_domain(std::string_view("a\0b.example.com", 15)), std::nullopt);
}

TEST(IdnaToAscii, Cases) {
  struct Case {
    const char* host;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Example.COM", "example.com"},
      // ASCII hosts skip libidn2, which would refuse these rule hosts.
      {"mkto-*.com", "mkto-*.com"},
      {"ab--cd.com", "ab--cd.com"},
      {"filemoon-", "filemoon-"},
      {"bücher.de", "xn--bcher-kva.de"},
      {"BÜCHER.de", "xn--bcher-kva.de"},
      {"faß.de", "xn--fa-hia.de"},   // non-transitional
      {"ab--cü.com", std::nullopt},  // a non-ASCII label with "--" at 3-4 is refused
      {"\xff.com", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idna_to_ascii(c.host), c.expected) << c.host;
  }
}

TEST(TokenChar, AsciiAndBeyond) {
  for (char32_t c : {U'a', U'Z', U'0', U'%', U'ø', U'Å', U'ß', U'я', U'日', U'٣', U'Ⅻ', U'½'}) {
    EXPECT_TRUE(is_token_char(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {U'-', U'_', U'.', U'/', U'*', U'^', U' ', U'\u00A0', U'—', U'€', U'\uFFFD'}) {
    EXPECT_FALSE(is_token_char(c)) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace adblock
