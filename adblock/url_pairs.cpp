#include "adblock/url_pairs.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adblock {

void UrlPairSet::add(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) present_[slot_of(text[i - 1], text[i])] = 1;
}

void UrlPairSet::add_lowered(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t pairs = text.size() < 2 ? 0 : text.size() - 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  alignas(16) std::uint8_t slots[16];
  for (; i + 16 <= pairs; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
    const __m128i turned = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(first, 3), _mm_set1_epi8(char(0xf8))),
                                        _mm_and_si128(_mm_srli_epi16(first, 5), _mm_set1_epi8(0x07)));
    _mm_store_si128(reinterpret_cast<__m128i*>(slots), _mm_xor_si128(turned, second));
    for (std::uint8_t slot : slots) present_[slot] = 1;
  }
#endif
  for (; i < pairs; ++i) present_[combine(bytes[i], bytes[i + 1])] = 1;
}

std::uint32_t UrlPairSet::sample_of(std::initializer_list<std::string_view> texts) {
  return sample_of_all(texts);
}

void UrlPairSet::Sampler::add(std::string_view text) {
  // Each rule's texts pass through here while the image is written: the previous byte is carried over
  // lowered, and a slot seen before (slot 0 counts as seen from the start) leaves the count as it is, without
  // a branch on the slot.
  if (text.size() < 2) return;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::uint8_t previous = lowered(static_cast<char>(bytes[0]));
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::uint8_t current = lowered(static_cast<char>(bytes[i]));
    const std::uint8_t slot = combine(previous, current);
    previous = current;
    std::uint64_t& word = seen_[slot >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (slot & 63u);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    slots_[count_] = slot;  // kept only when fresh; at most 255 slots are, so count_ stays within slots_
    count_ += fresh ? 1 : 0;
  }
}

std::uint32_t UrlPairSet::Sampler::sample() const {
  if (count_ == 0) return 0;
  std::uint32_t sample = 0;
  for (std::size_t s = 0; s < 4; ++s) sample |= std::uint32_t{slots_[(count_ - 1) * s / 3]} << (8 * s);
  return sample;
}

}  // namespace adblock
