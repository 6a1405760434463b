#include "adblock/flatbuffers/hash_index.hpp"

#include <bit>

namespace adblock {

namespace {

constexpr std::uint64_t FX_SEED = 0x517cc1b727220a95ULL;

constexpr std::uint64_t fx_step(std::uint64_t h, std::uint64_t word) {
  return (std::rotl(h, 5) ^ word) * FX_SEED;
}

// Little-endian read of n bytes (n <= 8) independent of the host byte order.
std::uint64_t read_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::uint64_t fx_hash(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  std::uint64_t h = 0;
  while (left >= 8) {
    h = fx_step(h, read_le(p, 8));
    p += 8;
    left -= 8;
  }
  if (left >= 4) {
    h = fx_step(h, read_le(p, 4));
    p += 4;
    left -= 4;
  }
  if (left >= 2) {
    h = fx_step(h, read_le(p, 2));
    p += 2;
    left -= 2;
  }
  if (left >= 1) h = fx_step(h, p[0]);
  // The 0xff finishing step is separate from the byte stream, so odd-length keys do not fold it into a word.
  return fx_step(h, 0xff);
}

}  // namespace adblock
