// Test-only: makes minisign keys and signatures with libsodium, in the layouts minisign itself writes, so
// tests can sign fixtures (and spoil them in chosen ways) without the minisign tool.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/minisign.hpp"

namespace shell::minisign::testing {

struct SigningKey {
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

  static SigningKey generate() {
    if (sodium_init() < 0) std::abort();
    SigningKey k;
    crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
    randombytes_buf(k.key_id.data(), k.key_id.size());
    return k;
  }

  // The public-key file (two lines) and its Base64 form (the Context's `pubkey`).
  std::string public_key_file() const {
    std::vector<std::uint8_t> raw = {'E', 'd'};
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), public_key.begin(), public_key.end());
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", key_id[7 - i]);
    return "untrusted comment: minisign public key: " + std::string(hex) + "\n" + base64_encode(raw) + "\n";
  }
  std::string public_key_base64() const {
    const std::string file = public_key_file();
    return base64_encode({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  }
};

// What to spoil in a signature made by `sign`.
struct Spoil {
  bool wrong_key_id = false;
  bool broken_global_signature = false;
  std::string algorithm;  // empty: the one asked for; else these two characters are written instead

  static Spoil key_id() {
    Spoil s;
    s.wrong_key_id = true;
    return s;
  }
  static Spoil global_signature() {
    Spoil s;
    s.broken_global_signature = true;
    return s;
  }
  static Spoil algorithm_tag(std::string tag) {
    Spoil s;
    s.algorithm = std::move(tag);
    return s;
  }
};

// The .minisig text for a message: the file itself ("Ed") or its BLAKE2b-512 digest ("ED").
inline std::string sign_message(const SigningKey& key, std::span<const std::uint8_t> message,
                                std::string_view algorithm, std::string_view trusted_comment,
                                const Spoil& spoil = {}) {
  std::array<std::uint8_t, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), key.secret_key.data());

  const std::string tag = spoil.algorithm.empty() ? std::string(algorithm) : spoil.algorithm;
  std::vector<std::uint8_t> line = {static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1])};
  KeyId id = key.key_id;
  if (spoil.wrong_key_id) id[0] ^= 0x01;
  line.insert(line.end(), id.begin(), id.end());
  line.insert(line.end(), sig.begin(), sig.end());

  std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                       key.secret_key.data());
  if (spoil.broken_global_signature) global[10] ^= 0x40;

  return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64_encode(global) + "\n";
}

// The .minisig text of `file` with algorithm "Ed" (the file itself) or "ED" (its BLAKE2b-512 digest).
inline std::string sign(const SigningKey& key, std::string_view file, std::string_view algorithm,
                        std::string_view trusted_comment, const Spoil& spoil = {}) {
  std::vector<std::uint8_t> message(file.begin(), file.end());
  if (algorithm == "ED") {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    message.assign(digest.begin(), digest.end());
  }
  return sign_message(key, message, algorithm, trusted_comment, spoil);
}

inline std::string base64_of(std::string_view text) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace shell::minisign::testing
