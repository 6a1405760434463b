/*
 * Reads minisign public keys and signatures and checks a message against them with libsodium. The
 * parsers take the text line by line, decode the Base64 lines to fixed sizes and copy out the
 * fields; their Base64 variants first unwrap the whole file text and then call the plain ones.
 * Parsing proves nothing about a signature: that is left to verify(), which needs both parsed
 * values. For a pre-hashed signature its message is the digest that StreamHash gathers piece by
 * piece, for the legacy kind it is the file's own bytes. Failures come back as values, not
 * exceptions.
 */
#include "shell/core/minisign.hpp"

#include <cstring>
#include <vector>

namespace shell::minisign {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
// Without the final space, so a key file whose comment is empty passes; a signature's comment line
// needs the space.
constexpr std::string_view UNTRUSTED_PREFIX_KEY = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// minisign's own limit on the trusted comment.
constexpr std::size_t MAX_TRUSTED_COMMENT = 8192;

bool sodium_ready() {
  // Runs once, at the first call. sodium_init() gives 1 when the library was already started,
  // which is no failure, hence ">= 0".
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits off the next line (without its LF or CRLF); false when no line is left.
bool next_line(std::string_view& rest, std::string_view& line) {
  // Tested before the split, so "a\n" gives the one line "a" and no empty line after it, while
  // "a\n\n" gives "a" and "".
  if (rest.empty()) return false;
  const std::size_t lf = rest.find('\n');
  line = rest.substr(0, lf);
  rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// Decodes Base64 that must give exactly `size` bytes.
template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  auto bytes = base64_decode(text);
  // The size is compared before the copy, which always reads N bytes.
  if (!bytes || bytes->size() != N) return false;
  std::memcpy(out.data(), bytes->data(), N);
  return true;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Three bytes for each four characters and three spare for an incomplete group: a key line of 56
  // characters gets 45 bytes and uses 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so a line break inside the text stops the decoding.
  // Because an end pointer is passed, the call still reports success then, and the comparison of
  // `end` below is what refuses such text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  if (end != text.data() + text.size()) return std::nullopt;  // trailing bytes that are not Base64
  out.resize(length);
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // This length counts the terminating NUL, which is cut off again after the call.
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the terminating NUL
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text) {
  std::string_view rest = file_text, comment, key_line;
  if (!next_line(rest, comment) || !comment.starts_with(UNTRUSTED_PREFIX_KEY)) {
    return std::unexpected("invalid public key: no untrusted comment line");
  }
  if (!next_line(rest, key_line)) return std::unexpected("invalid public key: no key line");
  // Two bytes of algorithm, eight of key id and 32 of key, so the key starts at offset 10.
  std::array<std::uint8_t, 2 + 8 + crypto_sign_PUBLICKEYBYTES> raw{};
  if (!decode_exact(key_line, raw))
    return std::unexpected("invalid public key: the key line is not 42 bytes");
  if (raw[0] != 'E' || raw[1] != 'd') return std::unexpected("invalid public key: unsupported algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64) {
  auto text = base64_decode(base64);
  if (!text) return std::unexpected("invalid public key: not Base64");
  return parse_public_key(*text);
}

std::expected<Signature, std::string> parse_signature(std::string_view file_text) {
  std::string_view rest = file_text, comment, sig_line, trusted_line, global_line;
  if (!next_line(rest, comment) || !comment.starts_with(UNTRUSTED_PREFIX)) {
    return std::unexpected("invalid signature: no untrusted comment line");
  }
  if (!next_line(rest, sig_line)) return std::unexpected("invalid signature: no signature line");
  // Laid out like the key line, with the 64-byte signature in place of the key: 74 bytes.
  std::array<std::uint8_t, 2 + 8 + crypto_sign_BYTES> raw{};
  if (!decode_exact(sig_line, raw)) {
    return std::unexpected("invalid signature: the signature line is not 74 bytes");
  }
  if (!next_line(rest, trusted_line) || !trusted_line.starts_with(TRUSTED_PREFIX)) {
    return std::unexpected("invalid signature: no trusted comment line");
  }
  // The prefix goes before the length is checked and the text stored, because the global signature
  // covers only what follows it.
  trusted_line.remove_prefix(TRUSTED_PREFIX.size());
  if (trusted_line.size() > MAX_TRUSTED_COMMENT)
    return std::unexpected("invalid signature: trusted comment too long");
  Signature sig;
  if (!next_line(rest, global_line) || !decode_exact(global_line, sig.global_signature)) {
    return std::unexpected("invalid signature: the global signature is not 64 bytes");
  }
  // Only empty lines may follow.
  for (std::string_view extra; next_line(rest, extra);) {
    if (!extra.empty())
      return std::unexpected("invalid signature: unexpected text after the global signature");
  }
  // Any two characters are accepted here; verify() decides which algorithms it supports.
  sig.algorithm = {static_cast<char>(raw[0]), static_cast<char>(raw[1])};
  std::memcpy(sig.key_id.data(), raw.data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw.data() + 10, sig.signature.size());
  // Copied, since parse_signature_base64() passes a view of a local text that is gone when it
  // returns.
  sig.trusted_comment = std::string(trusted_line);
  return sig;
}

std::expected<Signature, std::string> parse_signature_base64(std::string_view base64) {
  auto text = base64_decode(base64);
  if (!text) return std::unexpected("invalid signature: not Base64");
  return parse_signature(*text);
}

// Goes through the tab-separated fields and gives the first that starts with "file:". In
// "timestamp:1\tfile:a.zip" the second field starts at 12 and gives "a.zip". The result points
// into the argument, which must outlive it. No signature is checked here, so the name means
// something only after verify() has passed.
std::optional<std::string_view> trusted_file_name(std::string_view trusted_comment) {
  std::size_t start = 0;
  // "<=" lets a comment that ends in a tab be read as having one last, empty field; substr()
  // accepts a start equal to the size.
  while (start <= trusted_comment.size()) {
    const std::size_t tab = trusted_comment.find('\t', start);
    std::string_view field = trusted_comment.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (field.starts_with("file:")) return field.substr(5);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return std::nullopt;
}

StreamHash::StreamHash() {
  (void)sodium_ready();
  // No key, and the full 64 bytes of output. finish() has to ask for the same length, and verify()
  // expects it of a digest.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void StreamHash::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(&state_, piece.data(), piece.size());
}

// Closes the hash state, so it is called once, after the last update().
std::array<std::uint8_t, crypto_generichash_BYTES_MAX> StreamHash::finish() {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> message) {
  if (!sodium_ready()) return std::unexpected("signature check unavailable: libsodium did not start");
  const bool legacy = signature.algorithm[0] == 'E' && signature.algorithm[1] == 'd';
  if (!legacy && !signature.prehashed()) return std::unexpected("unsupported signature algorithm");
  // Compared first so that a wrong key gets a message of its own; the check below would otherwise
  // report it as a changed file.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the signature was made with a different key than the configured public key");
  }
  // Tells a caller who passed the file itself instead of its digest apart from a file that does
  // not match.
  if (signature.prehashed() && message.size() != crypto_generichash_BYTES_MAX) {
    return std::unexpected("signature check misused: a pre-hashed signature needs the file's digest");
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("signature verification failed: the file does not match its signature");
  }
  // The global signature is made over the 64 signature bytes followed by the trusted comment. That
  // ties the comment to this one signature: a comment taken from another signature fails here even
  // if the file check above passed.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("signature verification failed: the trusted comment does not match its signature");
  }
  return {};
}

}  // namespace shell::minisign
