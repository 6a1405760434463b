// The build step that packs the program's pages into it: each file Brotli-compressed, the script hashes
// the content-security policy needs, and C++ tables for the embedded-assets record.
//
// Rules a page must keep to be packed (each break is a build error naming the page):
// - exactly one inline <script> element (one without src); its hash lets exactly that script run;
// - every <style> element carries the style-nonce placeholder, or the policy drops the style.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo::tools {

// Carriage return + line feed, and a lone carriage return, become a line feed: the text the browser's
// parser hands to the hash check.
std::string normalise_line_endings(std::string_view text);

// "'sha256-<44 Base64 characters>'" of the line-ending-normalised text.
std::string csp_hash_source(std::string_view text);

// The hash source of the page's one inline script, after checking the page's rules.
std::expected<std::string, std::string> page_script_hash(std::string_view path, std::string_view html);

struct InputFile {
  std::string path;  // under the local origin: "/index.html", "/vendor/marked.min.js"
  std::string bytes;
};

struct PackedFile {
  std::string path;
  std::string brotli;
  std::size_t unpacked_size = 0;
  std::string mime_type;
};

struct PackedAssets {
  std::vector<PackedFile> files;           // sorted by path
  std::vector<std::string> global_hashes;  // one per script file (.js), in path order
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;  // per HTML page, path order
};

// Packs the files: .html pages get a page hash, .js files a global hash (every page may load them).
// Fails on a page that breaks the rules, a file type it has no MIME type for, or a path given twice.
std::expected<PackedAssets, std::string> pack(std::vector<InputFile> inputs);

// C++ for the packed tables: a header declaring `const kontekst::EmbeddedAssets& packed_assets();` in
// namespace `ns`, and the source defining it.
std::string emit_header(std::string_view ns);
std::string emit_source(std::string_view ns, std::string_view header_name, const PackedAssets& assets);

}  // namespace tarvo::tools
