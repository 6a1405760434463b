/*
 * Checks cosmetic rule parsing from the written line to the finished record, then the helpers that
 * work on its result. Two tables drive CosmeticFilter::parse: one lists lines with the full record
 * they must give, the other lines with the error that must refuse them. Further tests cover the
 * optional rule text, the generic copy made by without_exclusions, and the hashes the page side
 * computes for its host. Expected locations are written as plain names and hashed with the same
 * seahash the parser uses, so no hash value is spelled out.
 */
#include "adblock/filters/cosmetic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adblock/utils.hpp"

namespace adblock {
namespace {

using Hashes = std::optional<std::vector<std::uint64_t>>;
using Action = CosmeticFilterAction;

// Sorts because the parser stores its lists ascending, so a row may name locations in any order.
// Called with no names it would give a present, empty list, which never equals the absent list the
// parser leaves; rows without locations therefore omit the field instead.
Hashes hashes(std::initializer_list<std::string_view> names) {
  std::vector<std::uint64_t> out;
  for (auto n : names) out.push_back(seahash(n));
  std::sort(out.begin(), out.end());
  return out;
}

// The defaults are expectations too: a field left out of a row asserts no flags, no action or an
// absent list. Designated initializers must follow the declaration order, so moving a field here
// means reordering the rows.
struct Accepted {
  std::string_view line;
  std::string selector;
  std::uint8_t flags = 0;
  std::optional<Action> action = {};
  Hashes hosts = {};
  Hashes excluded_hosts = {};
  Hashes entities = {};
  Hashes excluded_entities = {};
};

TEST(CosmeticFilterParse, AcceptedLinesGiveTheirRecord) {
  // In "example.com###ad" the first two '#' (offsets 11 and 12) form the separator, and the third
  // starts the selector "#ad". In ".ad:style(color: red)" the marker starts at 3 and is 7 long, so
  // the argument starts at 10 and takes 21 - 1 - 10 = 10 characters; ":style()" leaves 0, which is
  // accepted. "+js()" likewise leaves 5 - 4 - 1 = 0 characters of call text.
  const Accepted cases[] = {
      // Generic hiding: no lists at all.
      {.line = "##.ad", .selector = ".ad"},
      {.line = "example.com###ad", .selector = "#ad", .hosts = hashes({"example.com"})},
      {.line = "example.com#@##ad",
       .selector = "#ad",
       .flags = CosmeticFilter::FLAG_EXCEPTION,
       .hosts = hashes({"example.com"})},
      {.line = "example.com,~sub.example.com##.ad",
       .selector = ".ad",
       .hosts = hashes({"example.com"}),
       .excluded_hosts = hashes({"sub.example.com"})},
      {.line = "example.*##.ad", .selector = ".ad", .entities = hashes({"example"})},
      {.line = "example.com,example.*,~a.example.com,~b.*##.ad",
       .selector = ".ad",
       .hosts = hashes({"example.com"}),
       .excluded_hosts = hashes({"a.example.com"}),
       .entities = hashes({"example"}),
       .excluded_entities = hashes({"b"})},
      // Case is kept: "Example.com" is another location than "example.com".
      {.line = "Example.com##.ad", .selector = ".ad", .hosts = hashes({"Example.com"})},
      // Lists are sorted; duplicates remain.
      {.line = "b.com,a.com,b.com##x", .selector = "x", .hosts = hashes({"a.com", "b.com", "b.com"})},
      // Non-ASCII locations are hashed in their IDNA form.
      {.line = "exämple.com##.ad", .selector = ".ad", .hosts = hashes({"xn--exmple-cua.com"})},
      // "#?#" and "#@?#" parse like "##" and "#@#"; the selector is kept as written.
      {.line = "example.com#?#div:has-text(x)",
       .selector = "div:has-text(x)",
       .hosts = hashes({"example.com"})},
      {.line = "example.com#@?#.ad",
       .selector = ".ad",
       .flags = CosmeticFilter::FLAG_EXCEPTION,
       .hosts = hashes({"example.com"})},
      // The body is trimmed; a '#' inside it belongs to the selector.
      {.line = "example.com##  a#b ", .selector = "a#b", .hosts = hashes({"example.com"})},
      // Scriptlets: the call text untrimmed, no action.
      {.line = "example.com##+js(demo, a, 1)",
       .selector = "demo, a, 1",
       .flags = CosmeticFilter::FLAG_SCRIPTLET,
       .hosts = hashes({"example.com"})},
      {.line = "example.com##+js()",
       .selector = "",
       .flags = CosmeticFilter::FLAG_SCRIPTLET,
       .hosts = hashes({"example.com"})},
      {.line = "example.com#@#+js()",
       .selector = "",
       .flags = CosmeticFilter::FLAG_EXCEPTION | CosmeticFilter::FLAG_SCRIPTLET,
       .hosts = hashes({"example.com"})},
      // Without the closing parenthesis it is a plain selector.
      {.line = "example.com##+js(x", .selector = "+js(x", .hosts = hashes({"example.com"})},
      // Actions.
      {.line = "example.com##.ad:style(color: red)",
       .selector = ".ad",
       .action = Action{Action::Kind::Style, "color: red"},
       .hosts = hashes({"example.com"})},
      {.line = "example.com##.ad:style()",
       .selector = ".ad",
       .action = Action{Action::Kind::Style, ""},
       .hosts = hashes({"example.com"})},
      {.line = "example.com##.ad:remove()",
       .selector = ".ad",
       .action = Action{Action::Kind::Remove, ""},
       .hosts = hashes({"example.com"})},
      {.line = "example.com##a:remove-attr(href)",
       .selector = "a",
       .action = Action{Action::Kind::RemoveAttr, "href"},
       .hosts = hashes({"example.com"})},
      {.line = "example.com##a:remove-class(ad)",
       .selector = "a",
       .action = Action{Action::Kind::RemoveClass, "ad"},
       .hosts = hashes({"example.com"})},
      // The first marker in the fixed order decides, not the leftmost one.
      {.line = "example.com##a:remove-attr(x):style(y)",
       .selector = "a:remove-attr(x)",
       .action = Action{Action::Kind::Style, "y"},
       .hosts = hashes({"example.com"})},
      // ":remove()" counts only at the end.
      {.line = "example.com##a:remove() b", .selector = "a:remove() b", .hosts = hashes({"example.com"})},
      // A regex location next to an exclusion: the exclusion is kept, the expression is not.
      {.line = "/ads/,~example.com##.ad", .selector = ".ad", .excluded_hosts = hashes({"example.com"})},
      // Only empty parts: no lists, but the location text exists, so generic-only refusals do not apply.
      {.line = ",##.ad", .selector = ".ad"},
      {.line = ",##+js(x)", .selector = "x", .flags = CosmeticFilter::FLAG_SCRIPTLET},
      {.line = ",##body:style(x)", .selector = "body", .action = Action{Action::Kind::Style, "x"}},
      {.line = ",#@#div.ad", .selector = "div.ad", .flags = CosmeticFilter::FLAG_EXCEPTION},
      // Empty names are hashed as the empty text.
      {.line = "~##.ad", .selector = ".ad", .excluded_hosts = hashes({""})},
      {.line = ".*##.ad", .selector = ".ad", .entities = hashes({""})},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.line);
    auto rule = CosmeticFilter::parse(c.line, false, 0);
    // Stops here on a refusal, since reading the record of an expected that holds an error is
    // undefined.
    ASSERT_TRUE(rule.has_value()) << cosmetic_rule_error_name(rule.error());
    // Must stop the test on failure, because the next two checks index element 0.
    ASSERT_EQ(rule->selector.size(), 1u);
    EXPECT_EQ(rule->selector[0].kind, CosmeticFilterOperator::Kind::CssSelector);
    EXPECT_EQ(rule->selector[0].arg, c.selector);
    EXPECT_EQ(rule->flags, c.flags);
    EXPECT_EQ(rule->action, c.action);
    EXPECT_EQ(rule->hostname_hashes, c.hosts);
    EXPECT_EQ(rule->excluded_hostname_hashes, c.excluded_hosts);
    EXPECT_EQ(rule->entity_hashes, c.entities);
    EXPECT_EQ(rule->excluded_entity_hashes, c.excluded_entities);
    // The second argument of parse was false, so no row may keep its line.
    EXPECT_FALSE(rule->rule_text);
  }
}

// Each member of CosmeticRuleError appears in at least one row. A line with several faults reports
// the one parse meets first, so the rows also pin the order of its checks.
TEST(CosmeticFilterParse, EveryErrorKind) {
  struct Refused {
    std::string_view line;
    CosmeticRuleError error;
  };
  using E = CosmeticRuleError;
  // The separator rows differ in what lies between the two '#': "?x" is not exactly "?", and "@$"
  // still leaves "$" once '@' is removed. An action marker anywhere requires a closing ')' at the
  // very end, so ":remove-attr(x) b" is unclosed although its parenthesis is closed. Exclusions on
  // an exception are tested after the body, for selectors and scriptlets alike.
  const Refused cases[] = {
      {"example.com", E::NoSeparator},
      {"example.com#.ad", E::NotSupported},  // no second '#'
      {"example.com#$#body { color: red }", E::NotSupported},
      {"example.com#%#x", E::NotSupported},
      {"example.com#?x#y", E::NotSupported},
      {"example.com#@$#x", E::NotSupported},
      {"example.com#x#y", E::NotSupported},
      {"/ads/##.ad", E::NotSupported},  // only regex locations
      {"/a/,/b/##.ad", E::NotSupported},
      {"example.com##a:remove-attr('href')", E::NotSupported},
      {"example.com##a:remove-attr(\"href\")", E::NotSupported},
      {"example.com##a:remove-class(/x/)", E::NotSupported},
      {"#@#.ad", E::GenericException},
      {"#@$#.ad", E::GenericException},  // the generic exception is decided before the separator's rest
      {"[$domain=example.com]##.ad", E::BracketPrefix},
      {"-ä.com##.ad", E::BadHostname},
      {"example.com##", E::EmptySelector},
      {"example.com##   ", E::EmptySelector},
      {"##+js(x)", E::GenericScriptlet},
      {"example.com##+js('x)", E::BadScriptletArguments},
      {"example.com##+js('a' x)", E::BadScriptletArguments},
      {"example.com##^script:has-text(ad)", E::HtmlFilter},
      {"example.com##.ad:style(color: red", E::UnclosedAction},
      {"example.com##.ad:remove-attr(x) b", E::UnclosedAction},
      {"##.ad:style(color: red)", E::GenericWithAction},
      {"##.ad:remove()", E::GenericWithAction},
      {"~example.com#@#.ad", E::ExceptionWithExclusions},
      {"example.com,~b.*#@#.ad", E::ExceptionWithExclusions},
      {"~example.com#@#+js(x)", E::ExceptionWithExclusions},
      // The location is parsed before the body is looked at.
      {"[x]##", E::BracketPrefix},
  };
  for (const Refused& c : cases) {
    auto rule = CosmeticFilter::parse(c.line, false, 0);
    ASSERT_FALSE(rule.has_value()) << c.line;
    // Read only after the ASSERT above, as error() may not be called on an accepted rule.
    EXPECT_EQ(rule.error(), c.error) << c.line << ": got " << cosmetic_rule_error_name(rule.error());
  }
}

TEST(CosmeticFilterParse, KeepsRuleTextOnlyWhenAskedAndCopiesPermissions) {
  // A nonzero permission byte shows that the argument is copied and not left at the field's
  // default of 0.
  auto kept = CosmeticFilter::parse("example.com##.ad", true, 0x1f);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rule_text, "example.com##.ad");
  EXPECT_EQ(kept->permissions, 0x1f);
  auto dropped = CosmeticFilter::parse("example.com##.ad", false, 0);
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(dropped->rule_text);
  EXPECT_EQ(dropped->permissions, 0);
  // The returned view points into `kept`, which outlives the comparison.
  EXPECT_EQ(kept->simple_selector_text(), ".ad");
}

