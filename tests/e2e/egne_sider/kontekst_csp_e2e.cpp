// The pages' policy as the real web engine enforces it: pages packed by the build step and served by the
// local-origin server, loaded in Qt WebEngine at tarvo://tarvo.localhost/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEngineProfile>
#include <optional>

#include "kontekst/kontekst.hpp"
#include "tests/e2e/fixture/lokal_side.hpp"
#include "tools/asset_packer.hpp"

namespace {

// The probes every fixture page reports: which scripts ran, whether the nonced style applied.
constexpr const char* PROBE =
    "JSON.stringify({inline: !!window.inlineRan, lib: !!window.libRan, handler: !!window.handlerRan,"
    " style: getComputedStyle(document.getElementById('s')).color})";

const std::string PAGE =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<script src=\"lib.js\"></script>\n"
    "<style nonce=\"__TARVO_STYLE_NONCE__\">#s { color: rgb(1, 2, 3); }</style>\n</head>\n<body>\n"
    "<p id=\"s\">s</p><button id=\"b\" onclick=\"window.handlerRan = true\">b</button>\n"
    "<script>\r\n  window.inlineRan = true;\r\n  "
    "document.getElementById('b').click();\r\n</script>\n</body>\n</html>\n";

constexpr const char* ALL_RAN = R"j({"inline":true,"lib":true,"handler":false,"style":"rgb(1, 2, 3)"})j";
constexpr const char* INLINE_REFUSED =
    R"j({"inline":false,"lib":true,"handler":false,"style":"rgb(1, 2, 3)"})j";

std::optional<QString> load_and_probe(QWebEngineProfile* profile, const QString& url) {
  QWebEnginePage page(profile);
  if (!tarvo::e2e::last_side(page, QUrl(url), 30000)) return std::nullopt;
  const auto result = tarvo::e2e::kjor_js(page, PROBE, 30000);
  if (!result) return std::nullopt;
  return result->toString();
}

TEST(KontekstCsp, PagesRunOnlyTheirHashedScriptsAndNoncedStyles) {
  tarvo::e2e::registrer_tarvo_skjema();
  static int argc = 1;
  static char arg0[] = "kontekst_csp_e2e";
  static char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);

  // The record as the build makes it, plus a page whose inline script changed after it was hashed.
  auto packed = tarvo::tools::pack(
      {{"/index.html", PAGE}, {"/lib.js", "window.libRan = true;\r\n"}, {"/stale.html", PAGE}});
  ASSERT_TRUE(packed.has_value()) << packed.error();
  std::string changed = PAGE;
  changed.replace(changed.find("window.inlineRan = true;"), 24, "window.inlineRan = 1;");
  auto repacked = tarvo::tools::pack({{"/stale.html", changed}});
  ASSERT_TRUE(repacked.has_value());

  std::vector<kontekst::EmbeddedFile> files;
  for (const auto& f : packed->files) files.push_back({f.path, f.brotli, f.unpacked_size, f.mime_type});
  files[2].brotli = repacked->files[0].brotli;
  files[2].unpacked_size = repacked->files[0].unpacked_size;
  std::vector<std::string_view> globals(packed->global_hashes.begin(), packed->global_hashes.end());
  std::vector<std::vector<std::string_view>> hash_lists;
  for (const auto& [path, hashes] : packed->page_hashes)
    hash_lists.emplace_back(hashes.begin(), hashes.end());
  std::vector<kontekst::PageScriptHashes> pages;
  for (std::size_t i = 0; i < packed->page_hashes.size(); ++i)
    pages.push_back({packed->page_hashes[i].first, hash_lists[i]});

  auto ctx = kontekst::generer_kontekst(kontekst::EmbeddedAssets(files, globals, pages));
  ASSERT_TRUE(ctx.has_value());
  auto* profile = new QWebEngineProfile(&app);
  auto* server = new tarvo::e2e::LokalServer(ctx->assets, ctx->csp);
  server->setParent(&app);
  profile->installUrlSchemeHandler("tarvo", server);

  const auto fresh = load_and_probe(profile, "tarvo://tarvo.localhost/index.html");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->toStdString(), ALL_RAN);

  // The stale hash no longer admits the page's script; the script file still runs by its own.
  const auto stale = load_and_probe(profile, "tarvo://tarvo.localhost/stale.html");
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->toStdString(), INLINE_REFUSED);

  // A mistyped page falls back to the chrome page, policy and all.
  const auto fallback = load_and_probe(profile, "tarvo://tarvo.localhost/finnes-ikke.html");
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->toStdString(), ALL_RAN);
  delete profile;
}

}  // namespace
