#include "adblock/url_pairs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace adblock {
namespace {

// The screen must never turn away a text that occurs: every piece of a URL passes its pair test, letters of
// either case alike; pieces that are not in the URL mostly fail it.
TEST(UrlPairSet, PiecesOfTheUrlAlwaysPass) {
  const std::string_view urls[] = {
      "https://www.example.com/assets/js/app.min.js?v=3",
      "http://ads.tracker.test/pixel.gif?id=ABC123&ref=https%3A%2F%2Fnews.test%2F",
      "wss://x.y/",
  };
  for (std::string_view url : urls) {
    const UrlPairSet pairs(url);
    for (std::size_t from = 0; from < url.size(); ++from) {
      for (std::size_t length = 0; from + length <= url.size(); ++length) {
        const std::string_view piece = url.substr(from, length);
        ASSERT_TRUE(pairs.has_all(UrlPairSet::sample_of({piece}))) << piece << " in " << url;
        std::string upper(piece);
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        ASSERT_TRUE(pairs.has_all(UrlPairSet::sample_of({upper}))) << upper << " in " << url;
      }
    }
  }
}

// The sixteen-at-a-time form for lowered texts marks exactly the pairs of the one-by-one form.
TEST(UrlPairSet, LoweredTextsGiveTheSamePairs) {
  std::string text;
  for (int length = 0; length < 80; ++length) {
    UrlPairSet one_by_one(text);
    UrlPairSet sixteen;
    sixteen.add_lowered(text);
    for (int slot = 0; slot < 256; ++slot) {
      ASSERT_EQ(sixteen.has(static_cast<std::uint8_t>(slot)), one_by_one.has(static_cast<std::uint8_t>(slot)))
          << "slot " << slot << " of '" << text << "'";
    }
    text += "htps:/w.example-cdn.net/a_b?c=d&e%2f~!0123456789\x7f"[length % 50];
  }
}

// A sample is four of the distinct non-zero slots of its texts' pairs, in the order they first occur: the
// first, the last and two spread between. The sampler takes long texts sixteen pairs at a time, capitals
// lowered; here its samples are compared with ones made from slot_of pair by pair, over texts of every
// length up to 80 with capitals, bytes above 0x7f and repeated pairs, alone and after another text.
TEST(UrlPairSet, SamplesTakeTheDistinctSlotsInOrder) {
  const auto expected = [](std::initializer_list<std::string_view> texts) {
    std::vector<std::uint8_t> distinct;
    for (std::string_view text : texts) {
      for (std::size_t i = 1; i < text.size(); ++i) {
        const std::uint8_t slot = UrlPairSet::slot_of(text[i - 1], text[i]);
        if (slot != 0 && std::find(distinct.begin(), distinct.end(), slot) == distinct.end())
          distinct.push_back(slot);
      }
    }
    std::uint32_t sample = 0;
    for (std::size_t s = 0; !distinct.empty() && s < 4; ++s)
      sample |= std::uint32_t{distinct[(distinct.size() - 1) * s / 3]} << (8 * s);
    return sample;
  };
  const std::string_view source = "||Ads.Example-CDN.net/a_b?c=D&e%2F~!0123\xc3\xa6\xff@ZZzz^AZaz[`{]";
  std::string text;
  for (std::size_t length = 0; length < 80; ++length) {
    EXPECT_EQ(UrlPairSet::sample_of({text}), expected({text})) << "'" << text << "'";
    EXPECT_EQ(UrlPairSet::sample_of({"/Banner/", text}), expected({"/Banner/", text})) << "'" << text << "'";
    text += source[(length * 7) % source.size()];
  }
}

TEST(UrlPairSet, MostAbsentTextsFail) {
  const UrlPairSet pairs("https://www.example.com/assets/js/app.min.js?v=3");
  const std::string_view absent[] = {"/banner/", "doubleclick", "/pagead/",  "googletag",
                                     "adserver", "/track?",     "pixel.gif", "quantserve",
                                     "/ads/",    "_ad_",        "zedo",      "criteo"};
  int failed = 0;
  for (std::string_view text : absent) failed += pairs.has_all(UrlPairSet::sample_of({text})) ? 0 : 1;
  EXPECT_GE(failed, 9);
  // A sample with nothing to find, and a text too short to have a pair, ask for nothing.
  EXPECT_EQ(UrlPairSet::sample_of({"", "x"}), 0u);
  EXPECT_TRUE(UrlPairSet().has_all(0));
  // Several texts: each one's pairs are needed.
  EXPECT_FALSE(pairs.has_all(UrlPairSet::sample_of({"example", "doubleclick"})) &&
               pairs.has_all(UrlPairSet::sample_of({"doubleclick"})));
}

}  // namespace
}  // namespace adblock