// A copy needs at least one exclusion and no included hostname or entity. An action, a scriptlet
// or a regular-expression location rules it out as well.
TEST(CosmeticFilterWithoutExclusions, OnlyPureExclusionHidingRulesGetAGenericCopy) {
  struct Case {
    std::string_view line;
    bool copied;
  };
  const Case cases[] = {
      {"~example.com##.ad", true},
      {"~example.*,~b.com##div.ad", true},
      {"example.com,~a.example.com##.ad", false},
      {"example.*,~a.example.com##.ad", false},
      {"example.com##.ad", false},
      {"##.ad", false},
      {"~example.com##.ad:style(x)", false},
      {"~example.com##+js(x)", false},
      // The expression named where the rule applies; the copy would hide it on every other site.
      {"/ads/,~example.com##.ad", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Keeps the rule text so that the comparison of rule_text below has a real value on both
    // sides.
    auto rule = CosmeticFilter::parse(c.line, true, 0);
    ASSERT_TRUE(rule);
    auto copy = rule->without_exclusions();
    ASSERT_EQ(copy.has_value(), c.copied);
    // Rows that expect no copy are finished here; the rest may dereference it.
    if (!copy) continue;
    // Dropping the two exclusion lists is enough to make the copy generic, since
    // without_exclusions returns nothing when either inclusion list is present.
    EXPECT_TRUE(copy->is_generic());
    EXPECT_EQ(copy->selector, rule->selector);
    EXPECT_EQ(copy->rule_text, rule->rule_text);
    EXPECT_EQ(copy->flags, rule->flags);
  }
}

TEST(LocationHashes, LabelSuffixesAndEntities) {
  // Unlike hashes() above, keeps the order given and returns a plain vector: these functions
  // promise shortest suffix first, so order is part of the result.
  auto h = [](std::initializer_list<std::string_view> names) {
    std::vector<std::uint64_t> out;
    for (auto n : names) out.push_back(seahash(n));
    return out;
  };
  const std::string_view host = "a.b.example.com";
  // Offset 4 is where "example.com" starts. The search runs left from there, finding the dots at 3
  // and 1, and the whole host is added last.
  EXPECT_EQ(label_suffix_hashes(host, host.size(), 4),
            h({"example.com", "b.example.com", "a.b.example.com"}));
  // With a start of 0 the search for dots never runs, leaving just the whole host.
  EXPECT_EQ(label_suffix_hashes(host, host.size(), 0), h({"a.b.example.com"}));
  // An end of 11 cuts the text before ".com", so every suffix stops at "example".
  EXPECT_EQ(label_suffix_hashes(host, 11, 11), h({"example", "b.example", "a.b.example"}));
  // An end of 0 returns early; otherwise the hash of the empty text would be added.
  EXPECT_EQ(label_suffix_hashes(host, 0, 0), h({}));
  // The first dot of the domain is at 7, so the labels end at 17 - 13 + 7 = 11 in the host, and
  // the public suffix "co.uk" starts right after that dot.
  EXPECT_EQ(entity_label_hashes("a.b.example.co.uk", "example.co.uk"),
            h({"example", "b.example", "a.b.example", "co.uk"}));
  EXPECT_EQ(entity_label_hashes("example.com", "example.com"), h({"example", "com"}));
  // Without a dot there is no public suffix to split off, so not even the host itself is hashed.
  EXPECT_EQ(entity_label_hashes("localhost", "localhost"), h({}));
  // A "domain" longer than the host cannot be its suffix: the host stands for itself.
  EXPECT_EQ(entity_label_hashes("a.com", "xx.a.com"), h({"a", "com"}));
}

}  // namespace
}  // namespace adblock
