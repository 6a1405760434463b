/*
 * Checks the UTF-8 and white-space helpers of shell/text.hpp against byte sequences written out by
 * hand. The decoder comes first because others lean on it: the round trip reads append_utf8's
 * output back through it, and trimming recognises white space with it. Most tests walk a local
 * table and stream the input or a case name into the assertion, so that a failure names its row.
 * The tests share no state and can run in any order.
 */
#include "shell/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {
namespace {

using namespace std::string_view_literals;

TEST(Utf8Decode, WellFormedCharactersOnly) {
  struct Case {
    const char* navn;
    std::string_view inn;
    std::size_t lengde;  // 0: not a character
    char32_t kode;
  };
  // The sv suffix keeps the length of "\0x" at 2; built from a plain pointer, the view would end
  // at the NUL and be empty. The overlong rows sit just below each length's minimum: E0 9F BF
  // carries 0x7FF, under 0x800.
  const Case tilfeller[] = {
      {"ASCII", "a!"sv, 1, U'a'},
      {"NUL is a character", "\0x"sv, 1, 0},
      {"two bytes", "\xC3\xB8x"sv, 2, U'ø'},
      {"three bytes", "\xE2\x82\xAC"sv, 3, U'€'},
      {"four bytes", "\xF0\x9F\x94\xB7"sv, 4, U'\U0001F537'},
      {"highest code point", "\xF4\x8F\xBF\xBF"sv, 4, 0x10FFFF},
      {"empty", ""sv, 0, 0},
      {"stray continuation byte", "\x80"sv, 0, 0},
      {"overlong two bytes", "\xC0\xAF"sv, 0, 0},
      {"overlong C1 lead", "\xC1\xBF"sv, 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF"sv, 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF"sv, 0, 0},
      {"surrogate", "\xED\xA0\x80"sv, 0, 0},
      {"last before the surrogates", "\xED\x9F\xBF"sv, 3, 0xD7FF},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"sv, 0, 0},
      {"lead byte F5", "\xF5\x80\x80\x80"sv, 0, 0},
      {"lead byte FF", "\xFF"sv, 0, 0},
      {"truncated", "\xE2\x82"sv, 0, 0},
      {"continuation missing", "\xE2\x82x"sv, 0, 0},
  };
  for (const Case& c : tilfeller) {
    // Starts beyond any code point, so a decoder that reports a length without setting the value
    // fails, even in the NUL row.
    char32_t kode = 0xFFFFFFFF;
    EXPECT_EQ(utf8_decode(c.inn, kode), c.lengde) << c.navn;
    // After a failure the code point is unspecified, so only the length is compared.
    if (c.lengde != 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(kode), static_cast<std::uint32_t>(c.kode)) << c.navn;
    }
  }
}

TEST(Utf8ClaimedLength, ByTheFirstByteAlone) {
  EXPECT_EQ(utf8_claimed_length('a'), 1u);
  EXPECT_EQ(utf8_claimed_length(0x80), 1u);  // a stray continuation byte stands alone
  EXPECT_EQ(utf8_claimed_length(0xC0), 2u);  // overlong, still claims two
  EXPECT_EQ(utf8_claimed_length(0xE2), 3u);
  EXPECT_EQ(utf8_claimed_length(0xF0), 4u);
  // utf8_decode rejects 0xFF, but here only lower bounds count.
  EXPECT_EQ(utf8_claimed_length(0xFF), 4u);
}

TEST(AppendUtf8, EachLengthRoundTrips) {
  // Holds both sides of each length change: 7F/80, 7FF/800 and FFFF/10000.
  for (const char32_t kode : {U'\0', U'a', U'\x7F', U'\x80', U'ø', U'\x7FF', U'\x800', U'€', U'\xFFFD',
                              U'\xFFFF', U'\U00010000', U'\U0001F537', U'\U0010FFFF'}) {
    // The leading "x" shows that the function appends instead of overwriting.
    std::string ut = "x";
    append_utf8(ut, kode);
    char32_t tilbake = 0;
    EXPECT_EQ(utf8_decode(std::string_view(ut).substr(1), tilbake), ut.size() - 1)
        << static_cast<std::uint32_t>(kode);
    EXPECT_EQ(static_cast<std::uint32_t>(tilbake), static_cast<std::uint32_t>(kode));
  }
  // Fixed bytes catch an error that encoder and decoder share and the round trip would hide.
  std::string ut;
  append_utf8(ut, U'€');
  EXPECT_EQ(ut, "\xE2\x82\xAC");
}

TEST(CutAtCharBoundary, NeverSplitsACharacter) {
  struct Case {
    std::string_view inn;
    std::size_t maks;
    std::string_view ut;
  };
  // With "a€" and 3, the cut steps back over AC and 82 to the lead byte at index 1, leaving "a".
  const Case tilfeller[] = {
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\xE2\x82\xAC", 3, "a"},              // inside the euro sign
      {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},  // just fits
      {"\xF0\x9F\x94\xB7x", 2, ""},
      {"ab\x80\x80", 3, "a"},  // stray continuation bytes count as part of the character before them
  };
  for (const Case& c : tilfeller)
    EXPECT_EQ(cut_at_char_boundary(c.inn, c.maks), c.ut) << c.inn << " " << c.maks;
}

TEST(TrimUnicode, EveryWhiteSpaceCharacterAtBothEndsAndNothingElse) {
  struct Case {
    std::string_view inn;
    std::string_view ut;
  };
  const Case tilfeller[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\ra\r", "a"},
      {"\xC2\xA0z\xC2\x85", "z"},                      // no-break space, next line
      {"\xE3\x80\x80z\xE2\x80\xAF\xE2\x81\x9F", "z"},  // ideographic, narrow no-break, math space
      {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Az\xE2\x80\xA8\xE2\x80\xA9", "z"},
      {"\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},  // a zero-width space is no white space
      {"z\xC2", "z\xC2"},                  // half a no-break space stays
      {"\xE0\x80\xA0z", "\xE0\x80\xA0z"},  // an overlong space is no space
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : tilfeller) EXPECT_EQ(trim_unicode(c.inn), c.ut) << c.inn;
  // The result counts bytes, not characters.
  EXPECT_EQ(leading_unicode_space("\xC2\xA0x"), 2u);
  EXPECT_EQ(leading_unicode_space("x "), 0u);
}

}  // namespace
}  // namespace shell
