// The embedded-assets record: the program's own pages and scripts, packed into the program when it is
// built (tools/pack_assets.cpp) and served from the local origin by the shell.
//
// Header-only on purpose: the packed-assets library generated at build time defines its tables against
// these types without linking anything.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kontekst {

// The attribute every <style> element of the pages carries instead of a nonce. The shell replaces it,
// inside <style> start tags only, with nonce="<fresh nonce>" each time it serves the page; the build
// refuses a page with a <style> element that lacks it (the policy would silently drop that style).
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = R"(nonce="__TARVO_STYLE_NONCE__")";

// One packed file. `path` is the absolute path under the local origin ("/index.html",
// "/vendor/marked.min.js"); `brotli` the file's bytes compressed with Brotli; `unpacked_size` their size
// once decompressed; `mime_type` the Content-Type to serve it with (charset included for text).
struct EmbeddedFile {
  std::string_view path;
  std::string_view brotli;
  std::size_t unpacked_size = 0;
  std::string_view mime_type;
};

// The script hashes of one HTML page: content-security-policy hash sources "'sha256-<base64>'" of the
// page's inline script (exactly one for every page the build packs).
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

// A view of the packed tables; cheap to copy, refers to storage that lives for the whole run.
class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  EmbeddedAssets(std::span<const EmbeddedFile> files, std::span<const std::string_view> global_hashes,
                 std::span<const PageScriptHashes> page_hashes)
      : files_(files), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // The file at exactly `path`, or null.
  const EmbeddedFile* find(std::string_view path) const {
    for (const EmbeddedFile& f : files_)
      if (f.path == path) return &f;
    return nullptr;
  }

  std::span<const EmbeddedFile> files() const { return files_; }

  // Hash sources that apply to every page: those of the script files every page may load.
  std::span<const std::string_view> global_hashes() const { return global_hashes_; }

  // Hash sources of the page at `path`; empty for a path that is not an HTML page.
  std::span<const std::string_view> page_hashes(std::string_view path) const {
    for (const PageScriptHashes& p : page_hashes_)
      if (p.path == path) return p.hashes;
    return {};
  }

  std::span<const PageScriptHashes> all_page_hashes() const { return page_hashes_; }

 private:
  std::span<const EmbeddedFile> files_;
  std::span<const std::string_view> global_hashes_;
  std::span<const PageScriptHashes> page_hashes_;
};

}  // namespace kontekst
