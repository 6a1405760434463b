/*
 * Turns a request path into a file from the embedded record, unpacks it and, for HTML, writes a
 * content security policy into the page. serve_asset drives the steps: normalise the path, find
 * the file or fall back to the index, decompress, then prepare_page. That last step puts new
 * nonces into the style tags and passes the same nonces, with the script hashes, to
 * policy_with_sources, so page and policy agree. No state is kept between calls apart from the
 * one-time libsodium initialisation. Errors travel back as text in std::expected.
 */
#include "shell/core/assets.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <vector>

#include "shell/core/html_scan.hpp"

namespace shell::core {
namespace {

constexpr std::string_view INDEX = "/index.html";

// Encodes 16 random bytes as 24 base64 characters with padding; the array has room for the
// terminating NUL, which the conversion to std::string relies on. The static makes sodium_init run
// before the first random bytes are drawn.
std::string fresh_nonce() {
  // sodium_init may be called more than once and from several threads; it returns 1 when already done.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
  return text;
}

// Makes the text fit for a double-quoted attribute. Single quotes stay as they are, so CSP words
// such as 'self' remain readable. The input is read once, so the '&' of an inserted entity isn't
// escaped again.
std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Without a space find gives npos and substr returns the whole directive, which is right for one
// that has no values.
std::string_view directive_name(std::string_view directive) {
  return directive.substr(0, directive.find(' '));
}

// The request path without query and fragment; "" and "/" are the index page.
std::string normalise_path(std::string_view request_path) {
  // Cutting at the first '?' or '#' comes before the empty check, so "?id=7" also becomes the
  // index page. Dot segments and letter case are left alone.
  std::string_view p = request_path.substr(0, request_path.find_first_of("?#"));
  if (p.empty() || p == "/") return std::string(INDEX);
  if (!p.starts_with('/')) return "/" + std::string(p);
  return std::string(p);
}

std::expected<std::string, std::string> decompress(const kontekst::EmbeddedFile& file) {
  std::string out(file.unpacked_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written. Data longer
  // than unpacked_size makes the decoder fail, and shorter data is caught by the size comparison.
  std::size_t size = out.size();
  const auto rc =
      BrotliDecoderDecompress(file.brotli.size(), reinterpret_cast<const uint8_t*>(file.brotli.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != file.unpacked_size)
    return std::unexpected("embedded file " + std::string(file.path) + " does not decompress");
  return out;
}

// A replacement at an offset in the original HTML; with erase at 0 it is a pure insertion.
struct Edit {
  std::size_t at;
  std::size_t erase;
  std::string insert;
};

// Nonces for the style placeholders and the policy as the first element of <head>.
std::expected<std::string, std::string> prepare_page(const kontekst::EmbeddedAssets& assets,
                                                     std::string_view csp, std::string_view path,
                                                     const std::string& html) {
  auto outline = scan_html(html);
  if (!outline) return std::unexpected("embedded page " + std::string(path) + ": " + outline.error());

  // Edits are gathered first and applied in one pass, because changing the text at once would
  // shift the offsets that the outline reported.
  std::vector<Edit> edits;
  std::vector<std::string> nonces;
  for (const RawTextElement& style : outline->styles) {
    // Only the start tag is touched: the content and every script stay byte for byte as hashed.
    const std::string_view tag = start_tag(html, style);
    for (std::size_t at = tag.find(kontekst::STYLE_NONCE_PLACEHOLDER); at != std::string_view::npos;
         at = tag.find(kontekst::STYLE_NONCE_PLACEHOLDER, at + 1)) {
      // The nonce is stored for the policy and written into the tag from the same string; a
      // mismatch would make the browser reject the style element under its nonce. Each placeholder
      // gets its own.
      nonces.push_back(fresh_nonce());
      edits.push_back({style.tag_begin + at, kontekst::STYLE_NONCE_PLACEHOLDER.size(),
                       "nonce=\"" + nonces.back() + "\""});
    }
  }

  // Global hashes come first, then those recorded for this page, so another page's inline scripts
  // gain nothing here.
  std::vector<std::string_view> hashes(assets.global_hashes().begin(), assets.global_hashes().end());
  for (std::string_view h : assets.page_hashes(path)) hashes.push_back(h);
  const std::string policy = policy_with_sources(csp, hashes, nonces);
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
  // Without a <head> tag the parser opens the head at the first element, after <html> or the doctype.
  const std::size_t meta_at = outline->head_content_begin.value_or(
      outline->html_content_begin.value_or(outline->doctype_end.value_or(0)));
  edits.push_back({meta_at, 0, meta});

  // The policy edit was added last but usually belongs before the styles, and the copy loop below
  // needs ascending offsets, or e.at - copied would wrap around.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  // An inserted nonce attribute is 32 characters: 7 for nonce=", 24 for the value and 1 for the
  // closing quote. The removed placeholders make this an upper bound.
  out.reserve(html.size() + meta.size() + nonces.size() * 32);
  std::size_t copied = 0;
  for (const Edit& e : edits) {
    // Copies the untouched text between the previous edit and this one; moving copied past e.erase
    // is what drops the placeholder.
    out.append(html, copied, e.at - copied);
    out += e.insert;
    copied = e.at + e.erase;
  }
  out.append(html, copied);
  return out;
}

}  // namespace

std::string policy_with_sources(std::string_view csp, std::span<const std::string_view> script_hashes,
                                std::span<const std::string> style_nonces) {
  std::vector<std::string> directives;
  // With no further ';' end becomes csp.size() and start moves one past it, ending the loop. An
  // empty policy or a trailing ';' gives an empty piece, which is skipped.
  for (std::size_t start = 0; start <= csp.size();) {
    const std::size_t end = std::min(csp.find(';', start), csp.size());
    if (const std::string_view d = trim(csp.substr(start, end - start)); !d.empty())
      directives.emplace_back(d);
    start = end + 1;
  }
  auto find = [&](std::string_view name) {
    return std::find_if(directives.begin(), directives.end(),
                        [&](const std::string& d) { return directive_name(d) == name; });
  };
  // A directive that is missing falls back to default-src: start it from there so adding our sources
  // does not take away what default-src allowed.
  auto add = [&](std::string_view name, const std::vector<std::string>& sources) {
    // With nothing to add, the policy must not gain a directive.
    if (sources.empty()) return;
    auto it = find(name);
    if (it == directives.end()) {
      std::string d(name);
      // "default-src 'self'" gives a new "script-src 'self'" before the hashes follow. With no
      // default-src the directive starts with its name alone.
      if (auto def = find("default-src"); def != directives.end())
        d += def->substr(std::string_view("default-src").size());
      directives.push_back(std::move(d));
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = directives.end() - 1;
    }
    for (const std::string& s : sources) *it += " " + s;
  };
  // Scripts come before styles, which fixes the order in which missing directives are appended.
  add("script-src", std::vector<std::string>(script_hashes.begin(), script_hashes.end()));
  std::vector<std::string> nonce_sources;
  for (const std::string& n : style_nonces) nonce_sources.push_back("'nonce-" + n + "'");
  add("style-src", nonce_sources);

  std::string out;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (i > 0) out += "; ";
    out += directives[i];
  }
  return out;
}

std::expected<ServedAsset, std::string> serve_asset(const kontekst::EmbeddedAssets& assets,
                                                    std::string_view csp, std::string_view request_path) {
  std::string path = normalise_path(request_path);
  const kontekst::EmbeddedFile* file = assets.find(path);
  if (file == nullptr) {
    // A path that names no file (a mistyped internal page) gets the chrome page.
    path = INDEX;
    file = assets.find(path);
    if (file == nullptr) return std::unexpected(std::string("embedded assets have no /index.html"));
  }
  auto body = decompress(*file);
  if (!body) return std::unexpected(body.error());
  // A prefix test, because the recorded type may carry a parameter such as "; charset=utf-8".
  if (file->mime_type.starts_with("text/html")) {
    auto page = prepare_page(assets, csp, path, *body);
    if (!page) return std::unexpected(page.error());
    body = std::move(*page);
  }
  return ServedAsset{std::move(path), std::string(file->mime_type), std::move(*body)};
}

}  // namespace shell::core
