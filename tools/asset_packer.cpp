#include "tools/asset_packer.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "kontekst/embedded_assets.hpp"
#include "shell/core/html_scan.hpp"

namespace tarvo::tools {
namespace {

std::expected<std::string, std::string> mime_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  return std::unexpected("no MIME type for " + std::string(path));
}

std::expected<std::string, std::string> compress(std::string_view path, std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::unexpected("cannot compress " + std::string(path));
  out.resize(size);
  return out;
}

// A C++ string literal of arbitrary bytes: octal escapes (at most three digits, so a following digit can
// never join them), split into pieces the compiler concatenates.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column > 100) {
      out += "\"\n    \"";
      column = 0;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      column += 2;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {  // '?' kept out: no trigraph can form
      out += static_cast<char>(c);
      ++column;
    } else {
      const char oct[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                          static_cast<char>('0' + (c & 7))};
      out.append(oct, 4);
      column += 4;
    }
  }
  return out + "\"";
}

}  // namespace

std::string normalise_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string csp_hash_source(std::string_view text) {
  const std::string normalised = normalise_line_endings(text);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(normalised.data()), normalised.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::expected<std::string, std::string> page_script_hash(std::string_view path, std::string_view html) {
  auto outline = shell::core::scan_html(html);
  if (!outline) return std::unexpected(std::string(path) + ": " + outline.error());

  std::vector<const shell::core::RawTextElement*> inline_scripts;
  for (const auto& s : outline->scripts)
    if (!s.has_src) inline_scripts.push_back(&s);
  if (inline_scripts.size() != 1)
    return std::unexpected(std::string(path) + ": a page needs exactly one inline <script> element, found " +
                           std::to_string(inline_scripts.size()));

  for (const auto& style : outline->styles) {
    if (shell::core::start_tag(html, style).find(kontekst::STYLE_NONCE_PLACEHOLDER) == std::string_view::npos)
      return std::unexpected(std::string(path) + ": <style> element at offset " +
                             std::to_string(style.tag_begin) + " lacks " +
                             std::string(kontekst::STYLE_NONCE_PLACEHOLDER));
  }
  return csp_hash_source(shell::core::element_content(html, *inline_scripts.front()));
}

std::expected<PackedAssets, std::string> pack(std::vector<InputFile> inputs) {
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium does not start"));
  std::sort(inputs.begin(), inputs.end(),
            [](const InputFile& a, const InputFile& b) { return a.path < b.path; });

  PackedAssets out;
  std::set<std::string> seen;
  for (const InputFile& in : inputs) {
    if (!in.path.starts_with('/')) return std::unexpected("path must start with '/': " + in.path);
    if (!seen.insert(in.path).second) return std::unexpected("file given twice: " + in.path);
    auto mime = mime_type_for(in.path);
    if (!mime) return std::unexpected(mime.error());
    if (mime->starts_with("text/html")) {
      auto hash = page_script_hash(in.path, in.bytes);
      if (!hash) return std::unexpected(hash.error());
      out.page_hashes.push_back({in.path, {std::move(*hash)}});
    } else if (mime->starts_with("text/javascript")) {
      out.global_hashes.push_back(csp_hash_source(in.bytes));
    }
    auto packed = compress(in.path, in.bytes);
    if (!packed) return std::unexpected(packed.error());
    out.files.push_back({in.path, std::move(*packed), in.bytes.size(), std::move(*mime)});
  }
  return out;
}

std::string emit_header(std::string_view ns) {
  std::ostringstream h;
  h << "// Generated by tools/pack_assets.cpp. Do not edit.\n#pragma once\n\n"
    << "#include \"kontekst/embedded_assets.hpp\"\n\nnamespace " << ns << " {\n\n"
    << "// The pages and scripts packed into the program, with their script hashes.\n"
    << "const kontekst::EmbeddedAssets& packed_assets();\n\n}  // namespace " << ns << "\n";
  return h.str();
}

std::string emit_source(std::string_view ns, std::string_view header_name, const PackedAssets& assets) {
  std::ostringstream s;
  s << "// Generated by tools/pack_assets.cpp. Do not edit.\n#include \"" << header_name << "\"\n\n"
    << "#include <string_view>\n\nnamespace " << ns << " {\nnamespace {\n\n"
    << "using namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < assets.page_hashes.size(); ++i) {
    s << "constexpr std::string_view page_hashes_" << i << "[] = {";
    for (const std::string& h : assets.page_hashes[i].second) s << literal(h) << "sv, ";
    s << "};\n";
  }
  if (!assets.files.empty()) {
    s << "\nconstexpr kontekst::EmbeddedFile files[] = {\n";
    for (const PackedFile& f : assets.files)
      s << "    {" << literal(f.path) << "sv,\n     " << literal(f.brotli) << "sv,\n     " << f.unpacked_size
        << ", " << literal(f.mime_type) << "sv},\n";
    s << "};\n";
  }
  if (!assets.global_hashes.empty()) {
    s << "\nconstexpr std::string_view global_hashes[] = {\n";
    for (const std::string& h : assets.global_hashes) s << "    " << literal(h) << "sv,\n";
    s << "};\n";
  }
  if (!assets.page_hashes.empty()) {
    s << "\nconstexpr kontekst::PageScriptHashes page_hashes[] = {\n";
    for (std::size_t i = 0; i < assets.page_hashes.size(); ++i)
      s << "    {" << literal(assets.page_hashes[i].first) << "sv, page_hashes_" << i << "},\n";
    s << "};\n";
  }
  s << "\n}  // namespace\n\nconst kontekst::EmbeddedAssets& packed_assets() {\n"
    << "  static const kontekst::EmbeddedAssets assets(" << (assets.files.empty() ? "{}" : "files") << ", "
    << (assets.global_hashes.empty() ? "{}" : "global_hashes") << ", "
    << (assets.page_hashes.empty() ? "{}" : "page_hashes") << ");\n  return assets;\n}\n\n}  // namespace "
    << ns << "\n";
  return s.str();
}

}  // namespace tarvo::tools
