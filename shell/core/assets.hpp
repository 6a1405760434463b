// Serving the embedded pages at the local origin. Qt-free: the scheme handler passes the request's path
// and replies with what comes back.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kontekst/embedded_assets.hpp"

namespace shell::core {

struct ServedAsset {
  std::string path;  // the file served ("/index.html" for a path that names no file)
  std::string mime_type;
  std::string body;
};

// Serves `request_path` ("/settings.html", "/arkiv.html?id=7"; query and fragment are ignored, "/" is
// "/index.html"); a path that names no file gets /index.html. An HTML page gets, on every call, a fresh
// random nonce for each style-nonce placeholder of its <style> start tags, and the policy `csp` inserted
// as <meta http-equiv="Content-Security-Policy" content="…"> as the first element of <head>, with those
// nonces added to style-src and the global and the page's script hashes to script-src. Other files are
// served as packed. Fails only when the record is broken (no index.html, a file that does not decompress).
std::expected<ServedAsset, std::string> serve_asset(const kontekst::EmbeddedAssets& assets,
                                                    std::string_view csp, std::string_view request_path);

// The policy with `script_hashes` appended to script-src and "'nonce-<n>'" for each of `style_nonces` to
// style-src (a directive that is missing is added).
std::string policy_with_sources(std::string_view csp, std::span<const std::string_view> script_hashes,
                                std::span<const std::string> style_nonces);

}  // namespace shell::core
