/*
 * Serves small pages from an in-memory record and reads the results back as a browser would meet
 * them. Fixture compresses the sample texts and computes their script hashes, serve_asset does the
 * work, and inspect pulls the policy and the nonces out of the returned body. The hashes are
 * calculated from the sample text here, so a served script that was altered no longer fits its
 * policy. Failing records and the policy text itself have tests of their own.
 */
#include "shell/core/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <string>
#include <vector>

namespace shell::core {
namespace {

constexpr std::string_view CSP =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'";

// Holds the awkward cases together: a style tag in lower case and one in upper case with another
// attribute first, an inline script with CRLF line ends, and the placeholder inside that script,
// where it must not be replaced.
const std::string INDEX =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<script "
    "src=\"i18n.js\"></script>\n"
    "<style nonce=\"__TARVO_STYLE_NONCE__\">body{color:red}</style>\n"
    "<STYLE media=\"print\" nonce=\"__TARVO_STYLE_NONCE__\">p{}</STYLE>\n</head>\n<body><p>index</p>\n"
    "<script>\r\n  // a script may name the placeholder; it must reach the page as hashed\n"
    "  const s = '<style nonce=\"__TARVO_STYLE_NONCE__\">';\r\n</script>\n</body></html>\n";
// Has neither <html> nor <head>, so the end of the doctype is the one place left to insert the
// policy.
const std::string HEADLESS = "<!DOCTYPE html><title>x</title><script>window.x = 1;</script>";
const std::string SCRIPT = "console.log('i18n');\r\n";

// The buffer is sized for the worst case and cut to the real length afterwards; left-over zero
// bytes would otherwise count as part of the packed file.
std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// SHA-256 hash source of a served script, computed here independently of the build step.
std::string hash_source(std::string text) {
  // An HTML parser turns CRLF and lone CR into LF before a browser hashes an inline script, so the
  // hash must be taken over the normalised text even though the served bytes keep their CR.
  text = std::regex_replace(text, std::regex("\r\n?"), "\n");
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(sizeof d, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, d, sizeof d, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// Declaration order matters: members are initialised from top to bottom, and index_hashes and
// headless_hashes are views into the hash strings above them. Those strings must be filled first
// and must stay in place while assets is used.
struct Fixture {
  std::string index_br = brotli(INDEX), headless_br = brotli(HEADLESS), script_br = brotli(SCRIPT);
  // The 8 is the length of "<script>". Searching from the end for that exact tag passes over the
  // earlier script element, which has a src attribute, and lands on the inline one.
  std::string index_hash = hash_source(
      INDEX.substr(INDEX.rfind("<script>") + 8, INDEX.rfind("</script>") - INDEX.rfind("<script>") - 8));
  std::string headless_hash = hash_source("window.x = 1;");
  std::vector<kontekst::EmbeddedFile> files = {
      {"/headless.html", headless_br, HEADLESS.size(), "text/html; charset=utf-8"},
      {"/i18n.js", script_br, SCRIPT.size(), "text/javascript; charset=utf-8"},
      {"/index.html", index_br, INDEX.size(), "text/html; charset=utf-8"},
  };
  // Made-up sources are enough, since the code under test copies them into the policy without
  // interpreting them.
  std::vector<std::string_view> globals = {"'sha256-G1'", "'sha256-G2'"};
  std::vector<std::string_view> index_hashes = {index_hash}, headless_hashes = {headless_hash};
  std::vector<kontekst::PageScriptHashes> pages = {{"/headless.html", headless_hashes},
                                                   {"/index.html", index_hashes}};
  kontekst::EmbeddedAssets assets{files, globals, pages};
};

// The policy of a served page and the nonces of its style elements.
struct Served {
  std::string policy;
  std::vector<std::string> style_nonces;
};

// Leaves policy empty or style_nonces short when the body lacks them, so the callers' comparisons
// fail rather than the helper.
Served inspect(const std::string& body) {
  Served s;
  std::smatch m;
  if (std::regex_search(body, m,
                        std::regex(R"re(<meta http-equiv="Content-Security-Policy" content="([^"]*)">)re")))
    s.policy = m[1];
  // Asks for exactly 24 base64 characters, the length of an encoded 16-byte nonce. An unreplaced
  // placeholder contains underscores and doesn't match, so the copy inside the script isn't
  // counted. icase lets the pattern find <STYLE> too.
  const std::regex tag(R"re(<style[^>]*nonce="([A-Za-z0-9+/=]{24})")re", std::regex::icase);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag); it != std::sregex_iterator(); ++it)
    s.style_nonces.push_back((*it)[1]);
  return s;
}

TEST(ServeAsset, PagePolicyIsTheFirstElementOfHeadWithNoncesAndHashes) {
  // Fixture hashes with libsodium in its initialisers, so the library is set up before it is
  // built.
  ASSERT_GE(sodium_init(), 0);
  Fixture f;
  auto page = serve_asset(f.assets, CSP, "/index.html");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  const std::string& body = page->body;
  // The 6 is the length of "<head>": the policy must follow the tag directly, as a policy in a
  // meta element doesn't apply to content that precedes it.
  EXPECT_EQ(body.find("<head>") + 6, body.find("<meta http-equiv=\"Content-Security-Policy\""));

  const Served s = inspect(body);
  ASSERT_EQ(s.style_nonces.size(), 2u);
  EXPECT_NE(s.style_nonces[0], s.style_nonces[1]);
  // Compares the whole policy, which also pins the order: existing sources, global hashes, the
  // page's hash, and the nonces in the order of their tags.
  EXPECT_EQ(s.policy, "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-G1' 'sha256-G2' " +
                          f.index_hash + "; style-src 'self' 'unsafe-inline' 'nonce-" + s.style_nonces[0] +
                          "' 'nonce-" + s.style_nonces[1] + "'");

  // The inline script reaches the page byte for byte, placeholder text included, so its hash still holds.
  const auto open = body.rfind("<script>") + 8;
  const std::string served_script = body.substr(open, body.rfind("</script>") - open);
  EXPECT_NE(served_script.find("__TARVO_STYLE_NONCE__"), std::string::npos);
  // Hashes the script as it was served; a single altered byte, such as a replaced placeholder,
  // would give a source that the policy doesn't list.
  EXPECT_NE(s.policy.find(hash_source(served_script)), std::string::npos);
}

// Two serves of the same page must share no nonce at the same position, which would fail if a
// prepared page were cached and reused.
TEST(ServeAsset, NoncesAreFreshOnEveryServe) {
  Fixture f;
  const Served a = inspect(serve_asset(f.assets, CSP, "/index.html")->body);
  const Served b = inspect(serve_asset(f.assets, CSP, "/index.html")->body);
  ASSERT_EQ(a.style_nonces.size(), 2u);
  ASSERT_EQ(b.style_nonces.size(), 2u);
  EXPECT_NE(a.style_nonces[0], b.style_nonces[0]);
  EXPECT_NE(a.style_nonces[1], b.style_nonces[1]);
}

TEST(ServeAsset, FindsTheFileByPath) {
  Fixture f;
  struct Case {
    const char* request;
    const char* served;
  };
  // "/../index.html" isn't resolved; it names no file and so ends at the index. "/I18N.JS" does
  // the same because the lookup minds case, while "i18n.js" is found once it has been given its
  // leading slash.
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/headless.html?id=7#x", "/headless.html"},
      {"/finnes-ikke.html", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/I18N.JS", "/index.html"},
      {"i18n.js", "/i18n.js"},
  };
  for (const Case& c : cases) {
    auto r = serve_asset(f.assets, CSP, c.request);
    ASSERT_TRUE(r.has_value()) << c.request;
    EXPECT_EQ(r->path, c.served) << c.request;
  }
  // The path alone could be set without the content, so the body of a fallback is checked too.
  EXPECT_NE(serve_asset(f.assets, CSP, "/finnes-ikke.html")->body.find("<p>index</p>"), std::string::npos);
}

TEST(ServeAsset, ScriptFilesAreServedAsPacked) {
  Fixture f;
  auto r = serve_asset(f.assets, CSP, "/i18n.js");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->mime_type, "text/javascript; charset=utf-8");
  // SCRIPT ends in CRLF, so equality also shows that line ends aren't converted on the way.
  EXPECT_EQ(r->body, SCRIPT);
}

TEST(ServeAsset, PageWithoutHeadGetsThePolicyFirst) {
  Fixture f;
  auto r = serve_asset(f.assets, CSP, "/headless.html");
  ASSERT_TRUE(r.has_value());
  // The policy must stand after the doctype, not before it: a tag ahead of the doctype would put
  // the page in quirks mode.
  EXPECT_TRUE(r->body.starts_with("<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\""));
  EXPECT_NE(inspect(r->body).policy.find(f.headless_hash), std::string::npos);
  EXPECT_EQ(inspect(r->body).policy.find(f.index_hash), std::string::npos);  // only the page's own hash
}

// Three ways to fail: a record without an index to fall back on, bytes that aren't Brotli, and
// good data whose recorded size is one too large. The last one decompresses without error and is
// caught by the size comparison alone.
TEST(ServeAsset, BrokenRecordIsAnError) {
  Fixture f;
  std::vector<kontekst::EmbeddedFile> no_index = {f.files[1]};
  EXPECT_FALSE(serve_asset(kontekst::EmbeddedAssets(no_index, {}, {}), CSP, "/x.html").has_value());
  std::vector<kontekst::EmbeddedFile> corrupt = {{"/index.html", "not brotli", INDEX.size(), "text/html"}};
  EXPECT_FALSE(serve_asset(kontekst::EmbeddedAssets(corrupt, {}, {}), CSP, "/index.html").has_value());
  std::vector<kontekst::EmbeddedFile> wrong_size = {
      {"/index.html", f.index_br, INDEX.size() + 1, "text/html"}};
  EXPECT_FALSE(serve_asset(kontekst::EmbeddedAssets(wrong_size, {}, {}), CSP, "/index.html").has_value());
}

// Neither script-src nor style-src exists in the first policy, so both are appended after img-src
// and begin with the 'self' taken from default-src.
TEST(PolicyWithSources, AddsToTheRightDirectives) {
  const std::vector<std::string_view> hashes = {"'sha256-A'"};
  const std::vector<std::string> nonces = {"N"};
  EXPECT_EQ(policy_with_sources("default-src 'self'; img-src data:", hashes, nonces),
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-A'; style-src 'self' 'nonce-N'");
  // With no sources to add, splitting and joining must give back the same text.
  EXPECT_EQ(policy_with_sources(CSP, {}, {}), CSP);
}

}  // namespace
}  // namespace shell::core
