#include "adblock/cosmetic_filter_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adblock/cosmetic_image_testkit.hpp"
#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/resources/resource_storage.hpp"

namespace adblock {
namespace {

using test_support::cosmetic_image;
using test_support::parse_cosmetic_lines;
using Set = TextSet;

TEST(TextSet, HoldsEachTextOnceWhateverTheOrderOfFilling) {
  TextSet set{"b", "a", "b", "c"};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(std::vector<std::string_view>(set.begin(), set.end()),
            (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(set.contains("a"));
  EXPECT_FALSE(set.contains("ab"));
  EXPECT_FALSE(set.insert("b"));
  EXPECT_TRUE(set.insert("ab"));
  EXPECT_TRUE(set.contains("ab"));
  EXPECT_TRUE(set.erase("a"));
  EXPECT_FALSE(set.erase("a"));
  EXPECT_FALSE(set.contains("a"));
  EXPECT_EQ(set, (TextSet{"c", "ab", "b"}));
  // Bulk filling refuses anything out of order, so the set can never hold a repeat.
  TextSet bulk;
  EXPECT_TRUE(bulk.append_ascending("a"));
  EXPECT_FALSE(bulk.append_ascending("a"));
  EXPECT_FALSE(bulk.append_ascending("0"));
  EXPECT_TRUE(bulk.append_ascending("ä"));  // bytes above 0x7f sort after ASCII
  EXPECT_EQ(bulk, (TextSet{"ä", "a"}));
  // A copy owns its own texts.
  TextSet copy = bulk;
  bulk = TextSet{};
  EXPECT_TRUE(copy.contains("ä"));
}

CosmeticResources lookup(const SharedEngineMemory& image, std::string_view host,
                         bool generic_hide_off = false) {
  static const ResourceStorage storage = ResourceStorage::default_storage();
  return CosmeticFilterCache::resources_for_hostname(*image->root().cosmetic_filters(), storage, host,
                                                     generic_hide_off);
}

TEST(CosmeticLookup, WhichHostsARuleReaches) {
  auto image = cosmetic_image({
      "example.com##.host",
      "example.*##.entity",
      "b.example.*##.sub-entity",
      "com##.suffix",
      "co.uk##.uk",
      "example.com,~shop.example.com##.not-shop",
  });
  struct Case {
    std::string_view host;
    std::string_view selector;
    bool hidden;
  };
  const Case cases[] = {
      // A hostname rule: its host and every subdomain, nothing that merely ends the same way.
      {"example.com", ".host", true},
      {"a.b.example.com", ".host", true},
      {"notexample.com", ".host", false},
      {"example.com.evil.net", ".host", false},
      {"example.org", ".host", false},
      // An entity rule: the name in front of every public suffix.
      {"example.com", ".entity", true},
      {"shop.example.co.uk", ".entity", true},
      {"example.org", ".entity", true},
      {"notexample.org", ".entity", false},
      {"a.b.example.com", ".sub-entity", true},
      {"b.example.org", ".sub-entity", true},
      {"example.com", ".sub-entity", false},
      // A bare public suffix reaches every host under it.
      {"anything.com", ".suffix", true},
      {"a.b.c.com", ".suffix", true},
      {"example.org", ".suffix", false},
      {"example.co.uk", ".uk", true},
      // An excluded subdomain is carved out of the host.
      {"example.com", ".not-shop", true},
      {"www.example.com", ".not-shop", true},
      {"shop.example.com", ".not-shop", false},
      {"x.shop.example.com", ".not-shop", false},
  };
  for (const Case& c : cases) {
    const CosmeticResources r = lookup(image, c.host);
    EXPECT_EQ(r.hide_selectors.contains(std::string(c.selector)), c.hidden) << c.host << " " << c.selector;
  }
}

TEST(CosmeticLookup, ExceptionsAndGenericHiding) {
  auto image = cosmetic_image({
      "##div.generic",
      "##a[href*=ads]",
      "example.com#@#div.generic",
      "example.com##.own",
      "example.com#@#.own",
      "example.com##.kept",
      "~other.com##span.pure",
      // Class and id rules are stored, never applied.
      "##.ad",
      "###banner",
      "##.ad > div",
  });
  {
    // The page's exception removes the generic selector for that page only and is listed.
    const CosmeticResources r = lookup(image, "www.example.com");
    EXPECT_EQ(r.hide_selectors, (Set{"a[href*=ads]", "span.pure", ".kept"}));
    EXPECT_EQ(r.unhide_selectors, (Set{"div.generic", ".own"}));
    EXPECT_FALSE(r.generic_hide_off);
  }
  {
    const CosmeticResources r = lookup(image, "unrelated.net");
    EXPECT_EQ(r.hide_selectors, (Set{"div.generic", "a[href*=ads]", "span.pure"}));
    EXPECT_TRUE(r.unhide_selectors.empty());
  }
  {
    // The pure-exclusion rule hides everywhere except on its excluded host and subdomains.
    const CosmeticResources r = lookup(image, "a.other.com");
    EXPECT_EQ(r.hide_selectors, (Set{"div.generic", "a[href*=ads]"}));
    EXPECT_EQ(r.unhide_selectors, Set{"span.pure"});
  }
  {
    // Generic hiding off: only what the page's own rules hide, after its exceptions.
    const CosmeticResources r = lookup(image, "example.com", true);
    EXPECT_EQ(r.hide_selectors, Set{".kept"});
    EXPECT_TRUE(r.generic_hide_off);
  }
  {
    // An empty host gives exactly the generic selectors.
    const CosmeticResources r = lookup(image, "");
    EXPECT_EQ(r.hide_selectors, (Set{"div.generic", "a[href*=ads]", "span.pure"}));
    EXPECT_TRUE(r.procedural_rules.empty());
    EXPECT_EQ(r.inject_script, "");
    EXPECT_TRUE(lookup(image, "", true).hide_selectors.empty());
  }
}

TEST(CosmeticLookup, ProceduralRulesAndTheirExceptions) {
  auto image = cosmetic_image({
      "example.com##.ad:style(color: red)",
      "example.com##.x:remove()",
      "shop.example.com#@#.x:remove()",
  });
  const std::string style =
      R"({"selector":[{"type":"css-selector","arg":".ad"}],"action":{"type":"style","arg":"color: red"}})";
  const std::string remove =
      R"({"selector":[{"type":"css-selector","arg":".x"}],"action":{"type":"remove"}})";
  EXPECT_EQ(lookup(image, "example.com").procedural_rules, (Set{style, remove}));
  EXPECT_EQ(lookup(image, "shop.example.com").procedural_rules, Set{style});
  EXPECT_TRUE(lookup(image, "example.com").hide_selectors.empty());
  EXPECT_TRUE(lookup(image, "other.com").procedural_rules.empty());
}

// A store holding one template scriptlet "demo.js" that needs permission bits 1 and 2.
ResourceStorage demo_storage() {
  StoredResource demo;
  demo.name = "demo.js";
  demo.content = "demo={{1}}";
  demo.kind = ResourceKind::Template;
  demo.permissions = 3;
  std::unordered_map<std::string, StoredResource> resources{{"demo.js", demo}};
  return ResourceStorage(std::make_unique<MemoryResourceBackend>(
      std::move(resources), std::unordered_map<std::string, std::string>{}));
}

CosmeticResources lookup_with(const ResourceStorage& storage, std::vector<CosmeticFilter> rules,
                              std::string_view host) {
  auto image = cosmetic_image(std::move(rules));
  return CosmeticFilterCache::resources_for_hostname(*image->root().cosmetic_filters(), storage, host, false);
}

std::vector<CosmeticFilter> join(std::vector<CosmeticFilter> a, std::vector<CosmeticFilter> b) {
  for (auto& r : b) a.push_back(std::move(r));
  return a;
}

TEST(CosmeticLookup, ScriptsCombinePermissionsAndAnEmptyExceptionRemovesAll) {
  const ResourceStorage storage = demo_storage();
  const std::string injected = "try {\ndemo=x\n} catch ( e ) { }\n";
  // One call stored for two of the page's hostnames with permissions 1 and 2 is injected once, with 3.
  auto both = join(parse_cosmetic_lines({"example.com##+js(demo, x)"}, 1),
                   parse_cosmetic_lines({"a.example.com##+js(demo, x)"}, 2));
  EXPECT_EQ(lookup_with(storage, std::move(both), "a.example.com").inject_script, injected);
  // With only one of the bits the resource refuses the call.
  EXPECT_EQ(lookup_with(storage, parse_cosmetic_lines({"example.com##+js(demo, x)"}, 1), "a.example.com")
                .inject_script,
            "");
  // The default store resolves nothing.
  auto image = cosmetic_image({"example.com##+js(demo, x)"});
  EXPECT_EQ(lookup(image, "example.com").inject_script, "");

  // An empty script exception under any of the page's hashes removes every script, whatever the order.
  struct Case {
    std::string_view script_line;
    std::string_view exception_line;
  };
  const Case cases[] = {
      {"a.example.com##+js(demo, x)", "example.com#@#+js()"},
      {"example.com##+js(demo, x)", "a.example.com#@#+js()"},
      {"example.*##+js(demo, x)", "a.example.com#@#+js()"},
  };
  for (const Case& c : cases) {
    auto rules = join(parse_cosmetic_lines({c.script_line}, 3), parse_cosmetic_lines({c.exception_line}, 3));
    EXPECT_EQ(lookup_with(storage, std::move(rules), "a.example.com").inject_script, "") << c.exception_line;
    EXPECT_EQ(lookup_with(storage, parse_cosmetic_lines({c.script_line}, 3), "a.example.com").inject_script,
              injected)
        << c.script_line;
  }
  // A named exception removes only that call.
  auto named = join(parse_cosmetic_lines({"example.com##+js(demo, x)"}, 3),
                    parse_cosmetic_lines({"example.com#@#+js(demo, y)"}, 3));
  EXPECT_EQ(lookup_with(storage, std::move(named), "example.com").inject_script, injected);
}

// ---- Through the engine: page address, generic-hide check, tables -----------------------------------------

Engine engine_from(std::string_view list) {
  FilterCollection collection(false);
  collection.add_list(list, ListParseOptions{});
  return Engine::build(std::move(collection), true);
}

TEST(EngineCosmeticResources, PageAddressAndGenericHide) {
  const Engine engine = engine_from(
      "##div.generic\n"
      "example.com##.own\n"
      "example.com,~shop.example.com##.not-shop\n"
      "@@||nogeneric.example.net^$generichide\n"
      "nogeneric.example.net##.own-too\n");
  struct Case {
    std::string_view url;
    Set hide;
    bool generic_hide_off = false;
  };
  const Case cases[] = {
      {"https://www.example.com/path?q=1#f", {"div.generic", ".own", ".not-shop"}},
      {"https://shop.example.com/", {"div.generic", ".own"}},
      {"http://other.org/", {"div.generic"}},
      // The generichide exception switches the generic selectors off for its page only.
      {"https://nogeneric.example.net/a", {".own-too"}, true},
      // An address that does not parse yields nothing, not even the generic selectors.
      {"not a url", {}},
      {"", {}},
      {"about:blank", {}},
  };
  for (const Case& c : cases) {
    const CosmeticResources r = engine.cosmetic_resources_for_url(c.url);
    EXPECT_EQ(r.hide_selectors, c.hide) << c.url;
    EXPECT_EQ(r.generic_hide_off, c.generic_hide_off) << c.url;
    EXPECT_EQ(r.inject_script, "") << c.url;
  }
}

std::string read_list(const std::string& name) {
  std::ifstream in(std::string(TARVO_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bundled lists, built once for the cases below (norsk_liste.txt only when present).
const Engine& bundled_engine() {
  static const Engine engine = [] {
    FilterCollection collection(false);
    for (const char* name : {"easylist.txt", "easyprivacy.txt", "norsk_liste.txt"}) {
      const std::string text = read_list(name);
      if (!text.empty()) collection.add_list(text, ListParseOptions{});
    }
    return Engine::build(std::move(collection), true);
  }();
  return engine;
}

TEST(EngineCosmeticResources, BundledListsHideWhatTheirRulesSay) {
  ASSERT_FALSE(read_list("easylist.txt").empty()) << "data/easylist.txt is missing";
  struct Case {
    std::string_view url;
    std::string_view selector;
    bool hidden;
    std::string_view rule;  // the line of data/easylist.txt the case relies on
  };
  const Case cases[] = {
      // Generic selectors that do not start with a class or id apply everywhere.
      {"https://www.example.org/", "[data-ad-name]", true, "##[data-ad-name]"},
      {"https://www.example.org/", "ins.adsbygoogle[data-ad-client]", true,
       "##ins.adsbygoogle[data-ad-client]"},
      {"https://news.example.co.uk/a", R"([href^="http://mypillow.com/"] > img)", true,
       R"(##[href^="http://mypillow.com/"] > img)"},
      // A site's exception removes a generic selector there, and only there.
      {"https://www.gumtree.com.au/s-cars", "[data-ad-name]", false,
       "gumtree.com.au,s.tabelog.com#@#[data-ad-name]"},
      {"https://s.tabelog.com/", "[data-ad-name]", false, "gumtree.com.au,s.tabelog.com#@#[data-ad-name]"},
      {"https://tabelog.com/", "[data-ad-name]", true, "gumtree.com.au,s.tabelog.com#@#[data-ad-name]"},
      {"https://mypillow.com/", R"([href^="http://mypillow.com/"] > img)", false,
       R"(mypillow.com#@#[href^="http://mypillow.com/"] > img)"},
      // Hostname rules: on the host and its subdomains only.
      {"https://www.linkedin.com/feed/", "article[data-is-sponsored]", true,
       "linkedin.com##article[data-is-sponsored]"},
      {"https://linkedin.com/", "article[data-is-sponsored]", true,
       "linkedin.com##article[data-is-sponsored]"},
      {"https://www.example.org/", "article[data-is-sponsored]", false,
       "linkedin.com##article[data-is-sponsored]"},
      {"https://www.gsmarena.com/", R"(#subHeader3:has([href="deals.php3"]))", true,
       R"(gsmarena.com###subHeader3:has([href="deals.php3"]))"},
      // Entity rules: the name in front of any public suffix.
      {"https://www.opentable.com/", R"(div[data-promoted="true"])", true,
       R"(opentable.*##div[data-promoted="true"])"},
      {"https://www.opentable.co.uk/", R"(div[data-promoted="true"])", true,
       R"(opentable.*##div[data-promoted="true"])"},
      {"https://opentable.example.com/", R"(div[data-promoted="true"])", false,
       R"(opentable.*##div[data-promoted="true"])"},
      // Generic class and id rules are stored but never applied.
      {"https://www.example.org/", ".ad-a", false, "##.ad-a"},
      {"https://www.example.org/", "#ad--article-top", false, "###ad--article-top"},
      // A generichide exception drops the generic selectors on its site.
      {"https://www.jetzt.de/", "[data-ad-name]", false, "@@||jetzt.de^$generichide"},
  };
  const Engine& engine = bundled_engine();
  for (const Case& c : cases) {
    const CosmeticResources r = engine.cosmetic_resources_for_url(c.url);
    EXPECT_EQ(r.hide_selectors.contains(std::string(c.selector)), c.hidden)
        << c.url << " " << c.selector << " (rule: " << c.rule << ")";
  }
  EXPECT_TRUE(engine.cosmetic_resources_for_url("https://www.jetzt.de/").generic_hide_off);
  EXPECT_TRUE(engine.cosmetic_resources_for_url("https://www.gumtree.com.au/")
                  .unhide_selectors.contains("[data-ad-name]"));
}

}  // namespace
}  // namespace adblock
