// Feeds one request path (as the local scheme handler passes it: the address's decoded path, "/" when
// empty, with whatever query or fragment text follows) through the asset server over the program's packed
// pages and its content-security policy. Checks what must hold for any input: no crash, no undefined
// behaviour, an answer for every path (a path that names no file gets the chrome page), the file served is
// the one the path names without its query and fragment, and every page carries its policy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "kontekst/kontekst.hpp"
#include "shell/core/assets.hpp"
#include "ui_assets.hpp"

namespace {

std::unique_ptr<kontekst::Context> kontekst_;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto k = kontekst::generer_kontekst(tarvo::ui::packed_assets());
  check(k.has_value());
  kontekst_ = std::make_unique<kontekst::Context>(std::move(*k));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const kontekst::EmbeddedAssets& assets = kontekst_->assets;
  const auto served = shell::core::serve_asset(assets, kontekst_->csp, path);
  check(served.has_value());
  const kontekst::EmbeddedFile* file = assets.find(served->path);
  check(file != nullptr && served->mime_type == file->mime_type);

  // The file the path names, query and fragment cut off; "" and "/" are the chrome page.
  std::string named(path.substr(0, path.find_first_of("?#")));
  if (named.empty() || named == "/") named = "/index.html";
  if (!named.starts_with('/')) named.insert(0, "/");
  check(served->path == (assets.find(named) != nullptr ? named : std::string("/index.html")));

  if (file->mime_type.starts_with("text/html")) {
    check(served->body.find("<meta http-equiv=\"Content-Security-Policy\" content=\"") != std::string::npos);
  } else {
    check(served->body.size() == file->unpacked_size);
  }
  return 0;
}
