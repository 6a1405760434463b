/*
 * Exercises the packer at three depths: single hash helpers, pack() on in-memory files, and the
 * tables the build generated, read back through the asset server. Refused inputs are matched by a
 * part of their error text, accepted ones by comparing hashes and unpacked bytes. Line endings run
 * through it all: hashes are taken over text with line feeds only, while the packed bytes keep the
 * carriage returns they came with.
 */
#include "tools/asset_packer.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include "fixture_assets.hpp"
#include "shell/core/assets.hpp"

namespace tarvo::tools {
namespace {

// Holds three script tags, but one has src and one sits inside a comment, so run(); is the single
// inline script left to hash.
constexpr std::string_view PAGE_OK =
    "<html><head><script src=\"i18n.js\"></script><style nonce=\"__TARVO_STYLE_NONCE__\">a{}</style></head>"
    "<body><!-- <script>not one</script> --><script>run();</script></body></html>";

TEST(AssetPacker, RefusesPagesThatBreakTheRules) {
  struct Case {
    const char* what;
    std::vector<InputFile> inputs;
    const char* message;  // part of the error text
  };
  // pack() returns at the first broken rule, so each row breaks one rule and names the message it
  // must give. The uppercase SCRIPT row shows that tag names match in either case.
  const Case cases[] = {
      {"no inline script",
       {{"/a.html", "<html><head><script src=\"x.js\"></script></head></html>"}},
       "/a.html: a page needs exactly one inline <script> element, found 0"},
      {"two inline scripts",
       {{"/b.html", "<script>one()</script><p></p><SCRIPT type=module>two()</SCRIPT>"}},
       "/b.html: a page needs exactly one inline <script> element, found 2"},
      {"style without placeholder",
       {{"/c.html", "<style>p{}</style><script>x()</script>"}},
       "/c.html: <style> element at offset 0 lacks nonce=\"__TARVO_STYLE_NONCE__\""},
      {"placeholder outside the style tag",
       {{"/d.html", "<style>p{} nonce=\"__TARVO_STYLE_NONCE__\"</style><script>x()</script>"}},
       "lacks nonce="},
      {"unclosed script", {{"/e.html", "<script>x()"}}, "/e.html: <script> at offset 0 has no closing tag"},
      {"unterminated tag",
       {{"/f.html", "<script>x()</script><p class=\"a"}},
       "/f.html: unterminated <p> tag"},
      {"unknown file type", {{"/notes.txt", "hei"}}, "no MIME type for /notes.txt"},
      {"path given twice", {{"/i18n.js", "a"}, {"/i18n.js", "b"}}, "file given twice: /i18n.js"},
      {"relative path", {{"i18n.js", "a"}}, "path must start with '/'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = pack(c.inputs);
    // Reading error() from a result that holds a value is undefined, so the test stops here if a
    // case is accepted; the trace names which.
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

TEST(AssetPacker, HashSourcesAreSha256OfLineEndingNormalisedText) {
  EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash_source("a\r\nb\rc\n"), csp_hash_source("a\nb\nc\n"));
  EXPECT_NE(csp_hash_source("a\n\nb"), csp_hash_source("a\nb"));  // CR LF is one line end, not two
  EXPECT_EQ(csp_hash_source("a\r\rb"), csp_hash_source("a\n\nb"));
  // 8 characters for the opening quote and sha256-, 44 for the Base64 of 32 bytes with padding,
  // and 1 closing quote make 53.
  EXPECT_EQ(csp_hash_source("x").size(), 53u);
  auto page = page_script_hash("/p.html", PAGE_OK);
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(*page, csp_hash_source("run();"));
}

TEST(AssetPacker, PacksFilesWithTheirHashes) {
  // Given out of path order on purpose: the indexes below hold only because pack() sorts to
  // /i18n.js, /p.html, /vendor/lib.js.
  auto r = pack({{"/vendor/lib.js", "lib()\r\n"}, {"/p.html", std::string(PAGE_OK)}, {"/i18n.js", "i18n()"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->files.size(), 3u);
  EXPECT_EQ(r->files[0].path, "/i18n.js");
  EXPECT_EQ(r->files[1].path, "/p.html");
  EXPECT_EQ(r->files[1].mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(r->files[2].mime_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(r->global_hashes,
            (std::vector<std::string>{csp_hash_source("i18n()"), csp_hash_source("lib()\n")}));
  ASSERT_EQ(r->page_hashes.size(), 1u);
  EXPECT_EQ(r->page_hashes[0].first, "/p.html");
  EXPECT_EQ(r->page_hashes[0].second, std::vector<std::string>{csp_hash_source("run();")});

  // The buffer has the recorded size and is not shrunk afterwards. Too small a size makes the
  // decoder fail; too large a one leaves trailing zero bytes that break the comparison.
  std::string out(r->files[1].unpacked_size, '\0');
  std::size_t size = out.size();
  ASSERT_EQ(BrotliDecoderDecompress(r->files[1].brotli.size(),
                                    reinterpret_cast<const uint8_t*>(r->files[1].brotli.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(out, PAGE_OK);
}

// The library the build generated from testdata/ui: the emitted tables compile, hold the packed bytes, and
// the page's hash lets exactly the script the server sends run.
TEST(AssetPacker, GeneratedTablesServeThePagesAsPacked) {
  const kontekst::EmbeddedAssets& assets = tarvo::ui::packed_assets();
  ASSERT_EQ(assets.files().size(), 2u);
  ASSERT_EQ(assets.global_hashes().size(), 1u);
  EXPECT_EQ(assets.global_hashes()[0], csp_hash_source("window.lib = {\n  ok: true,\n};\n"));

  auto lib = shell::core::serve_asset(assets, "script-src 'self'", "/vendor/lib.js");
  ASSERT_TRUE(lib.has_value()) << lib.error();
  // The body keeps its CR LF although the hash above was taken over LF alone, so packing must not
  // rewrite the file.
  EXPECT_EQ(lib->body, "window.lib = {\r\n  ok: true,\r\n};\r\n");

  auto page = shell::core::serve_asset(assets, "script-src 'self'; style-src 'self'", "/index.html");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_NE(page->body.find("<p>æøå</p>"), std::string::npos);
  // The 8 is the length of the opening tag. Searching from the end picks the page's last script,
  // and hashing it as served ties the policy to what the browser receives.
  const auto open = page->body.rfind("<script>") + 8;
  const std::string script = page->body.substr(open, page->body.rfind("</script>") - open);
  // The script-file hash comes before the page's own, both straight after the caller's script-src
  // sources.
  const std::string expected =
      "script-src 'self' " + std::string(assets.global_hashes()[0]) + " " + csp_hash_source(script);
  EXPECT_NE(page->body.find(expected), std::string::npos) << page->body;
}

}  // namespace
}  // namespace tarvo::tools
