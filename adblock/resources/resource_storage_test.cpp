/*
 * Checks the resource store and its text helpers against small in-memory stores written out in
 * each test. The script and storage_of helpers turn a few literals into a ResourceStorage, which
 * the tests then query by name, by redirect address or by scriptlet call. Resolving a call passes
 * through argument splitting, lookup, dependency collection and template filling or call writing.
 * The later tests take the splitting, filling, escaping and MIME steps singly, so a failure there
 * points at the step rather than the chain.
 */
#include "adblock/resources/resource_storage.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace adblock {
namespace {

using Args = std::vector<std::string>;

// The form is not set, so it keeps its default of Text; a body with form Data could not go into a
// script.
StoredResource script(std::string name, std::string content, std::vector<std::string> dependencies = {},
                      std::uint8_t permissions = 0, ResourceKind kind = ResourceKind::ApplicationJavascript) {
  return {.name = std::move(name),
          .content = std::move(content),
          .kind = kind,
          .dependencies = std::move(dependencies),
          .permissions = permissions};
}

ResourceStorage storage_of(std::vector<StoredResource> resources,
                           std::unordered_map<std::string, std::string> aliases = {}) {
  std::unordered_map<std::string, StoredResource> by_name;
  // The key is copied out of resource.name before the resource is moved, because a pair constructs
  // its first member before its second. Of two resources with the same name, emplace keeps the
  // first.
  for (StoredResource& resource : resources) by_name.emplace(resource.name, std::move(resource));
  return ResourceStorage(std::make_unique<MemoryResourceBackend>(std::move(by_name), std::move(aliases)));
}

TEST(ResourceStorage, DefaultStorageServesNothing) {
  const ResourceStorage storage = ResourceStorage::default_storage();
  EXPECT_FALSE(storage.redirect_data_url("noop.js").has_value());
  // Unresolved calls leave nothing behind, not even an empty try block.
  EXPECT_EQ(storage.build_inject_script({{"set-constant, a, 1", 0}, {"abort-on-property-read, x", 0}}), "");
}

TEST(ResourceStorage, RedirectDataUrl) {
  // The GIF body holds a zero byte, so its length of 8 is given; a plain literal would end at that
  // byte. Eight bytes also make the Base64 text end in one "=", while the three bytes of "hi!"
  // need no padding.
  const ResourceStorage storage = storage_of({
      script("noop.txt", "hi!", {}, 0, ResourceKind::TextPlain),
      script("pixel.gif", std::string("GIF89a\0\x01", 8), {}, 0, ResourceKind::ImageGif),
      script("fn.js", "function f() {}", {}, 0, ResourceKind::FnJavascript),
      script("tpl.js", "x={{1}}", {}, 0, ResourceKind::Template),
      script("guarded.js", "1", {}, 1, ResourceKind::ApplicationJavascript),
  });
  EXPECT_EQ(storage.redirect_data_url("noop.txt"), "data:text/plain;base64,aGkh");
  EXPECT_EQ(storage.redirect_data_url("pixel.gif"), "data:image/gif;base64,R0lGODlhAAE=");
  EXPECT_FALSE(storage.redirect_data_url("fn.js").has_value());
  EXPECT_FALSE(storage.redirect_data_url("tpl.js").has_value());
  EXPECT_FALSE(storage.redirect_data_url("guarded.js").has_value());  // permission bits: never a redirect
  EXPECT_FALSE(storage.redirect_data_url("missing").has_value());
}

TEST(ResourceStorage, LookupByNameThenAlias) {
  const ResourceStorage storage =
      storage_of({script("a.js", "A")}, {{"alias.js", "a.js"}, {"dangling.js", "gone.js"}});
  EXPECT_EQ(storage.find_resource("a.js")->content, "A");
  EXPECT_EQ(storage.find_resource("alias.js")->content, "A");
  EXPECT_FALSE(storage.find_resource("dangling.js").has_value());
}

TEST(ResolveScriptlet, NamesArgumentsAndErrors) {
  const ResourceStorage storage = storage_of({
      script("demo.js", "a={{1}};b={{2}};c={{1}}", {}, 0, ResourceKind::Template),
      script("fn.js", "function demo(a, b) { }"),
      script("css.js", "x", {}, 0, ResourceKind::TextCss),
      script("guarded.js", "x", {}, 2),
      script("data.js", "x"),
  });
  std::vector<StoredResource> collected;
  // The call says "demo" and finds demo.js. Only the first {{1}} is replaced, so the one after c=
  // stays in the result.
  EXPECT_EQ(storage.resolve_scriptlet("demo, x, y", 0, collected), "a=x;b=y;c={{1}}");
  EXPECT_EQ(storage.resolve_scriptlet("demo.js, x", 0, collected), "a=x;b={{2}};c={{1}}");
  // Arguments enter a template escaped but without quotes around them: the inner double quote
  // gains a backslash and the real line break becomes the two characters \n.
  EXPECT_EQ(storage.resolve_scriptlet("demo, 'q\"q', 'l\nf'", 0, collected), "a=q\\\"q;b=l\\nf;c={{1}}");
  // For a function resource the result is a call. The name demo comes from the body, not from
  // fn.js, and even the number 1 is passed as a string literal.
  EXPECT_EQ(storage.resolve_scriptlet("fn, 1, two", 0, collected), "demo(\"1\", \"two\")");
  EXPECT_EQ(storage.resolve_scriptlet("fn", 0, collected), "demo()");
  // An argument in braces is refused when it stands alone, but accepted on the next line, where a
  // second argument follows.
  EXPECT_EQ(storage.resolve_scriptlet("demo, {x}", 0, collected).error(), ScriptletError::ObjectArgument);
  EXPECT_TRUE(storage.resolve_scriptlet("demo, {x}, y", 0, collected).has_value());
  EXPECT_EQ(storage.resolve_scriptlet("", 0, collected).error(), ScriptletError::NoName);
  EXPECT_EQ(storage.resolve_scriptlet("nothing", 0, collected).error(), ScriptletError::NotFound);
  EXPECT_EQ(storage.resolve_scriptlet("css", 0, collected).error(), ScriptletError::NotInjectable);
  // The resource demands bit value 2: permissions of 0 lack it, and the next call, with 2, holds
  // it.
  EXPECT_EQ(storage.resolve_scriptlet("guarded", 0, collected).error(), ScriptletError::PermissionDenied);
  EXPECT_TRUE(storage.resolve_scriptlet("guarded", 2, collected).has_value());
}

TEST(BuildInjectScript, FunctionBodyWrittenOnceBeforeTheCalls) {
  const ResourceStorage storage = storage_of({script("fn.js", "function demo(a, b) { }")});
  // The map is unordered, so the two calls may come out in either order. The checks therefore
  // search for each block instead of comparing the whole script.
  const std::string script_text = storage.build_inject_script({{"fn, 1", 0}, {"fn, 2", 0}, {"missing", 0}});
  const std::string body = "function demo(a, b) { }\n";
  EXPECT_EQ(script_text.find(body), 0u);
  EXPECT_EQ(script_text.find(body, 1), std::string::npos);
  EXPECT_NE(script_text.find("try {\ndemo(\"1\")\n} catch ( e ) { }\n"), std::string::npos);
  EXPECT_NE(script_text.find("try {\ndemo(\"2\")\n} catch ( e ) { }\n"), std::string::npos);
  // The size rules out extra output, such as a block for "missing". Both blocks are equally long,
  // so 24 bytes of body and two blocks of 34 make 92.
  EXPECT_EQ(script_text.size(),
            body.size() + 2 * std::string("try {\ndemo(\"1\")\n} catch ( e ) { }\n").size());
}

TEST(CollectDependency, DepthFirstAliasCountsAsAnotherName) {
  // main.js and util.js need each other. The walk still ends, because a resource is appended
  // before its dependencies are visited and so is found on the way back.
  const ResourceStorage storage =
      storage_of({script("main.js", "function main() {}", {"util.js", "u-alias.js"}),
                  script("util.js", "U", {"main.js"})},
                 {{"u-alias.js", "util.js"}});
  std::vector<StoredResource> collected;
  ASSERT_TRUE(storage.resolve_scriptlet("main", 0, collected).has_value());
  std::vector<std::string> names;
  for (const auto& r : collected) names.push_back(r.name);
  // util.js, then its dependency main.js (the cycle ends there), then util.js's own dependency through the
  // alias (compared by the alias name, so util.js again), then main.js's alias dependency: util.js a third
  // time. main.js itself is already collected when its body is found.
  EXPECT_EQ(names, (std::vector<std::string>{"util.js", "main.js", "util.js", "util.js"}));
}

TEST(SplitScriptletArgs, Cases) {
  // No value in expected means the text is refused, which differs from an empty list, the result
  // for a blank text.
  struct Case {
    std::string_view text;
    std::optional<Args> expected;
  };
  // Two backslashes before a comma escape each other, so the comma splits and both stay in the
  // argument. An empty argument between commas is kept, but a trailing comma adds none. Within
  // quotes, \" does not close the argument and keeps its backslash.
  const Case cases[] = {
      {"a, 'b, c', d", Args{"a", "b, c", "d"}},
      {R"(a\,b, c)", Args{"a,b", "c"}},
      {R"(a\\,b)", Args{R"(a\\)", "b"}},
      {"'a' x", std::nullopt},
      {"'a", std::nullopt},
      {"  ", Args{}},
      {"a,,b", Args{"a", "", "b"}},
      {"a,", Args{"a"}},
      {R"("x\"y", z)", Args{R"(x\"y)", "z"}},
      {"`t`", Args{"t"}},
      {"demo, ads , 1", Args{"demo", "ads", "1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_scriptlet_args(c.text), c.expected) << c.text;
}

TEST(FindUnescaped, SkipsOddBackslashRuns) {
  EXPECT_EQ(find_unescaped("a,b", ',')->position, 1u);
  const auto escaped = find_unescaped(R"(a\,b,c)", ',');
  ASSERT_TRUE(escaped.has_value());
  // The comma at index 2 follows a single backslash and is passed over; the one at index 4 is the
  // first that counts.
  EXPECT_EQ(escaped->position, 4u);
  EXPECT_TRUE(escaped->passed_escaped);
  EXPECT_FALSE(find_unescaped(R"(a\,)", ',').has_value());
  EXPECT_FALSE(find_unescaped("abc", ',').has_value());
}

TEST(FillTemplate, LiteralArgumentsAtMostNine) {
  // "$1" must come through unchanged, not act as a group reference as it would in a regex
  // replacement. The second argument is a backslash and an n, and only its backslash is doubled.
  EXPECT_EQ(fill_template("{{1}}-{{2}}", {"$1", "\\n"}), "$1-\\\\n");
  Args ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(std::to_string(i));
  // Ten arguments are given, but filling stops at the ninth, so {{10}} stays.
  EXPECT_EQ(fill_template("{{9}}{{10}}", ten), "9{{10}}");
}

TEST(EscapeForScript, JsonStringLiteral) {
  EXPECT_EQ(json_string_literal(""), "\"\"");
  EXPECT_EQ(json_string_literal("\t\"é"), "\"\\t\\\"é\"");
  EXPECT_EQ(escape_for_script(std::string("\x08\x0c\r\n\x1f/\\", 7)), "\\b\\f\\r\\n\\u001f/\\\\");
  EXPECT_EQ(escape_for_script("plain"), "plain");
}

TEST(MimeText, KindTable) {
  // Kinds 0 and 11 are the two ends of the MIME table; Template, 12, lies just past it.
  EXPECT_EQ(mime_text(ResourceKind::TextCss), "text/css");
  EXPECT_EQ(mime_text(ResourceKind::ApplicationOctetStream), "application/octet-stream");
  EXPECT_FALSE(mime_text(ResourceKind::Template).has_value());
}

}  // namespace
}  // namespace adblock
