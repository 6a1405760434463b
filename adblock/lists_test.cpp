/*
 * Checks how list text becomes rules, from a single line up to whole lists parsed on several
 * threads. The single-line tests reduce each parse to one Result value and compare it with a table
 * of inputs; the header tests feed values and lines straight to parse_expiry and read_header_line.
 * The collection tests then check rule order, kept texts and metadata after add_list and append.
 * The last test treats one-after-another add_list calls as the reference that parse_lists and the
 * joined pieces have to reproduce.
 */
#include "adblock/lists.hpp"

#include <gtest/gtest.h>

#include <string>

#include "embedded_data.hpp"

namespace adblock {
namespace {

// Flattens the ParsedLine variant and LineError::Kind into one value, so that a table row can
// state its outcome in a single word.
enum class Result { network, cosmetic, empty, unsupported, network_error, cosmetic_error };

// Passes true for keep_rule_text and drops the parsed rule, so tests that look at rule contents
// call parse_list_line themselves.
Result classify(std::string_view line, ListParseOptions options = {}) {
  const ParsedLine parsed = parse_list_line(line, true, options);
  if (std::holds_alternative<NetworkFilter>(parsed)) return Result::network;
  if (std::holds_alternative<CosmeticFilter>(parsed)) return Result::cosmetic;
  // Both rule types have returned by now, so LineError is the one alternative left and std::get
  // cannot throw here.
  switch (std::get<LineError>(parsed).kind) {
    case LineError::Kind::empty:
      return Result::empty;
    case LineError::Kind::unsupported:
      return Result::unsupported;
    case LineError::Kind::network:
      return Result::network_error;
    case LineError::Kind::cosmetic:
      return Result::cosmetic_error;
  }
  // Reached only if kind holds a value outside the four enumerators; the switch has no default.
  return Result::unsupported;
}

TEST(ParseListLine, StandardFormat) {
  struct Case {
    std::string_view line;
    Result result;
  };
  // The rows fix the order of decisions: white space, including U+00A0, is trimmed first, then
  // comments and the header are sorted out, and only then is a line taken as cosmetic or network.
  // Unsupported means that the line was turned away by its form, while the two error results mean
  // that a rule parser was tried and refused it, as with "/ads/$popup" and "##".
  const Case cases[] = {
      {"", Result::empty},
      {" \t \u00A0", Result::empty},
      {"#", Result::unsupported},  // one byte
      {"a", Result::unsupported},
      {"! comment", Result::unsupported},
      {"!", Result::unsupported},
      {"# comment", Result::unsupported},
      {"#\tcomment", Result::unsupported},
      {"#\u3000comment", Result::unsupported},
      {"[Adblock Plus 2.0]", Result::unsupported},
      {"[adblock plus 2.0]", Result::network},  // not the header: a (useless) network rule
      {"##.ad", Result::cosmetic},
      {"example.com##.ad", Result::cosmetic},
      {"example.com#@#.ad", Result::cosmetic},
      {"example.com#?#div", Result::cosmetic},
      {"a#bcd#x", Result::cosmetic_error},  // second '#' 4 bytes after: the cosmetic parser decides
      {"a#bcde#x", Result::network},        // 5 bytes after: network, even with a later "##"
      {"/ads/#abcd##y", Result::network},
      {"/page#anchor", Result::network},
      {"|http://x.com/##", Result::network},  // "|…" never reaches the cosmetic test
      {"@@|http://x.com/##", Result::network},
      {"/ads/$$script", Result::unsupported},
      {"example.com$$script[tag-content=\"ad\"]", Result::unsupported},
      {"  ||ads.example.com^  ", Result::network},
      {"/ads/$popup", Result::network_error},
      {"##", Result::cosmetic_error},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(c.line), c.result) << c.line;
}

TEST(ParseListLine, RuleKinds) {
  // The values are positional: line_format, rule_kinds, permission_bits. Here the middle one
  // varies and the format stays at filter syntax.
  const ListParseOptions network_only{0, 1, 0};
  const ListParseOptions cosmetic_only{0, 2, 0};
  const ListParseOptions other{0, 7, 0};  // any other value reads as 0
  struct Case {
    std::string_view line;
    ListParseOptions options;
    Result result;
  };
  const Case cases[] = {
      {"##.ad", network_only, Result::unsupported},
      {"/ads/", network_only, Result::network},
      {"/ads/", cosmetic_only, Result::unsupported},
      {"|http://x.com/##", cosmetic_only, Result::unsupported},
      {"@@|http://x.com/", cosmetic_only, Result::unsupported},
      {"##.ad", cosmetic_only, Result::cosmetic},
      {"##.ad", other, Result::cosmetic},
      {"/ads/", other, Result::network},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(c.line, c.options), c.result) << c.line;
}

TEST(ParseListLine, TrimsAndKeepsTheTrimmedText) {
  const ParsedLine parsed = parse_list_line("\t||ads.example.com^$third-party \r", true, {});
  // get_if gives null when the variant holds something else; the assertion below ends the test
  // before the pointer is dereferenced.
  const auto* rule = std::get_if<NetworkFilter>(&parsed);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->rule_text, "||ads.example.com^$third-party");
  const ParsedLine error = parse_list_line("/ads/$~important", true, {});
  // Checks that the optional is filled before the next line reads through it.
  ASSERT_TRUE(std::get<LineError>(error).network_error);
  EXPECT_EQ(std::get<LineError>(error).network_error->option_error, OptionError::NegatedImportant);
}

TEST(ParseListLine, HostsFormat) {
  const ListParseOptions hosts{1, 0, 0};
  struct Case {
    std::string_view line;
    Result result;
    // Must be set in each row that expects a network rule, because the loop dereferences it; rows
    // without a rule leave it empty.
    std::optional<std::string> hostname;
  };
  // An address before the name is optional, and '#' ends the useful part even without a blank, so
  // "ads.example.com#note" gives "ads.example.com". Two names on one line are unsupported.
  // "localhost" is turned away before any rule is tried, whereas "nodot" gets as far as the
  // network parser and is refused there.
  const Case cases[] = {
      {"0.0.0.0 ads.example.com", Result::network, "ads.example.com"},
      {"127.0.0.1\tads.example.com", Result::network, "ads.example.com"},
      {"ads.example.com", Result::network, "ads.example.com"},
      {"ads.example.com # tracker", Result::network, "ads.example.com"},
      {"0.0.0.0 ads.example.com#note", Result::network, "ads.example.com"},
      {"127.0.0.1 localhost", Result::unsupported, std::nullopt},
      {"! comment", Result::unsupported, std::nullopt},
      {"# comment", Result::unsupported, std::nullopt},
      {"#0.0.0.0 ads.example.com", Result::unsupported, std::nullopt},
      {"0.0.0.0 a.com b.com", Result::unsupported, std::nullopt},
      {"", Result::empty, std::nullopt},
      {"0.0.0.0 localhost.localdomain", Result::network, "localhost.localdomain"},
      {"0.0.0.0 nodot", Result::network_error, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedLine parsed = parse_list_line(c.line, true, hosts);
    EXPECT_EQ(classify(c.line, hosts), c.result) << c.line;
    if (const auto* rule = std::get_if<NetworkFilter>(&parsed)) {
      EXPECT_EQ(rule->hostname, c.hostname) << c.line;
      EXPECT_EQ(rule->rule_text, "||" + *c.hostname + "^") << c.line;
    }
  }
  // The same line gives a network rule under the default kinds, so the exclusion by rule_kinds
  // applies to the hosts format too.
  EXPECT_EQ(classify("ads.example.com", {1, 2, 0}), Result::unsupported);  // cosmetic only
}

TEST(ParseExpiry, Cases) {
  struct Case {
    std::string_view text;
    std::optional<ListExpiry> expiry;
  };
  // The two upper limits are the same span, since 14 days are 336 hours. The number and unit are
  // the first two pieces between single spaces and later pieces are ignored, which is why "4 days
  // (update frequency)" passes while a leading blank, giving an empty first piece, fails.
  const Case cases[] = {
      {"4 days (update frequency)", ListExpiry::days(4)},
      {"1 day", ListExpiry::days(1)},
      {"14 days", ListExpiry::days(14)},
      {"15 days", std::nullopt},
      {"0 days", std::nullopt},
      {"300 days", std::nullopt},  // beyond 8 bits
      {"12 hours", ListExpiry::hours(12)},
      {"1 hour", ListExpiry::hours(1)},
      {"336 hours", ListExpiry::hours(336)},
      {"337 hours", std::nullopt},
      {"0 hours", std::nullopt},
      {"70000 hours", std::nullopt},  // beyond 16 bits
      {"+4 days", std::nullopt},
      {"-4 days", std::nullopt},
      {"4 Days", std::nullopt},
      {"4 weeks", std::nullopt},
      {"4  days", std::nullopt},  // split at single spaces: the unit is the empty piece
      {"4\tdays", std::nullopt},
      {"4", std::nullopt},
      {"", std::nullopt},
      {" 4 days", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_expiry(c.text), c.expiry) << c.text;
}

TEST(ReadHeaderLine, FirstValidHeaderWins) {
  ListMetadata m;
  // The lines share one ListMetadata and their order matters: "15 days" is out of range and leaves
  // expires empty, "2 days" fills it, and "3 days" then finds it taken.
  for (std::string_view line :
       {"[Adblock Plus 2.0]", "! Title: First", "! Title: Second", "!Homepage: no blank",
        "! Homepage:no blank", "! Homepage: https://example.org/ ", "! Expires: 15 days", "! Expires: 2 days",
        "! Expires: 3 days", "! Redirect: https://example.org/list.txt", "! Version: 202510",
        "!  Title: indented"}) {
    read_header_line(m, line);
  }
  // Neither the second title nor the one indented by two blanks replaces the first.
  EXPECT_EQ(m.title, "First");
  EXPECT_EQ(m.homepage, "https://example.org/ ");  // untrimmed
  EXPECT_EQ(m.expires, ListExpiry::days(2));       // the invalid one let a later one try
  EXPECT_EQ(m.redirect_url, "https://example.org/list.txt");

  ListMetadata other;
  read_header_line(other, "! title: lower-case key");
  // Header keys are matched with their case, so "title" is not taken for "Title".
  EXPECT_FALSE(other.title);
  read_header_line(other, "! Title: a: b");
  EXPECT_EQ(other.title, "a: b");  // the first ": " splits
}

TEST(FilterCollectionAddList, LinesAndOrder) {
  FilterCollection collection(true);
  // Eight lines with mixed line ends: two headers, one empty line and five rules. The Expires
  // header stands after the first rules and still counts.
  const ListMetadata metadata = collection.add_list(
      "! Title: Test\r\n/ads/\r\n##.banner\n||tracker.example^\n\n! Expires: 5 days\n"
      "example.com##.promo\n/last/\r",
      {});
  EXPECT_EQ(metadata.title, "Test");
  EXPECT_EQ(metadata.expires, ListExpiry::days(5));
  // Asserted rather than expected, because the lines below index into the vector.
  ASSERT_EQ(collection.network.size(), 3u);
  EXPECT_EQ(collection.network[0].rule_text, "/ads/");
  EXPECT_EQ(collection.network[1].rule_text, "||tracker.example^");
  EXPECT_EQ(collection.network[2].rule_text, "/last/");  // final "\r" left for the trim
  ASSERT_EQ(collection.cosmetic.size(), 2u);
  EXPECT_EQ(collection.cosmetic[0].rule_text, "##.banner");
  EXPECT_EQ(collection.cosmetic[1].rule_text, "example.com##.promo");

  // A second list goes after the first.
  collection.add_list("/second/", {});
  // The three rules of the first list stay in place and the new one is appended as the fourth.
  ASSERT_EQ(collection.network.size(), 4u);
  EXPECT_EQ(collection.network[3].rule_text, "/second/");
}

TEST(FilterCollectionAddList, EmptyAndNewlineForms) {
  FilterCollection empty;
  EXPECT_EQ(empty.add_list("", {}), ListMetadata{});
  EXPECT_TRUE(empty.network.empty());

  FilterCollection a;
  FilterCollection b;
  a.add_list("/ads/\n", {});
  b.add_list("/ads/", {});
  ASSERT_EQ(a.network.size(), 1u);
  // A final line end adds no extra rule, so both spellings of the list give equal collections.
  EXPECT_EQ(a.network, b.network);
  EXPECT_FALSE(a.network[0].rule_text);  // keep_rule_text off
}

TEST(FilterCollectionAddList, BundledLists) {
  // Every bundled list parses without a fault and yields rules; the own list is network rules only.
  FilterCollection collection(true);
  const ListMetadata norsk = collection.add_list(tarvo::data::norsk_liste, {});
  EXPECT_GT(collection.network.size(), 10u);
  EXPECT_TRUE(collection.cosmetic.empty());
  EXPECT_EQ(norsk.title, "Tarvonett norsk liste");
  // Remembered before the other lists are added, so that the subtraction below leaves their
  // network rules alone.
  const std::size_t own = collection.network.size();

  const ListMetadata easylist = collection.add_list(tarvo::data::easylist, {});
  collection.add_list(tarvo::data::easyprivacy, {});
  EXPECT_EQ(easylist.title, "EasyList");
  EXPECT_EQ(easylist.expires, ListExpiry::days(6));
  // An exact count tied to the bundled texts: replacing them, or changing which lines the network
  // parser accepts, moves this number.
  EXPECT_EQ(collection.network.size() - own, 102846u);
}

TEST(FilterCollectionAppend, KeepsListOrder) {
  FilterCollection first(true);
  first.add_list("/a/\n##.one\n/b/", {});
  FilterCollection second(true);
  second.add_list("/c/\n##.two", {});
  first.append(std::move(second));
  // Reading second after the move is deliberate: append promises to leave its argument empty,
  // which a plain std::move would not.
  EXPECT_TRUE(second.network.empty());
  EXPECT_TRUE(second.cosmetic.empty());

  // The reference result, built by adding the same two texts to one collection in the same order.
  FilterCollection expected(true);
  expected.add_list("/a/\n##.one\n/b/", {});
  expected.add_list("/c/\n##.two", {});
  EXPECT_EQ(first.network, expected.network);
  EXPECT_EQ(first.cosmetic, expected.cosmetic);

  // Into an empty collection, and of an empty one.
  FilterCollection empty(true);
  FilterCollection third(true);
  third.add_list("/d/", {});
  empty.append(std::move(third));
  // Appending a collection without rules must leave the one rule already there untouched.
  empty.append(FilterCollection(true));
  ASSERT_EQ(empty.network.size(), 1u);
  EXPECT_EQ(empty.network[0].rule_text, "/d/");
}

// Parsing side by side must give exactly the rules of parsing one text after the other, wherever the
// largest text stands.
TEST(ParseLists, SameAsOneAfterAnother) {
  // Texts large enough to be cut into pieces at line ends: "\r\n" endings, a last line without a line end
  // that keeps its "\r", and one text without a single line end.
  std::string crlf;
  // Grows by bytes, not by line count. Round 0 writes a network rule, a cosmetic rule, a comment
  // and an empty line, while round 1 writes only "/ad1/", so rule kinds and skipped lines are
  // mixed wherever a cut falls.
  for (int i = 0; crlf.size() < 400'000; ++i) {
    crlf += "/ad" + std::to_string(i) + "/\r\n";
    if (i % 3 == 0) crlf += "##.c" + std::to_string(i) + "\r\n";
    if (i % 7 == 0) crlf += "! comment\r\n\r\n";
  }
  crlf += "/last/\r";
  // 200,002 bytes without a line end, so there is no place to cut it and it has to come out as a
  // single rule.
  const std::string one_line = "/" + std::string(200'000, 'x') + "/";
  struct Case {
    std::vector<std::string_view> texts;
    ListParseOptions options;
  };
  // The views point into crlf and one_line, so neither string may change from here on. The rows
  // cover no texts at all, the largest text in different positions, both kind filters, and large
  // texts on both sides of a tiny one.
  const Case cases[] = {
      {{}, {}},
      {{"/only/\n##.x"}, {}},
      {{"/a/", "/b/\n/c/\n##.big\nexample.com##.bigger", "/d/\n##.e", "/f/"}, {}},
      {{"/long/\n/longer/\n##.longest", "/b/", "##.c"}, {}},
      {{"/a/", "/b/\n##.c\n##.d"}, {.rule_kinds = ListParseOptions::KINDS_NETWORK_ONLY}},
      {{"/a/\n##.z", "/b/\n##.c\n##.d", "##.e"}, {.rule_kinds = ListParseOptions::KINDS_COSMETIC_ONLY}},
      {{tarvo::data::norsk_liste, tarvo::data::easylist, tarvo::data::easyprivacy}, {}},
      {{crlf, "/b/", one_line, crlf}, {}},
  };
  for (const Case& c : cases) {
    for (bool keep_text : {false, true}) {
      FilterCollection expected(keep_text);
      for (std::string_view text : c.texts) expected.add_list(text, c.options);
      const FilterCollection parsed = parse_lists(c.texts, keep_text, c.options);
      EXPECT_EQ(parsed.keep_rule_text, keep_text);
      // Sizes are compared first, so a lost or doubled rule shows up as two numbers. The
      // comparisons after it use EXPECT_TRUE, which reports a plain false instead of printing long
      // vectors of rules.
      ASSERT_EQ(parsed.network.size(), expected.network.size()) << c.texts.size() << " texts";
      ASSERT_EQ(parsed.cosmetic.size(), expected.cosmetic.size()) << c.texts.size() << " texts";
      EXPECT_TRUE(parsed.network == expected.network) << c.texts.size() << " texts";
      EXPECT_TRUE(parsed.cosmetic == expected.cosmetic) << c.texts.size() << " texts";
      // Left in pieces and joined afterwards: the same rules in the same order.
      const FilterCollection joined = parse_lists_in_pieces(c.texts, keep_text, c.options).join();
      // The flag has to come through the join even in the row without texts, where there is no
      // rule to show it.
      EXPECT_EQ(joined.keep_rule_text, keep_text);
      EXPECT_TRUE(joined.network == expected.network) << c.texts.size() << " texts, in pieces";
      EXPECT_TRUE(joined.cosmetic == expected.cosmetic) << c.texts.size() << " texts, in pieces";
    }
  }
}

}  // namespace
}  // namespace adblock
