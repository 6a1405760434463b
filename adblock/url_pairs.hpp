// Byte pairs of texts, hashed to 256 slots: a cheap necessary condition for "this text occurs in that URL".
// Every pair of a text that occurs in a URL is a pair of that URL, so a rule (or regex) whose needed texts
// have a pair the URL lacks cannot match it. Pairs are taken with A-Z lowered, as the URL is tested lowered.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace adblock {

class UrlPairSet {
 public:
  // Slot 0 is always present, so a sample slot of 0 asks for nothing.
  UrlPairSet() { present_[0] = 1; }
  explicit UrlPairSet(std::string_view text) : UrlPairSet() { add(text); }
  void add(std::string_view text);
  // `add` for a text without capital letters A-Z (a lowered URL): the same pairs, sixteen at a time.
  void add_lowered(std::string_view text);

  // The slot of the pair (first, second), letters lowered: the first byte turned left by three bits, then
  // the second added in. Over the bytes URLs are made of it spreads the pairs about evenly, and it is cheap
  // to take sixteen at a time.
  static std::uint8_t slot_of(char first, char second) { return combine(lowered(first), lowered(second)); }
  // Four slots (one per byte) spread over the distinct pairs of `texts`, each of which a match needs to
  // find; 0 when they have no pair.
  static std::uint32_t sample_of(std::initializer_list<std::string_view> texts);
  template <typename Texts>
  static std::uint32_t sample_of_all(const Texts& texts) {
    Sampler sampler;
    for (std::string_view text : texts) sampler.add(text);
    return sampler.sample();
  }

  bool has(std::uint8_t slot) const { return present_[slot] != 0; }
  // Whether every slot of `sample` (one per byte) is present.
  bool has_all(std::uint32_t sample) const {
    return (present_[sample & 0xffu] & present_[(sample >> 8) & 0xffu] & present_[(sample >> 16) & 0xffu] &
            present_[sample >> 24]) != 0;
  }

  class Sampler {
   public:
    void add(std::string_view text);
    std::uint32_t sample() const;

   private:
    std::uint8_t slots_[256];
    std::size_t count_ = 0;
    std::uint64_t seen_[4] = {1, 0, 0, 0};  // one bit per slot; slot 0 is never taken
  };

 private:
  static std::uint8_t combine(std::uint8_t first, std::uint8_t second) {
    return static_cast<std::uint8_t>(((first << 3) | (first >> 5)) ^ second);
  }
  static std::uint8_t lowered(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + ('a' - 'A')) : b;
  }

  std::uint8_t present_[256] = {};
};

}  // namespace adblock
