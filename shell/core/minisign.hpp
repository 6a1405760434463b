// minisign public keys and signatures, and their verification with libsodium. Qt-free; any thread.
//
// A public key is the two-line key file (untrusted comment, then Base64 of "Ed" ‖ key id ‖ Ed25519 key);
// a signature is the four-line .minisig file (untrusted comment, Base64 of algorithm ‖ key id ‖ signature,
// "trusted comment: " line, Base64 of the global signature over signature ‖ trusted comment). "Ed" signs the
// file itself, "ED" signs its BLAKE2b-512 digest, which lets a download be hashed while it streams to disk.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  std::array<char, 2> algorithm{};  // "Ed" or "ED" when valid; anything else is refused at verification
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix and line end
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};

  bool prehashed() const { return algorithm[0] == 'E' && algorithm[1] == 'D'; }
};

// Parses the text of a public-key file; errors name what is wrong. Line ends may be LF or CRLF.
std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text);
// The same from the Base64 form of the whole file (the Context's `pubkey`).
std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64);

// Parses the text of a .minisig file. The algorithm is not judged here (verify does), so that a signature
// of an unknown kind is refused as such.
std::expected<Signature, std::string> parse_signature(std::string_view file_text);
// The same from the Base64 form of the whole file (the manifest's `signature`).
std::expected<Signature, std::string> parse_signature_base64(std::string_view base64);

// The value of the `file:` field of a trusted comment ("timestamp:…\tfile:NAME\t…"), if it has one.
std::optional<std::string_view> trusted_file_name(std::string_view trusted_comment);

// The BLAKE2b-512 digest of a file fed piece by piece, for "ED" signatures.
class StreamHash {
 public:
  StreamHash();
  void update(std::span<const std::uint8_t> piece);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> finish();

 private:
  crypto_generichash_state state_;
};

// Checks, in order: the signature's algorithm is "Ed" or "ED", its key id is the key's, the signature over
// the message (the whole file for "Ed", its BLAKE2b-512 digest for "ED") and the global signature over the
// signature and the trusted comment. `message` is what the algorithm signs: give the file for "Ed" and the
// 64-byte digest for "ED". The error names the check that failed.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> message);

// Base64 helpers (the original alphabet with padding, as minisign writes it).
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace shell::minisign
