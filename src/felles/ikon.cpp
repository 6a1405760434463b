/*
 * Writes a small PNG as a Base64 data address, and checks a stored address by decoding it again.
 * Both directions end in the same bounds check, which reads the signature and the image header but
 * never decodes the picture. An address made here therefore passes the later check unchanged.
 */
#include "src/felles/ikon.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace tarvo {

namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATUR = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t stor_endian(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// A PNG within the bounds: the signature, then the image header (length 13, "IHDR", width, height).
bool innenfor(std::span<const std::uint8_t> png) {
  // 33 bytes hold the signature, the chunk's length and type, its 13 bytes of data and its
  // checksum. This test comes first because the fixed offsets below rely on it.
  if (png.size() < 8 + 8 + 13 + 4 || png.size() > MAKS_IKON_BYTER) return false;
  if (!std::equal(PNG_SIGNATUR.begin(), PNG_SIGNATUR.end(), png.begin())) return false;
  const auto hode = png.subspan(8);
  if (stor_endian(hode.subspan(0, 4)) != 13) return false;
  if (hode[4] != 'I' || hode[5] != 'H' || hode[6] != 'D' || hode[7] != 'R') return false;
  const std::uint32_t bredde = stor_endian(hode.subspan(8, 4));
  const std::uint32_t hoyde = stor_endian(hode.subspan(12, 4));
  return bredde >= 1 && bredde <= MAKS_IKON_PIKSLER && hoyde >= 1 && hoyde <= MAKS_IKON_PIKSLER;
}

}  // namespace

std::optional<std::string> ikon_data_adresse(std::span<const std::uint8_t> png) {
  if (!innenfor(png) || sodium_init() < 0) return std::nullopt;
  // The encoded length counts a terminating NUL, which the encoder writes into the buffer.
  std::string base64(sodium_base64_ENCODED_LEN(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), png.data(), png.size(), sodium_base64_VARIANT_ORIGINAL);
  base64.resize(base64.size() - 1);  // the terminating NUL
  return std::string(IKON_PREFIKS) + base64;
}

std::string vist_ikon(std::string_view lagret) {
  if (!lagret.starts_with(IKON_PREFIKS)) return {};
  const std::string_view base64 = lagret.substr(IKON_PREFIKS.size());
  // Four characters carry three bytes: anything longer than the bound's text is over it.
  if (base64.size() > (MAKS_IKON_BYTER + 2) / 3 * 4 || sodium_init() < 0) return {};
  // Whole groups of four give three bytes each; the extra three leave room for an unfinished last
  // group.
  std::vector<std::uint8_t> png(base64.size() / 4 * 3 + 3);
  std::size_t lengde = 0;
  const char* slutt = nullptr;
  // With an end pointer given, the decoder can succeed and stop before the end of the text.
  // Comparing that pointer with the end refuses anything that follows the Base64.
  if (sodium_base642bin(png.data(), png.size(), base64.data(), base64.size(), nullptr, &lengde, &slutt,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      slutt != base64.data() + base64.size())
    return {};
  png.resize(lengde);
  return innenfor(png) ? std::string(lagret) : std::string();
}

}  // namespace tarvo
