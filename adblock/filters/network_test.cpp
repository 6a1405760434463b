/*
 * Pins how one filter-list line turns into a NetworkFilter, when it is refused, and which index
 * tokens the finished rule gives. Literal lines go through the two small helpers below, which
 * reduce a parse result to a rule or to an error name; the code calls the parser directly where
 * the error's own text or the keep-text argument matters. Token tests then hand the parsed rule
 * and a caller-owned buffer to tokens. Expected hashes are made with the library's own seahash and
 * token_hash, so these tests fix which text is hashed and in what order, not the hash values.
 * Tests share no mutable state and can run in any order.
 */
#include "adblock/filters/network.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace adblock {
namespace {

using namespace mask;

// Documents lie outside ALL_TYPES, so they are added by hand. Comparing under this wider set makes
// an unwanted document or csp_report bit fail a test instead of being masked away.
constexpr std::uint32_t TYPE_BITS = ALL_TYPES | TYPE_DOCUMENT | TYPE_CSP_REPORT;

// A refused line is recorded as a non-fatal failure and gives a default-made filter, so a table
// loop goes on to its other rows. The argument true keeps the source line in rule_text.
NetworkFilter parse_ok(std::string_view line) {
  auto rule = NetworkFilter::parse(line, true);
  EXPECT_TRUE(rule) << line << ": " << (rule ? "" : network_rule_error_name(rule.error()));
  // EXPECT_TRUE does not return on failure, so the result is checked again before it is
  // dereferenced.
  return rule ? std::move(*rule) : NetworkFilter{};
}

// Success is mapped to the word "accepted", so one string column can hold both refused and
// accepted lines, and a line that wrongly parses shows up by that word. The returned view outlives
// the local result, so the error names must not be stored inside the error.
std::string_view error_of(std::string_view line) {
  auto rule = NetworkFilter::parse(line, true);
  if (rule) return "accepted";
  return network_rule_error_name(rule.error());
}

// Pattern and anchor classification, the whole mask pinned where it matters.
TEST(NetworkFilterParse, PatternsAndAnchors) {
  struct Case {
    std::string_view line;
    // Compared as an optional: nothing here demands that the rule has no hostname at all, which is
    // not the same as an empty one.
    std::optional<std::string> hostname;
    std::optional<std::string> pattern;  // nothing: Empty
    // Compared for equality, unlike the set and clear columns of the flag test, so a single extra
    // bit fails the row.
    std::uint32_t mask;
  };
  const Case cases[] = {
      // "||host^": whole host, documents included.
      {"||ads.example.com^", "ads.example.com", std::nullopt,
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_END | ALL_TYPES | TYPE_DOCUMENT},
      // An explicit closing '|' is not the host-then-'^' form: no documents.
      {"||ads.example.com^|", "ads.example.com", std::nullopt,
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_END | ALL_TYPES},
      {"||ads.example.com", "ads.example.com", std::nullopt, DEFAULT_MASK | ANCHOR_HOST | ALL_TYPES},
      {"||ads.example.com|", "ads.example.com", std::nullopt,
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_END | ALL_TYPES},
      {"||example.com/path/*", "example.com", "/path/",
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_START | ALL_TYPES},
      {"||example.com/ads", "example.com", "/ads", DEFAULT_MASK | ANCHOR_HOST | ANCHOR_START | ALL_TYPES},
      {"||example.com^ads/*.js", "example.com", "^ads/*.js",
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_START | HAS_WILDCARD | ALL_TYPES},
      // Host directly followed by '*': open end, the star dropped with the start anchor.
      {"||a.b*/word", "a.b", "/word", DEFAULT_MASK | ANCHOR_HOST | HOST_OPEN_END | ALL_TYPES},
      {"||filemoon-*/js/baf.js", "filemoon-", "/js/baf.js",
       DEFAULT_MASK | ANCHOR_HOST | HOST_OPEN_END | ALL_TYPES},
      {"||Ads.Example.COM^", "ads.example.com", std::nullopt,
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_END | ALL_TYPES | TYPE_DOCUMENT},
      {"||bücher.de^", "xn--bcher-kva.de", std::nullopt,
       DEFAULT_MASK | ANCHOR_HOST | ANCHOR_END | ALL_TYPES | TYPE_DOCUMENT},
      // Start and end anchors without host.
      {"|https://ads.", std::nullopt, "https://ads.", DEFAULT_MASK | ANCHOR_START | ALL_TYPES},
      {"/banner/ad.gif|", std::nullopt, "/banner/ad.gif", DEFAULT_MASK | ANCHOR_END | ALL_TYPES},
      {"/Banner/AD.gif", std::nullopt, "/banner/ad.gif", DEFAULT_MASK | ALL_TYPES},
      {"/ads/*/img^", std::nullopt, "/ads/*/img^", DEFAULT_MASK | HAS_WILDCARD | ALL_TYPES},
      // One leading and one trailing star go; the leading one undoes the start anchor.
      {"|*ads*", std::nullopt, "ads", DEFAULT_MASK | ALL_TYPES},
      {"**ads**", std::nullopt, "*ads*", DEFAULT_MASK | HAS_WILDCARD | ALL_TYPES},
      {"*$image", std::nullopt, std::nullopt, DEFAULT_MASK | HAS_WILDCARD | TYPE_IMAGE},
      // Scheme-only patterns.
      {"|https://$image", std::nullopt, std::nullopt,
       SCHEME_HTTPS | APPLIES_THIRD_PARTY | APPLIES_FIRST_PARTY | TYPE_IMAGE},
      {"|http://$image", std::nullopt, std::nullopt,
       SCHEME_HTTP | APPLIES_THIRD_PARTY | APPLIES_FIRST_PARTY | TYPE_IMAGE},
      {"|http*://$image", std::nullopt, std::nullopt, DEFAULT_MASK | HAS_WILDCARD | TYPE_IMAGE},
      {"|ws://$third-party", std::nullopt, std::nullopt,
       APPLIES_THIRD_PARTY | ALL_TYPES},  // TYPE_WEBSOCKET is within ALL_TYPES here
      {"|http://example.com/", std::nullopt, "http://example.com/", DEFAULT_MASK | ANCHOR_START | ALL_TYPES},
      // Regular expressions.
      {"/banner\\d+/", std::nullopt, "/banner\\d+/", DEFAULT_MASK | WHOLE_REGEX | ALL_TYPES},
      {"/Ad[A-Z]\\D/$match-case", std::nullopt, "/Ad[A-Z]\\D/",
       DEFAULT_MASK | WHOLE_REGEX | CASE_SENSITIVE | ALL_TYPES},
      // Lower-casing applies to regular expressions too, so "\D" turns into "\d". Pinned as the list syntax
      // is
      // read here; no bundled rule depends on an upper-case class.
      {"/ad\\D/", std::nullopt, "/ad\\d/", DEFAULT_MASK | WHOLE_REGEX | ALL_TYPES},
      {"/", std::nullopt, "/", DEFAULT_MASK | ALL_TYPES},  // one '/' is no regex
      // Exceptions.
      {"@@||example.com^", "example.com", std::nullopt,
       DEFAULT_MASK | EXCEPTION | ANCHOR_HOST | ANCHOR_END | ALL_TYPES | TYPE_DOCUMENT},
      {"@@|https://x.com/", std::nullopt, "https://x.com/",
       DEFAULT_MASK | EXCEPTION | ANCHOR_START | ALL_TYPES},
  };
  for (const Case& c : cases) {
    const NetworkFilter rule = parse_ok(c.line);
    EXPECT_EQ(rule.hostname, c.hostname) << c.line;
    // An absent pattern is checked with is_empty rather than against a text, since a rule without
    // pattern holds no single pattern to compare with.
    if (c.pattern) {
      EXPECT_EQ(rule.pattern, RulePattern::single(*c.pattern)) << c.line;
    } else {
      EXPECT_TRUE(rule.pattern.is_empty()) << c.line;
    }
    // Both masks are printed in hex so that the differing bit can be read off the failure message.
    EXPECT_EQ(rule.mask, c.mask) << c.line << std::hex << " got 0x" << rule.mask << " want 0x" << c.mask;
  }
}

// Without a type option the websocket bit would be hidden inside ALL_TYPES, so $script is used to
// show it: the result is script plus websocket, not script alone. The scheme text is used up,
// which leaves no pattern and no start anchor, and neither HTTP scheme bit remains.
TEST(NetworkFilterParse, WebsocketSchemeOnlyPattern) {
  const NetworkFilter rule = parse_ok("|ws://$script");
  EXPECT_EQ(rule.mask & (SCHEME_HTTP | SCHEME_HTTPS | ANCHOR_START), 0u);
  EXPECT_EQ(rule.mask & TYPE_BITS, TYPE_SCRIPT | TYPE_WEBSOCKET);
  EXPECT_TRUE(rule.pattern.is_empty());
}

TEST(NetworkFilterParse, TypeOptions) {
  struct Case {
    std::string_view line;
    std::uint32_t types;  // mask & (types + document + csp_report)
  };
  // Several names share a bit: css and stylesheet both give TYPE_STYLESHEET, so writing both is
  // harmless, while beacon gives TYPE_PING and frame gives TYPE_SUBDOCUMENT. Negation counts down
  // from ALL_TYPES, so "$~script" does not bring in documents.
  const Case cases[] = {
      {"/ads/$script", TYPE_SCRIPT},
      {"/ads/$image,css,stylesheet", TYPE_IMAGE | TYPE_STYLESHEET},
      {"/ads/$object-subrequest,beacon,frame,xhr,font,media,other,websocket",
       TYPE_OBJECT | TYPE_PING | TYPE_SUBDOCUMENT | TYPE_XHR | TYPE_FONT | TYPE_MEDIA | TYPE_OTHER |
           TYPE_WEBSOCKET},
      {"/ads/$~script", ALL_TYPES & ~TYPE_SCRIPT},
      {"/ads/$~image,~script", ALL_TYPES & ~(TYPE_IMAGE | TYPE_SCRIPT)},
      // Any negative type adds all types before the negative set is cleared, so a positive type next to a
      // negative one does not narrow the rule.
      {"/ads/$script,~script", ALL_TYPES & ~TYPE_SCRIPT},
      {"/ads/$image,~script", ALL_TYPES & ~TYPE_SCRIPT},
      {"/ads/$document", TYPE_DOCUMENT},
      {"/ads/$doc,image", TYPE_DOCUMENT | TYPE_IMAGE},
      {"/ads/$all", ALL_TYPES | TYPE_DOCUMENT},
      {"/ads/$third-party", ALL_TYPES},
      {"/ads/", ALL_TYPES},
      // "||host^" gets documents only when no type option is written, positive or negative.
      {"||example.com^$third-party", ALL_TYPES | TYPE_DOCUMENT},
      {"||example.com^$script", TYPE_SCRIPT},
      {"||example.com^$~script", ALL_TYPES & ~TYPE_SCRIPT},
      // Removeparam defaults to documents, frames and xhr, and a negative type does not widen it.
      {"$removeparam=utm_source", TYPE_DOCUMENT | TYPE_SUBDOCUMENT | TYPE_XHR},
      {"$removeparam=utm_source,~script", TYPE_DOCUMENT | TYPE_SUBDOCUMENT | TYPE_XHR},
      {"||example.com^$removeparam=x", TYPE_DOCUMENT | TYPE_SUBDOCUMENT | TYPE_XHR},
      {"$removeparam=utm_source,script", TYPE_SCRIPT},
      {"$csp=script-src 'none'", ALL_TYPES | TYPE_DOCUMENT},
  };
  for (const Case& c : cases) {
    // The second parse belongs to the failure message, which gtest evaluates only when the
    // comparison fails.
    EXPECT_EQ(parse_ok(c.line).mask & TYPE_BITS, c.types)
        << c.line << std::hex << " got 0x" << (parse_ok(c.line).mask & TYPE_BITS);
  }
}

TEST(NetworkFilterParse, FlagOptions) {
  struct Case {
    std::string_view line;
    // Every bit in set must be present and no bit in clear may be. Bits named in neither column
    // are not checked, so a row with two zeros only shows that the line parses.
    std::uint32_t set;
    std::uint32_t clear;
  };
  // Each party option removes the opposite party's bit. In "3p,1p" the first takes away
  // first-party and the second takes away third-party, so neither is left. The two redirect forms
  // share REDIRECT and differ in REDIRECT_BLOCKS, which is why the redirect-rule row lists that
  // bit under clear.
  const Case cases[] = {
      {"/ads/$third-party", APPLIES_THIRD_PARTY, APPLIES_FIRST_PARTY},
      {"/ads/$3p", APPLIES_THIRD_PARTY, APPLIES_FIRST_PARTY},
      {"/ads/$~third-party", APPLIES_FIRST_PARTY, APPLIES_THIRD_PARTY},
      {"/ads/$first-party", APPLIES_FIRST_PARTY, APPLIES_THIRD_PARTY},
      {"/ads/$1p", APPLIES_FIRST_PARTY, APPLIES_THIRD_PARTY},
      {"/ads/$~1p", APPLIES_THIRD_PARTY, APPLIES_FIRST_PARTY},
      {"/ads/$3p,1p", 0, APPLIES_THIRD_PARTY | APPLIES_FIRST_PARTY},  // applies to no request
      {"/ads/$important", IMPORTANT, 0},
      {"@@/ads/$important", IMPORTANT | EXCEPTION, 0},
      {"/ads/$badfilter", BADFILTER, 0},
      {"@@||example.com^$generichide", GENERICHIDE | EXCEPTION, 0},
      {"@@||example.com^$ghide", GENERICHIDE | EXCEPTION, 0},
      {"/ads/$redirect=noop.js", REDIRECT | REDIRECT_BLOCKS, 0},
      {"/ads/$redirect-rule=noop.js", REDIRECT, REDIRECT_BLOCKS},
      {"$csp=default-src 'self'", CSP | TYPE_DOCUMENT, 0},
      {"$removeparam=fbclid", REMOVEPARAM, EXCEPTION},
      {"/ads/$tag=x", 0, 0},
  };
  for (const Case& c : cases) {
    const std::uint32_t m = parse_ok(c.line).mask;
    EXPECT_EQ(m & c.set, c.set) << c.line;
    EXPECT_EQ(m & c.clear, 0u) << c.line;
  }
}

TEST(NetworkFilterParse, ValuesAndTexts) {
  const NetworkFilter redirect = parse_ok("||ads.example.com^$script,redirect=noopjs:10");
  // Everything after '=' is kept as one value; the ":10" is not split off by the parser.
  EXPECT_EQ(redirect.option_value, "noopjs:10");
  EXPECT_EQ(redirect.rule_text, "||ads.example.com^$script,redirect=noopjs:10");
  // The id covers the whole line, options included, not just the pattern.
  EXPECT_EQ(redirect.id, seahash("||ads.example.com^$script,redirect=noopjs:10"));

  EXPECT_EQ(parse_ok("$removeparam=UTM_Source").option_value, "UTM_Source");  // case kept
  EXPECT_EQ(parse_ok("$csp=script-src 'self'").option_value, "script-src 'self'");
  // A csp option without a value is accepted and leaves option_value unset, whereas redirect and
  // removeparam refuse an empty value.
  EXPECT_FALSE(parse_ok("||example.com^$csp").option_value);
  EXPECT_FALSE(parse_ok("||example.com^$csp=").option_value);
  // The '~' has no effect on csp: the bit is set all the same and no error is raised.
  EXPECT_TRUE(parse_ok("||example.com^$~csp").has(CSP));
  EXPECT_EQ(parse_ok("/ads/$tag=").tag, "");
  // A repeated tag is no error; the later one replaces the earlier.
  EXPECT_EQ(parse_ok("/ads/$tag=a,tag=b").tag, "b");

  // With false the text is not stored, but the id is still computed from the line, so a rule can
  // be identified without keeping its source.
  auto no_text = NetworkFilter::parse("/ads/", false);
  // Must be an ASSERT: the lines after it dereference the result.
  ASSERT_TRUE(no_text);
  EXPECT_FALSE(no_text->rule_text);
  EXPECT_EQ(no_text->id, seahash("/ads/"));
}

// Swapping two options changes the id but not the mask. Code that looks rules up by id therefore
// treats two lines of the same meaning as different rules.
TEST(NetworkFilterParse, IdFollowsTheLine) {
  EXPECT_EQ(parse_ok("/ads/$script,image").id, parse_ok("/ads/$script,image").id);
  EXPECT_NE(parse_ok("/ads/$script,image").id, parse_ok("/ads/$image,script").id);
  EXPECT_EQ(parse_ok("/ads/$script,image").mask, parse_ok("/ads/$image,script").mask);
}

TEST(NetworkFilterParse, DomainOptions) {
  const NetworkFilter one = parse_ok("/ads/$domain=a.com|a.com|~b.com");
  // The repeated a.com is stored once, and the entry with '~' goes to the separate exclude list
  // without the tilde.
  EXPECT_EQ(one.include_domains, std::vector<std::uint64_t>{seahash("a.com")});
  EXPECT_EQ(one.exclude_domains, std::vector<std::uint64_t>{seahash("b.com")});

  // Domain lists are kept in ascending hash order, not in the order written. The expected list is
  // sorted too, because the names do not tell which hash is smaller.
  std::vector<std::uint64_t> ab = {seahash("a.com"), seahash("b.com")};
  std::sort(ab.begin(), ab.end());
  EXPECT_EQ(parse_ok("/ads/$domain=b.com|a.com").include_domains, ab);
  // With no '~' entry the exclude list is absent, not present and empty.
  EXPECT_FALSE(parse_ok("/ads/$domain=b.com|a.com").exclude_domains);

  // A later option replaces only the kinds of list it names.
  const NetworkFilter both = parse_ok("/ads/$domain=a.com,from=~b.com");
  // The second option names only an excluded domain, so the included a.com of the first survives.
  // "from" is read as another name for "domain".
  EXPECT_EQ(both.include_domains, std::vector<std::uint64_t>{seahash("a.com")});
  EXPECT_EQ(both.exclude_domains, std::vector<std::uint64_t>{seahash("b.com")});
  // Here both options name an included domain, so the later list replaces the earlier one whole;
  // the two are not merged.
  EXPECT_EQ(parse_ok("/ads/$domain=a.com,domain=c.com").include_domains,
            std::vector<std::uint64_t>{seahash("c.com")});

  // Hashed as written: no lower-casing, no IDNA.
  EXPECT_EQ(parse_ok("/ads/$domain=Example.com").include_domains,
            std::vector<std::uint64_t>{seahash("Example.com")});
  // A '~' before the option name is ignored: a.com is still an included domain. Only a '~' before
  // an entry excludes.
  EXPECT_EQ(parse_ok("/ads/$~domain=a.com").include_domains, std::vector<std::uint64_t>{seahash("a.com")});
  // Regular-expression entries are left out; an empty value is one empty domain.
  EXPECT_EQ(parse_ok("/ads/$domain=/a\\.com/|b.com").include_domains,
            std::vector<std::uint64_t>{seahash("b.com")});
  EXPECT_EQ(parse_ok("/ads/$domain=").include_domains, std::vector<std::uint64_t>{seahash("")});
  const NetworkFilter excluded_only = parse_ok("/ads/$domain=~a.com");
  // A rule with exclusions alone has no include list.
  EXPECT_FALSE(excluded_only.include_domains);
  EXPECT_EQ(excluded_only.exclude_domains, std::vector<std::uint64_t>{seahash("a.com")});
}

TEST(NetworkFilterParse, Refusals) {
  struct Case {
    std::string_view line;
    std::string_view error;
  };
  // Option names are matched with their case, and a trailing comma leaves an empty name, which is
  // unknown as well. "$domain=/a/" fails because its only entry is a regular expression, which is
  // left out, so no domain remains. Among the csp rows, a negated type and "all" conflict just as
  // a plain type does.
  const Case cases[] = {
      {"/ads/$", "UnknownOption"},
      {"/ads/$popup", "UnknownOption"},
      {"/ads/$Script", "UnknownOption"},
      {"/ads/$script,", "UnknownOption"},
      {"/ads/$~important", "NegatedImportant"},
      {"/ads/$~badfilter", "NegatedBadfilter"},
      {"/ads/$~match-case", "NegatedMatchCase"},
      {"/ads/$~tag=x", "NegatedTag"},
      {"/ads/$~redirect=noop.js", "NegatedRedirect"},
      {"/ads/$~redirect-rule=noop.js", "NegatedRedirect"},
      {"@@/ads/$~generichide", "NegatedGenerichide"},
      {"/ads/$~doc", "NegatedDocument"},
      {"/ads/$~all", "NegatedAll"},
      {"/ads/$~removeparam=x", "NegatedRemoveparam"},
      {"/ads/$redirect=", "EmptyRedirect"},
      {"/ads/$redirect-rule", "EmptyRedirect"},
      {"$removeparam=", "EmptyRemoveparam"},
      {"$removeparam=a/b", "BadRemoveparam"},
      {"$removeparam=a.b", "BadRemoveparam"},
      {"$removeparam=a=b", "BadRemoveparam"},
      {"$removeparam=a b", "BadRemoveparam"},
      {"/ads/$domain=/a/", "NoDomains"},
      {"/ads/$domain=/", "NoDomains"},
      {"$csp=x,script", "CspWithType"},
      {"$csp=x,~script", "CspWithType"},
      {"$csp=x,document", "CspWithType"},
      {"$all,csp=x", "CspWithType"},
      {"/ads/$redirect=a,csp=x", "ManyValueOptions"},
      {"/ads/$redirect=a,redirect=b", "ManyValueOptions"},
      {"/ads/$redirect=a,removeparam=b", "ManyValueOptions"},
      {"/ads/$redirect-rule=a,redirect=b", "ManyValueOptions"},
      {"ads$match-case", "CaseSensitiveNonRegex"},
      {"|/ads/$match-case", "accepted"},
      {"||example.com^$generichide", "GenerichideOutsideException"},
      {"@@$removeparam=x", "ExceptionRemoveparam"},
      {"||ab--cü.com^", "BadHostname"},
      // The option reader's error comes first, then the checks in their order.
      {"$csp=x,script,popup", "UnknownOption"},
      {"$csp=x,script,redirect=y", "CspWithType"},
      {"@@ads$match-case,generichide", "CaseSensitiveNonRegex"},
      {"||ab--cü.com^$generichide", "GenerichideOutsideException"},
      // A regular expression that ends in '$' loses it to the option split.
      {"/ads$/", "UnknownOption"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.line), c.error) << c.line;

  // Accepted counterparts of refused rows: removeparam may stand next to a type where csp may not,
  // generichide is allowed once the line is an exception, and one usable domain beside a regular
  // expression is enough.
  EXPECT_EQ(error_of("$removeparam=utm_source,script"), "accepted");
  EXPECT_EQ(error_of("@@||example.com^$generichide"), "accepted");
  EXPECT_EQ(error_of("/ads/$domain=/a/|b.com"), "accepted");

  // Parsed directly because error_of keeps only the name of the error.
  auto bad_host = NetworkFilter::parse("||ab--cü.com/x", true);
  // Stops the test here on success, since error() may be read only from a failed result.
  ASSERT_FALSE(bad_host);
  // The error carries the host part alone, without the "||" before it and the path after it.
  EXPECT_EQ(bad_host.error().text, "ab--cü.com");
}

TEST(NetworkFilterFromHostsLine, Cases) {
  struct Case {
    std::string_view host;
    bool accepted;
  };
  // A host needs a dot inside it: "example" and ".com" are refused, while ".ads.example.com"
  // passes with its leading dot. A trailing dot is refused. The no-break space U+00A0 is refused
  // like a plain space, so the check is not limited to ASCII blanks. Underscores pass.
  const Case cases[] = {
      {"ads.example.com", true}, {".ads.example.com", true},   {"example", false},
      {".com", false},           {"example.com.", false},      {"a b.com", false},
      {"a\u00A0b.com", false},   {"ads.example.com/x", false}, {"ads.*.com", false},
      {"a^b.com", false},        {"a|b.com", false},           {"a:b.com", false},
      {"a'b.com", false},        {"a\"b.com", false},          {"a`b.com", false},
      {"a@b.com", false},        {"a=b.com", false},           {"a~b.com", false},
      {"a$b.com", false},        {"a;b.com", false},           {"a<b>.com", false},
      {"a[b].com", false},       {"a{b}.com", false},          {"a(b).com", false},
      {"a,b.com", false},        {"a+b.com", false},           {"a!b.com", false},
      {"a?b.com", false},        {"a&b.com", false},           {"under_score.example.com", true},
  };
  for (const Case& c : cases) {
    auto rule = NetworkFilter::from_hosts_line(c.host, true);
    EXPECT_EQ(rule.has_value(), c.accepted) << c.host;
    if (!rule) {
      // Whatever is wrong with the host, the caller gets this same kind.
      EXPECT_EQ(rule.error().kind, NetworkRuleErrorKind::NotHostRule) << c.host;
    }
  }
  const NetworkFilter rule = *NetworkFilter::from_hosts_line("Ads.Example.com", true);
  // The whole rule must equal the one parsed from "||host^", so a hosts entry also covers
  // documents and has the id of that written form.
  EXPECT_EQ(rule, *NetworkFilter::parse("||Ads.Example.com^", true));
  EXPECT_EQ(rule.hostname, "ads.example.com");
  // The text and the id keep the capitals of the input, although the hostname field is lowered.
  EXPECT_EQ(rule.rule_text, "||Ads.Example.com^");
  EXPECT_EQ(rule.id, seahash("||Ads.Example.com^"));
}

// Keeps the order of the words, because the token tests compare whole sequences.
std::vector<std::uint64_t> hashes(std::initializer_list<std::string_view> words) {
  std::vector<std::uint64_t> out;
  for (auto w : words) out.push_back(token_hash(w));
  return out;
}

TEST(NetworkFilterTokens, Cases) {
  struct Case {
    std::string_view line;
    RuleTokens::Kind kind;
    // Order counts: a single included domain comes first, then words of the pattern, then words of
    // the hostname.
    std::vector<std::uint64_t> tokens;
  };
  using K = RuleTokens::Kind;
  const Case cases[] = {
      // Without end anchor the last word may continue in the URL; with it, the first (start anchor or not).
      {"|word1/word2", K::PatternTokens, hashes({"word1"})},
      {"|word1/word2|", K::PatternTokens, hashes({"word2"})},
      {"/word1/word2", K::PatternTokens, hashes({"word1"})},
      {"||example.com*/word", K::PatternTokens, hashes({"example"})},
      {"||a.b*/word", K::PatternTokens, {}},  // single letters are no tokens,
      {"||ads.example.com^", K::PatternTokens, hashes({"ads", "example", "com"})},
      {"||a.example.com^", K::PatternTokens, hashes({"example", "com"})},
      {"||example.com/ads/", K::PatternTokens, hashes({"ads", "example", "com"})},
      {"/ads/x$domain=a.com", K::PatternTokens, {seahash("a.com"), token_hash("ads")}},
      {"ads$domain=a.com", K::PatternTokens, {seahash("a.com")}},  // the only word reaches the end
      {"ads$domain=a.com|~b.com", K::PatternTokens, {}},
      {"$removeparam=UTM_Source", K::PatternTokens, hashes({"utm", "source"})},
      {"/track/p$removeparam=x", K::PatternTokens, hashes({"track"})},
      {"|https://$image", K::PatternTokens, hashes({"https"})},
      {"|http://$image", K::PatternTokens, hashes({"http"})},
      {"|http*://$image", K::PatternTokens, {}},
      {"/ad[0-9]+/", K::PatternTokens, {}},
      {"/ad[0-9]+/$domain=a.com", K::PatternTokens, {seahash("a.com")}},
      {"*$image", K::PatternTokens, {}},
  };
  // One buffer serves all rows, so each result is compared before the next call to tokens can
  // overwrite it.
  TokenBuffer buffer;
  for (const Case& c : cases) {
    const NetworkFilter rule = parse_ok(c.line);
    const RuleTokens tokens = rule.tokens(buffer);
    EXPECT_EQ(tokens.kind, c.kind) << c.line;
    // Copied into a vector so that gtest compares the elements in order and can print both lists.
    EXPECT_EQ(std::vector<std::uint64_t>(tokens.hashes.begin(), tokens.hashes.end()), c.tokens) << c.line;
  }
}

TEST(NetworkFilterTokens, SeveralDomainsWithoutOtherTokens) {
  // The only word reaches the open end and gives no token, so the domains are all there is to
  // index by. One domain would be filed as a pattern token; with two, the kind changes to
  // DomainTokens. The rule must outlive the tokens, which point into its include_domains.
  const NetworkFilter rule = parse_ok("ads$domain=a.com|b.com");
  TokenBuffer buffer;
  const RuleTokens tokens = rule.tokens(buffer);
  // Must be an ASSERT: the pointer comparison below makes sense only for this kind.
  ASSERT_EQ(tokens.kind, RuleTokens::Kind::DomainTokens);
  // The rule's own list, not a copy.
  EXPECT_EQ(tokens.hashes.data(), rule.include_domains->data());
  EXPECT_EQ(tokens.hashes.size(), 2u);
}

TEST(NetworkFilterTokens, KnownFalseNegativeOfTheSkipRule) {
  // An unanchored pattern's first run can be the tail of a longer URL word: "%2Fevent.gif%3F" is filed under
  // "%2fevent" while the URL "...com%2Fevent.gif%3F..." tokenizes to "com%2fevent" and "gif%3f". Only the end
  // anchor decides the skipping, so this rule is never reached through the index. Pinned so a change is
  // deliberate.
  const NetworkFilter rule = parse_ok("%2Fevent.gif%3F");
  TokenBuffer buffer;
  const RuleTokens tokens = rule.tokens(buffer);
  // The lowered pattern splits at '.' into "%2fevent" and "gif%3f". Without an end anchor the last
  // run is dropped, while the first is kept even though no start anchor holds it, which leaves
  // this one token.
  EXPECT_EQ(std::vector<std::uint64_t>(tokens.hashes.begin(), tokens.hashes.end()), hashes({"%2fevent"}));
}

}  // namespace
}  // namespace adblock
