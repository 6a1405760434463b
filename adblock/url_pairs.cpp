#include "adblock/url_pairs.hpp"

#include <array>

namespace adblock {

namespace {

// 256 bytes from a fixed 64-bit mixer, with each capital letter given its small letter's code.
constexpr std::array<std::uint8_t, 256> BYTE_CODES = [] {
  std::array<std::uint8_t, 256> codes{};
  std::uint64_t state = 0x2545f4914f6cdd1dull;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    codes[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
  for (std::size_t c = 'A'; c <= 'Z'; ++c) codes[c] = codes[c + 32];
  return codes;
}();

// The slot of a pair: the first byte's code turned by one bit, then the second byte's code.
std::uint8_t combine(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint8_t>(((first << 1) | (first >> 7)) ^ second);
}

std::uint8_t code_of(char c) { return BYTE_CODES[static_cast<unsigned char>(c)]; }

}  // namespace

std::uint8_t UrlPairSet::slot_of(char first, char second) { return combine(code_of(first), code_of(second)); }

void UrlPairSet::add(std::string_view text) {
  if (text.empty()) return;
  std::uint8_t previous = code_of(text[0]);
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::uint8_t current = code_of(text[i]);
    present_[combine(previous, current)] = 1;
    previous = current;
  }
}

std::uint32_t UrlPairSet::sample_of(std::initializer_list<std::string_view> texts) {
  return sample_of_all(texts);
}

void UrlPairSet::Sampler::add(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::uint8_t slot = slot_of(text[i - 1], text[i]);
    if (slot != 0 && !seen_[slot]) {
      seen_[slot] = true;
      slots_[count_++] = slot;
    }
  }
}

std::uint32_t UrlPairSet::Sampler::sample() const {
  if (count_ == 0) return 0;
  std::uint32_t sample = 0;
  for (std::size_t s = 0; s < 4; ++s) sample |= std::uint32_t{slots_[(count_ - 1) * s / 3]} << (8 * s);
  return sample;
}

}  // namespace adblock
