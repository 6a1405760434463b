// Shared helpers of the filter engine. The whole engine lives in namespace `adblock` (nested namespaces only
// where a module's functions would otherwise clash, as in `adblock::url_parser`); nothing here uses Qt.
//
// - SeaHash: the engine's one hash for tokens, domains, hostnames, entities and rule lines.
// - The tokenizer and its fixed-size TokenBuffer, shared by requests and rules so that both sides agree.
// - Unicode helpers: White_Space trimming, UTF-8 stepping, the token-character test.
// - Wrappers around libpsl (registrable domains) and libidn2 (IDNA ToASCII).
//
// Everything here is thread-safe and allocation-free unless the return type says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace adblock {

// SeaHash (64-bit, standard seeds) of the bytes. seahash("") is not 0.
std::uint64_t seahash(std::string_view bytes) noexcept;

// The token hash: SeaHash of the token's UTF-8 bytes. The token index compares its low 32 bits.
inline std::uint64_t token_hash(std::string_view bytes) noexcept { return seahash(bytes); }

// Fixed room for token hashes, filled in place by `tokenize`; reused from request to request and rule to
// rule. The tokenizer stops at MAX_TOKENS so that one slot is always left for a trailing entry (the request's
// 0, a rule's scheme token).
struct TokenBuffer {
  static constexpr std::size_t CAPACITY = 256;
  static constexpr std::size_t MAX_TOKENS = 255;

  std::array<std::uint64_t, CAPACITY> hashes;
  std::uint32_t count = 0;

  void clear() noexcept { count = 0; }
  // Appends when there is room; false (and nothing stored) when all CAPACITY slots are used.
  bool push(std::uint64_t hash) noexcept {
    if (count >= CAPACITY) return false;
    hashes[count++] = hash;
    return true;
  }
  std::span<const std::uint64_t> view() const noexcept { return {hashes.data(), count}; }
};

// Appends the token hashes of `text` to `out` (it does not clear it). A token is a run of token characters
// (see is_token_char) of at least 2 bytes that neither touches a '*' on either side; tokenizing stops once
// `out` holds MAX_TOKENS hashes (a token in progress is then dropped). `skip_first_token` drops a token that
// begins at byte 0; `skip_last_token` drops a token that reaches the end of the text.
void tokenize(std::string_view text, bool skip_first_token, bool skip_last_token, TokenBuffer& out) noexcept;
// The same, one character at a time: what `tokenize` does for a text with bytes beyond ASCII (it takes an
// ASCII text 64 bytes at a time).
void tokenize_by_character(std::string_view text, bool skip_first_token, bool skip_last_token,
                           TokenBuffer& out) noexcept;

// ---- Unicode -------------------------------------------------------------------------------------------

// One decoded character: its code point and how many bytes it took. Invalid UTF-8 decodes as U+FFFD taking
// one byte, so that every walk over foreign text makes progress and stays on the text.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
// Decodes the character starting at byte `pos` (< text.size()).
Utf8Char decode_utf8_at(std::string_view text, std::size_t pos) noexcept;

// Unicode White_Space (not the locale's isspace).
bool is_unicode_whitespace(char32_t c) noexcept;
// `text` without leading and trailing Unicode White_Space. The view points into `text`.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// Token characters: ASCII letters and digits, '%', and beyond ASCII the characters with the Unicode
// Alphabetic property or of general category Nd, Nl or No.
bool is_token_char(char32_t c) noexcept;

// ASCII helpers: only A-Z are changed; every other byte stays.
bool is_ascii(std::string_view text) noexcept;
std::string ascii_lowercase(std::string_view text);
void ascii_lowercase_in_place(std::string& text) noexcept;

// ---- Library wrappers ----------------------------------------------------------------------------------

// Byte offset within `host` at which its registrable domain (public suffix plus one label, libpsl's built-in
// list including its private section) starts; the domain always runs to the end of the host. Nothing when the
// lookup gives no domain: the host is itself a public suffix ("com", "localhost"), has no dot, is empty, or
// starts with a dot. IPv4 dotted literals and bracketed IPv6 literals count as one whole domain (offset 0):
// without that, 10.0.3.4 and 192.168.3.4 would share the "domain" 3.4.
std::optional<std::size_t> registrable_domain(std::string_view host);
// The same, with "no domain" meaning the whole host: the offset the engine uses everywhere.
inline std::size_t registrable_domain_offset(std::string_view host) {
  return registrable_domain(host).value_or(0);
}

// IDNA (UTS #46 ToASCII, non-transitional, without the STD3 ASCII rules) of one host name. An all-ASCII host
// is only ASCII-lower-cased (no validation: rule hosts such as "mkto-*.com" must survive). Nothing when the
// conversion of a non-ASCII host fails or yields an empty text.
std::optional<std::string> idna_to_ascii(std::string_view host);

}  // namespace adblock
