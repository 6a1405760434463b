/*
 * Checks three small text formats by running tables of inputs against expected results: selector
 * keys, script entries carrying a permission byte, and the JSON of procedural rules. Loops walk
 * the tables and stream the row's input into the failure message, so a failing row can be told
 * from its neighbours. The JSON rows pass through CosmeticFilter::parse first and so depend on how
 * the parser splits a line; the last JSON check fills the selector by hand and needs no parser.
 */
#include "adblock/cosmetic_filter_utils.hpp"

#include <gtest/gtest.h>

namespace adblock {
namespace {

TEST(SelectorKey, PlainRunsEscapesAndRefusals) {
  struct Case {
    std::string_view selector;
    std::optional<std::string> key;
  };
  // Backslashes are doubled for C++. "#\\31 23" is the text #\31 23: hexadecimal 31 is the
  // character 1, the blank ends the escape and is dropped, and 23 follows as plain text, giving
  // "#123".
  const Case cases[] = {
      {".ad", ".ad"},
      {".ad-banner > div", ".ad-banner"},
      {"#top", "#top"},
      {"#top_1[x]", "#top_1"},
      {".ad:not(.x)", ".ad"},
      // Unicode word characters count, not only ASCII.
      {".rеклама .x", ".rеклама"},
      {"#日本語", "#日本語"},
      // Escapes: hexadecimal with one blank, or one character.
      {".\\31 0px", ".10px"},
      {"#a\\:b", "#a:b"},
      {"#\\31 23", "#123"},
      {".a\\.b c", ".a.b"},
      // The second escape has no blank: it is backslash + 'e', and the "9" after it stays text.
      {".\\e9 t\\e9", ".éte9"},
      // Refusals.
      {"# x", std::nullopt},
      {"#>", std::nullopt},
      {"#", std::nullopt},
      {".:not(x)", std::nullopt},
      {"#\\110000 x", std::nullopt},     // above U+10FFFF
      {"#\\d800 x", std::nullopt},       // a surrogate
      {"#\\100000000 x", std::nullopt},  // beyond 32 bits
  };
  // Optional is compared with optional, so a refusal row fails when a key comes back, and a
  // missing key is reported without being dereferenced.
  for (const Case& c : cases) EXPECT_EQ(selector_key(c.selector), c.key) << c.selector;
}

TEST(ScriptEntry, EncodesTwoLowerCaseDigitsAndDecodesThemBack) {
  EXPECT_EQ(encode_script_permission("abc", 7), "abc07");
  EXPECT_EQ(encode_script_permission("abc", 0), "abc00");
  // No separator is written: the text's own 1 runs into the digits 00. Decoding still works
  // because the last two characters are the permission, whatever stands before them.
  EXPECT_EQ(encode_script_permission("demo, ads, 1", 0), "demo, ads, 100");
  EXPECT_EQ(encode_script_permission("", 0xaf), "af");
  struct Case {
    std::string_view entry;
    std::string_view script;
    std::uint8_t permission;
  };
  // "abc" shows that a bare text cannot be told from an encoded one: its last two letters are
  // hexadecimal digits, so it reads as "a" with 0xbc.
  const Case cases[] = {
      {"abc07", "abc", 7}, {"abc1f", "abc", 0x1f}, {"af", "", 0xaf}, {"ff", "", 0xff}, {"abc", "a", 0xbc},
      {"xyz", "", 0},      {"a", "", 0},           {"", "", 0},      {"abcAF", "", 0},  // upper case refused
      {"abc0g", "", 0},
  };
  for (const Case& c : cases) {
    const ScriptEntry e = decode_script_permission(c.entry);
    EXPECT_EQ(e.script, c.script) << c.entry;
    EXPECT_EQ(e.permission, c.permission) << c.entry;
  }
}

TEST(ProceduralRuleJson, CompactFormWithAndWithoutAction) {
  struct Case {
    std::string_view line;
    std::string_view json;
  };
  const Case cases[] = {
      {"example.com##.ad:style(color: red)",
       R"({"selector":[{"type":"css-selector","arg":".ad"}],"action":{"type":"style","arg":"color: red"}})"},
      {"example.com##.ad:remove()",
       R"({"selector":[{"type":"css-selector","arg":".ad"}],"action":{"type":"remove"}})"},
      {"example.com##a:remove-attr(href)",
       R"({"selector":[{"type":"css-selector","arg":"a"}],"action":{"type":"remove-attr","arg":"href"}})"},
      {"example.com##a:remove-class(x)",
       R"({"selector":[{"type":"css-selector","arg":"a"}],"action":{"type":"remove-class","arg":"x"}})"},
      // Quotes and backslashes are escaped as in a JSON string literal.
      {R"(example.com##a[title="x\y"]:style(content: "z"))",
       R"({"selector":[{"type":"css-selector","arg":"a[title=\"x\\y\"]"}],"action":{"type":"style","arg":"content: \"z\""}})"},
      {"example.com##div", R"({"selector":[{"type":"css-selector","arg":"div"}]})"},
  };
  for (const Case& c : cases) {
    auto rule = CosmeticFilter::parse(c.line, false, 0);
    // ASSERT leaves the test here, before an empty result would be dereferenced below.
    ASSERT_TRUE(rule) << c.line;
    EXPECT_EQ(procedural_rule_json(*rule), c.json) << c.line;
  }
  // Operators of every kind are written by their member name.
  CosmeticFilter rule;
  // The rule has no action, so the expected text ends after the selector list, whose operators
  // keep this order.
  rule.selector = {{CosmeticFilterOperator::Kind::HasText, "ad"},
                   {CosmeticFilterOperator::Kind::Xpath, "//a"}};
  EXPECT_EQ(procedural_rule_json(rule),
            R"({"selector":[{"type":"has-text","arg":"ad"},{"type":"xpath","arg":"//a"}]})");
}

}  // namespace
}  // namespace adblock
