// Feeds outside input through the minisign readers the update facility applies to the release manifest's
// signature and to the configured key, checking what must hold for any input: no crash, no undefined
// behaviour, a signature that parses keeps a trusted comment within minisign's limit and without line
// ends, and verifying it against a key made from the same bytes never crashes.
#include "shell/core/minisign.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sig = shell::minisign::parse_signature(text);
  auto sig64 = shell::minisign::parse_signature_base64(text);
  auto key = shell::minisign::parse_public_key(text);
  (void)shell::minisign::parse_public_key_base64(text);
  for (const auto* s : {sig ? &*sig : nullptr, sig64 ? &*sig64 : nullptr}) {
    if (s == nullptr) continue;
    check(s->trusted_comment.size() <= 8192);
    check(s->trusted_comment.find('\n') == std::string::npos);
    (void)shell::minisign::trusted_file_name(s->trusted_comment);
    shell::minisign::PublicKey k = key ? *key : shell::minisign::PublicKey{};
    k.key_id = s->key_id;  // reach the signature checks
    std::array<std::uint8_t, 64> digest{};
    (void)shell::minisign::verify(
        k, *s,
        s->prehashed() ? std::span<const std::uint8_t>(digest) : std::span<const std::uint8_t>(data, size));
  }
  return 0;
}
