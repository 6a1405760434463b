#include "adblock/utils.hpp"

#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adblock {

// ---- SeaHash ---------------------------------------------------------------------------------------------

namespace {

constexpr std::uint64_t SEAHASH_PRIME = 0x6eed0e9da4d94a4fULL;
// The four lanes' starting values.
constexpr std::uint64_t SEAHASH_A = 0x16f11fe89b0d677cULL;
constexpr std::uint64_t SEAHASH_B = 0xb480a793d8e6c86cULL;
constexpr std::uint64_t SEAHASH_C = 0x6fe2e5aaf078ebc9ULL;
constexpr std::uint64_t SEAHASH_D = 0x14f994a4c5259381ULL;

constexpr std::uint64_t diffuse(std::uint64_t x) noexcept {
  x *= SEAHASH_PRIME;
  x ^= (x >> 32) >> (x >> 60);
  x *= SEAHASH_PRIME;
  return x;
}

// Little-endian loads of whole 8- and 4-byte words: one load each (plus a byte swap on big-endian machines).
std::uint64_t read_le8(const unsigned char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

std::uint64_t read_le4(const unsigned char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

// The last 1-7 bytes, zero-padded, without a byte loop: two overlapping loads (4-7 bytes) or three single
// bytes (1-3). Overlapping bytes land on the same bit positions either way, so OR-ing them is exact.
std::uint64_t read_le_tail(const unsigned char* p, std::size_t n) noexcept {
  if (n >= 4) return read_le4(p) | (read_le4(p + n - 4) << (8 * (n - 4)));
  return std::uint64_t{p[0]} | (std::uint64_t{p[n / 2]} << (8 * (n / 2))) |
         (std::uint64_t{p[n - 1]} << (8 * (n - 1)));
}

}  // namespace

std::uint64_t seahash(std::string_view bytes) noexcept {
  std::uint64_t a = SEAHASH_A;
  std::uint64_t b = SEAHASH_B;
  std::uint64_t c = SEAHASH_C;
  std::uint64_t d = SEAHASH_D;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  // Each 8-byte little-endian word (the last one zero-padded) goes into the first lane, then the lanes
  // rotate.
  const auto step = [&](std::uint64_t word) {
    const std::uint64_t mixed = diffuse(a ^ word);
    a = b;
    b = c;
    c = d;
    d = mixed;
  };
  for (; left >= 8; p += 8, left -= 8) step(read_le8(p));
  if (left > 0) step(read_le_tail(p, left));
  return diffuse(a ^ b ^ c ^ d ^ static_cast<std::uint64_t>(bytes.size()));
}

// ---- Unicode ---------------------------------------------------------------------------------------------

Utf8Char decode_utf8_at(std::string_view text, std::size_t pos) noexcept {
  constexpr Utf8Char INVALID{0xFFFD, 1};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return INVALID;
  }
  if (pos + length > text.size()) return INVALID;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return INVALID;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return INVALID;
  }
  return {cp, length};
}

bool is_unicode_whitespace(char32_t c) noexcept {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Decodes the character that ends at byte `end` (exclusive), walking back over continuation bytes.
Utf8Char decode_utf8_before(std::string_view text, std::size_t end) noexcept {
  std::size_t start = end - 1;
  const std::size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const Utf8Char ch = decode_utf8_at(text, start);
  if (start + ch.length == end) return ch;
  return {0xFFFD, 1};  // the last byte alone is not a whole character
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char ch = decode_utf8_at(text, begin);
    if (!is_unicode_whitespace(ch.code_point)) break;
    begin += ch.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const Utf8Char ch = decode_utf8_before(text, end);
    if (!is_unicode_whitespace(ch.code_point)) break;
    end -= ch.length;
  }
  return text.substr(begin, end - begin);
}

namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Non-ASCII code points with the Alphabetic property or of general category Nd, Nl or No, as sorted ranges
// (Unicode 15.0: DerivedCoreProperties.txt "Alphabetic" plus UnicodeData.txt categories, merged).
constexpr CodeRange TOKEN_RANGES[] = {
    {0xAA, 0xAA},       {0xB2, 0xB3},       {0xB5, 0xB5},       {0xB9, 0xBA},       {0xBC, 0xBE},
    {0xC0, 0xD6},       {0xD8, 0xF6},       {0xF8, 0x2C1},      {0x2C6, 0x2D1},     {0x2E0, 0x2E4},
    {0x2EC, 0x2EC},     {0x2EE, 0x2EE},     {0x345, 0x345},     {0x370, 0x374},     {0x376, 0x377},
    {0x37A, 0x37D},     {0x37F, 0x37F},     {0x386, 0x386},     {0x388, 0x38A},     {0x38C, 0x38C},
    {0x38E, 0x3A1},     {0x3A3, 0x3F5},     {0x3F7, 0x481},     {0x48A, 0x52F},     {0x531, 0x556},
    {0x559, 0x559},     {0x560, 0x588},     {0x5B0, 0x5BD},     {0x5BF, 0x5BF},     {0x5C1, 0x5C2},
    {0x5C4, 0x5C5},     {0x5C7, 0x5C7},     {0x5D0, 0x5EA},     {0x5EF, 0x5F2},     {0x610, 0x61A},
    {0x620, 0x657},     {0x659, 0x669},     {0x66E, 0x6D3},     {0x6D5, 0x6DC},     {0x6E1, 0x6E8},
    {0x6ED, 0x6FC},     {0x6FF, 0x6FF},     {0x710, 0x73F},     {0x74D, 0x7B1},     {0x7C0, 0x7EA},
    {0x7F4, 0x7F5},     {0x7FA, 0x7FA},     {0x800, 0x817},     {0x81A, 0x82C},     {0x840, 0x858},
    {0x860, 0x86A},     {0x870, 0x887},     {0x889, 0x88E},     {0x8A0, 0x8C9},     {0x8D4, 0x8DF},
    {0x8E3, 0x8E9},     {0x8F0, 0x93B},     {0x93D, 0x94C},     {0x94E, 0x950},     {0x955, 0x963},
    {0x966, 0x96F},     {0x971, 0x983},     {0x985, 0x98C},     {0x98F, 0x990},     {0x993, 0x9A8},
    {0x9AA, 0x9B0},     {0x9B2, 0x9B2},     {0x9B6, 0x9B9},     {0x9BD, 0x9C4},     {0x9C7, 0x9C8},
    {0x9CB, 0x9CC},     {0x9CE, 0x9CE},     {0x9D7, 0x9D7},     {0x9DC, 0x9DD},     {0x9DF, 0x9E3},
    {0x9E6, 0x9F1},     {0x9F4, 0x9F9},     {0x9FC, 0x9FC},     {0xA01, 0xA03},     {0xA05, 0xA0A},
    {0xA0F, 0xA10},     {0xA13, 0xA28},     {0xA2A, 0xA30},     {0xA32, 0xA33},     {0xA35, 0xA36},
    {0xA38, 0xA39},     {0xA3E, 0xA42},     {0xA47, 0xA48},     {0xA4B, 0xA4C},     {0xA51, 0xA51},
    {0xA59, 0xA5C},     {0xA5E, 0xA5E},     {0xA66, 0xA75},     {0xA81, 0xA83},     {0xA85, 0xA8D},
    {0xA8F, 0xA91},     {0xA93, 0xAA8},     {0xAAA, 0xAB0},     {0xAB2, 0xAB3},     {0xAB5, 0xAB9},
    {0xABD, 0xAC5},     {0xAC7, 0xAC9},     {0xACB, 0xACC},     {0xAD0, 0xAD0},     {0xAE0, 0xAE3},
    {0xAE6, 0xAEF},     {0xAF9, 0xAFC},     {0xB01, 0xB03},     {0xB05, 0xB0C},     {0xB0F, 0xB10},
    {0xB13, 0xB28},     {0xB2A, 0xB30},     {0xB32, 0xB33},     {0xB35, 0xB39},     {0xB3D, 0xB44},
    {0xB47, 0xB48},     {0xB4B, 0xB4C},     {0xB56, 0xB57},     {0xB5C, 0xB5D},     {0xB5F, 0xB63},
    {0xB66, 0xB6F},     {0xB71, 0xB77},     {0xB82, 0xB83},     {0xB85, 0xB8A},     {0xB8E, 0xB90},
    {0xB92, 0xB95},     {0xB99, 0xB9A},     {0xB9C, 0xB9C},     {0xB9E, 0xB9F},     {0xBA3, 0xBA4},
    {0xBA8, 0xBAA},     {0xBAE, 0xBB9},     {0xBBE, 0xBC2},     {0xBC6, 0xBC8},     {0xBCA, 0xBCC},
    {0xBD0, 0xBD0},     {0xBD7, 0xBD7},     {0xBE6, 0xBF2},     {0xC00, 0xC0C},     {0xC0E, 0xC10},
    {0xC12, 0xC28},     {0xC2A, 0xC39},     {0xC3D, 0xC44},     {0xC46, 0xC48},     {0xC4A, 0xC4C},
    {0xC55, 0xC56},     {0xC58, 0xC5A},     {0xC5D, 0xC5D},     {0xC60, 0xC63},     {0xC66, 0xC6F},
    {0xC78, 0xC7E},     {0xC80, 0xC83},     {0xC85, 0xC8C},     {0xC8E, 0xC90},     {0xC92, 0xCA8},
    {0xCAA, 0xCB3},     {0xCB5, 0xCB9},     {0xCBD, 0xCC4},     {0xCC6, 0xCC8},     {0xCCA, 0xCCC},
    {0xCD5, 0xCD6},     {0xCDD, 0xCDE},     {0xCE0, 0xCE3},     {0xCE6, 0xCEF},     {0xCF1, 0xCF3},
    {0xD00, 0xD0C},     {0xD0E, 0xD10},     {0xD12, 0xD3A},     {0xD3D, 0xD44},     {0xD46, 0xD48},
    {0xD4A, 0xD4C},     {0xD4E, 0xD4E},     {0xD54, 0xD63},     {0xD66, 0xD78},     {0xD7A, 0xD7F},
    {0xD81, 0xD83},     {0xD85, 0xD96},     {0xD9A, 0xDB1},     {0xDB3, 0xDBB},     {0xDBD, 0xDBD},
    {0xDC0, 0xDC6},     {0xDCF, 0xDD4},     {0xDD6, 0xDD6},     {0xDD8, 0xDDF},     {0xDE6, 0xDEF},
    {0xDF2, 0xDF3},     {0xE01, 0xE3A},     {0xE40, 0xE46},     {0xE4D, 0xE4D},     {0xE50, 0xE59},
    {0xE81, 0xE82},     {0xE84, 0xE84},     {0xE86, 0xE8A},     {0xE8C, 0xEA3},     {0xEA5, 0xEA5},
    {0xEA7, 0xEB9},     {0xEBB, 0xEBD},     {0xEC0, 0xEC4},     {0xEC6, 0xEC6},     {0xECD, 0xECD},
    {0xED0, 0xED9},     {0xEDC, 0xEDF},     {0xF00, 0xF00},     {0xF20, 0xF33},     {0xF40, 0xF47},
    {0xF49, 0xF6C},     {0xF71, 0xF83},     {0xF88, 0xF97},     {0xF99, 0xFBC},     {0x1000, 0x1036},
    {0x1038, 0x1038},   {0x103B, 0x1049},   {0x1050, 0x109D},   {0x10A0, 0x10C5},   {0x10C7, 0x10C7},
    {0x10CD, 0x10CD},   {0x10D0, 0x10FA},   {0x10FC, 0x1248},   {0x124A, 0x124D},   {0x1250, 0x1256},
    {0x1258, 0x1258},   {0x125A, 0x125D},   {0x1260, 0x1288},   {0x128A, 0x128D},   {0x1290, 0x12B0},
    {0x12B2, 0x12B5},   {0x12B8, 0x12BE},   {0x12C0, 0x12C0},   {0x12C2, 0x12C5},   {0x12C8, 0x12D6},
    {0x12D8, 0x1310},   {0x1312, 0x1315},   {0x1318, 0x135A},   {0x1369, 0x137C},   {0x1380, 0x138F},
    {0x13A0, 0x13F5},   {0x13F8, 0x13FD},   {0x1401, 0x166C},   {0x166F, 0x167F},   {0x1681, 0x169A},
    {0x16A0, 0x16EA},   {0x16EE, 0x16F8},   {0x1700, 0x1713},   {0x171F, 0x1733},   {0x1740, 0x1753},
    {0x1760, 0x176C},   {0x176E, 0x1770},   {0x1772, 0x1773},   {0x1780, 0x17B3},   {0x17B6, 0x17C8},
    {0x17D7, 0x17D7},   {0x17DC, 0x17DC},   {0x17E0, 0x17E9},   {0x17F0, 0x17F9},   {0x1810, 0x1819},
    {0x1820, 0x1878},   {0x1880, 0x18AA},   {0x18B0, 0x18F5},   {0x1900, 0x191E},   {0x1920, 0x192B},
    {0x1930, 0x1938},   {0x1946, 0x196D},   {0x1970, 0x1974},   {0x1980, 0x19AB},   {0x19B0, 0x19C9},
    {0x19D0, 0x19DA},   {0x1A00, 0x1A1B},   {0x1A20, 0x1A5E},   {0x1A61, 0x1A74},   {0x1A80, 0x1A89},
    {0x1A90, 0x1A99},   {0x1AA7, 0x1AA7},   {0x1ABF, 0x1AC0},   {0x1ACC, 0x1ACE},   {0x1B00, 0x1B33},
    {0x1B35, 0x1B43},   {0x1B45, 0x1B4C},   {0x1B50, 0x1B59},   {0x1B80, 0x1BA9},   {0x1BAC, 0x1BE5},
    {0x1BE7, 0x1BF1},   {0x1C00, 0x1C36},   {0x1C40, 0x1C49},   {0x1C4D, 0x1C7D},   {0x1C80, 0x1C88},
    {0x1C90, 0x1CBA},   {0x1CBD, 0x1CBF},   {0x1CE9, 0x1CEC},   {0x1CEE, 0x1CF3},   {0x1CF5, 0x1CF6},
    {0x1CFA, 0x1CFA},   {0x1D00, 0x1DBF},   {0x1DE7, 0x1DF4},   {0x1E00, 0x1F15},   {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},   {0x1F50, 0x1F57},   {0x1F59, 0x1F59},   {0x1F5B, 0x1F5B},
    {0x1F5D, 0x1F5D},   {0x1F5F, 0x1F7D},   {0x1F80, 0x1FB4},   {0x1FB6, 0x1FBC},   {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FC4},   {0x1FC6, 0x1FCC},   {0x1FD0, 0x1FD3},   {0x1FD6, 0x1FDB},   {0x1FE0, 0x1FEC},
    {0x1FF2, 0x1FF4},   {0x1FF6, 0x1FFC},   {0x2070, 0x2071},   {0x2074, 0x2079},   {0x207F, 0x2089},
    {0x2090, 0x209C},   {0x2102, 0x2102},   {0x2107, 0x2107},   {0x210A, 0x2113},   {0x2115, 0x2115},
    {0x2119, 0x211D},   {0x2124, 0x2124},   {0x2126, 0x2126},   {0x2128, 0x2128},   {0x212A, 0x212D},
    {0x212F, 0x2139},   {0x213C, 0x213F},   {0x2145, 0x2149},   {0x214E, 0x214E},   {0x2150, 0x2189},
    {0x2460, 0x249B},   {0x24B6, 0x24FF},   {0x2776, 0x2793},   {0x2C00, 0x2CE4},   {0x2CEB, 0x2CEE},
    {0x2CF2, 0x2CF3},   {0x2CFD, 0x2CFD},   {0x2D00, 0x2D25},   {0x2D27, 0x2D27},   {0x2D2D, 0x2D2D},
    {0x2D30, 0x2D67},   {0x2D6F, 0x2D6F},   {0x2D80, 0x2D96},   {0x2DA0, 0x2DA6},   {0x2DA8, 0x2DAE},
    {0x2DB0, 0x2DB6},   {0x2DB8, 0x2DBE},   {0x2DC0, 0x2DC6},   {0x2DC8, 0x2DCE},   {0x2DD0, 0x2DD6},
    {0x2DD8, 0x2DDE},   {0x2DE0, 0x2DFF},   {0x2E2F, 0x2E2F},   {0x3005, 0x3007},   {0x3021, 0x3029},
    {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0x3096},   {0x309D, 0x309F},   {0x30A1, 0x30FA},
    {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},   {0x3192, 0x3195},   {0x31A0, 0x31BF},
    {0x31F0, 0x31FF},   {0x3220, 0x3229},   {0x3248, 0x324F},   {0x3251, 0x325F},   {0x3280, 0x3289},
    {0x32B1, 0x32BF},   {0x3400, 0x4DBF},   {0x4E00, 0xA48C},   {0xA4D0, 0xA4FD},   {0xA500, 0xA60C},
    {0xA610, 0xA62B},   {0xA640, 0xA66E},   {0xA674, 0xA67B},   {0xA67F, 0xA6EF},   {0xA717, 0xA71F},
    {0xA722, 0xA788},   {0xA78B, 0xA7CA},   {0xA7D0, 0xA7D1},   {0xA7D3, 0xA7D3},   {0xA7D5, 0xA7D9},
    {0xA7F2, 0xA805},   {0xA807, 0xA827},   {0xA830, 0xA835},   {0xA840, 0xA873},   {0xA880, 0xA8C3},
    {0xA8C5, 0xA8C5},   {0xA8D0, 0xA8D9},   {0xA8F2, 0xA8F7},   {0xA8FB, 0xA8FB},   {0xA8FD, 0xA92A},
    {0xA930, 0xA952},   {0xA960, 0xA97C},   {0xA980, 0xA9B2},   {0xA9B4, 0xA9BF},   {0xA9CF, 0xA9D9},
    {0xA9E0, 0xA9FE},   {0xAA00, 0xAA36},   {0xAA40, 0xAA4D},   {0xAA50, 0xAA59},   {0xAA60, 0xAA76},
    {0xAA7A, 0xAABE},   {0xAAC0, 0xAAC0},   {0xAAC2, 0xAAC2},   {0xAADB, 0xAADD},   {0xAAE0, 0xAAEF},
    {0xAAF2, 0xAAF5},   {0xAB01, 0xAB06},   {0xAB09, 0xAB0E},   {0xAB11, 0xAB16},   {0xAB20, 0xAB26},
    {0xAB28, 0xAB2E},   {0xAB30, 0xAB5A},   {0xAB5C, 0xAB69},   {0xAB70, 0xABEA},   {0xABF0, 0xABF9},
    {0xAC00, 0xD7A3},   {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},   {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},
    {0xFB00, 0xFB06},   {0xFB13, 0xFB17},   {0xFB1D, 0xFB28},   {0xFB2A, 0xFB36},   {0xFB38, 0xFB3C},
    {0xFB3E, 0xFB3E},   {0xFB40, 0xFB41},   {0xFB43, 0xFB44},   {0xFB46, 0xFBB1},   {0xFBD3, 0xFD3D},
    {0xFD50, 0xFD8F},   {0xFD92, 0xFDC7},   {0xFDF0, 0xFDFB},   {0xFE70, 0xFE74},   {0xFE76, 0xFEFC},
    {0xFF10, 0xFF19},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFBE},   {0xFFC2, 0xFFC7},
    {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7},   {0xFFDA, 0xFFDC},   {0x10000, 0x1000B}, {0x1000D, 0x10026},
    {0x10028, 0x1003A}, {0x1003C, 0x1003D}, {0x1003F, 0x1004D}, {0x10050, 0x1005D}, {0x10080, 0x100FA},
    {0x10107, 0x10133}, {0x10140, 0x10178}, {0x1018A, 0x1018B}, {0x10280, 0x1029C}, {0x102A0, 0x102D0},
    {0x102E1, 0x102FB}, {0x10300, 0x10323}, {0x1032D, 0x1034A}, {0x10350, 0x1037A}, {0x10380, 0x1039D},
    {0x103A0, 0x103C3}, {0x103C8, 0x103CF}, {0x103D1, 0x103D5}, {0x10400, 0x1049D}, {0x104A0, 0x104A9},
    {0x104B0, 0x104D3}, {0x104D8, 0x104FB}, {0x10500, 0x10527}, {0x10530, 0x10563}, {0x10570, 0x1057A},
    {0x1057C, 0x1058A}, {0x1058C, 0x10592}, {0x10594, 0x10595}, {0x10597, 0x105A1}, {0x105A3, 0x105B1},
    {0x105B3, 0x105B9}, {0x105BB, 0x105BC}, {0x10600, 0x10736}, {0x10740, 0x10755}, {0x10760, 0x10767},
    {0x10780, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x10800, 0x10805}, {0x10808, 0x10808},
    {0x1080A, 0x10835}, {0x10837, 0x10838}, {0x1083C, 0x1083C}, {0x1083F, 0x10855}, {0x10858, 0x10876},
    {0x10879, 0x1089E}, {0x108A7, 0x108AF}, {0x108E0, 0x108F2}, {0x108F4, 0x108F5}, {0x108FB, 0x1091B},
    {0x10920, 0x10939}, {0x10980, 0x109B7}, {0x109BC, 0x109CF}, {0x109D2, 0x10A03}, {0x10A05, 0x10A06},
    {0x10A0C, 0x10A13}, {0x10A15, 0x10A17}, {0x10A19, 0x10A35}, {0x10A40, 0x10A48}, {0x10A60, 0x10A7E},
    {0x10A80, 0x10A9F}, {0x10AC0, 0x10AC7}, {0x10AC9, 0x10AE4}, {0x10AEB, 0x10AEF}, {0x10B00, 0x10B35},
    {0x10B40, 0x10B55}, {0x10B58, 0x10B72}, {0x10B78, 0x10B91}, {0x10BA9, 0x10BAF}, {0x10C00, 0x10C48},
    {0x10C80, 0x10CB2}, {0x10CC0, 0x10CF2}, {0x10CFA, 0x10D27}, {0x10D30, 0x10D39}, {0x10E60, 0x10E7E},
    {0x10E80, 0x10EA9}, {0x10EAB, 0x10EAC}, {0x10EB0, 0x10EB1}, {0x10F00, 0x10F27}, {0x10F30, 0x10F45},
    {0x10F51, 0x10F54}, {0x10F70, 0x10F81}, {0x10FB0, 0x10FCB}, {0x10FE0, 0x10FF6}, {0x11000, 0x11045},
    {0x11052, 0x1106F}, {0x11071, 0x11075}, {0x11080, 0x110B8}, {0x110C2, 0x110C2}, {0x110D0, 0x110E8},
    {0x110F0, 0x110F9}, {0x11100, 0x11132}, {0x11136, 0x1113F}, {0x11144, 0x11147}, {0x11150, 0x11172},
    {0x11176, 0x11176}, {0x11180, 0x111BF}, {0x111C1, 0x111C4}, {0x111CE, 0x111DA}, {0x111DC, 0x111DC},
    {0x111E1, 0x111F4}, {0x11200, 0x11211}, {0x11213, 0x11234}, {0x11237, 0x11237}, {0x1123E, 0x11241},
    {0x11280, 0x11286}, {0x11288, 0x11288}, {0x1128A, 0x1128D}, {0x1128F, 0x1129D}, {0x1129F, 0x112A8},
    {0x112B0, 0x112E8}, {0x112F0, 0x112F9}, {0x11300, 0x11303}, {0x11305, 0x1130C}, {0x1130F, 0x11310},
    {0x11313, 0x11328}, {0x1132A, 0x11330}, {0x11332, 0x11333}, {0x11335, 0x11339}, {0x1133D, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134C}, {0x11350, 0x11350}, {0x11357, 0x11357}, {0x1135D, 0x11363},
    {0x11400, 0x11441}, {0x11443, 0x11445}, {0x11447, 0x1144A}, {0x11450, 0x11459}, {0x1145F, 0x11461},
    {0x11480, 0x114C1}, {0x114C4, 0x114C5}, {0x114C7, 0x114C7}, {0x114D0, 0x114D9}, {0x11580, 0x115B5},
    {0x115B8, 0x115BE}, {0x115D8, 0x115DD}, {0x11600, 0x1163E}, {0x11640, 0x11640}, {0x11644, 0x11644},
    {0x11650, 0x11659}, {0x11680, 0x116B5}, {0x116B8, 0x116B8}, {0x116C0, 0x116C9}, {0x11700, 0x1171A},
    {0x1171D, 0x1172A}, {0x11730, 0x1173B}, {0x11740, 0x11746}, {0x11800, 0x11838}, {0x118A0, 0x118F2},
    {0x118FF, 0x11906}, {0x11909, 0x11909}, {0x1190C, 0x11913}, {0x11915, 0x11916}, {0x11918, 0x11935},
    {0x11937, 0x11938}, {0x1193B, 0x1193C}, {0x1193F, 0x11942}, {0x11950, 0x11959}, {0x119A0, 0x119A7},
    {0x119AA, 0x119D7}, {0x119DA, 0x119DF}, {0x119E1, 0x119E1}, {0x119E3, 0x119E4}, {0x11A00, 0x11A32},
    {0x11A35, 0x11A3E}, {0x11A50, 0x11A97}, {0x11A9D, 0x11A9D}, {0x11AB0, 0x11AF8}, {0x11C00, 0x11C08},
    {0x11C0A, 0x11C36}, {0x11C38, 0x11C3E}, {0x11C40, 0x11C40}, {0x11C50, 0x11C6C}, {0x11C72, 0x11C8F},
    {0x11C92, 0x11CA7}, {0x11CA9, 0x11CB6}, {0x11D00, 0x11D06}, {0x11D08, 0x11D09}, {0x11D0B, 0x11D36},
    {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D41}, {0x11D43, 0x11D43}, {0x11D46, 0x11D47},
    {0x11D50, 0x11D59}, {0x11D60, 0x11D65}, {0x11D67, 0x11D68}, {0x11D6A, 0x11D8E}, {0x11D90, 0x11D91},
    {0x11D93, 0x11D96}, {0x11D98, 0x11D98}, {0x11DA0, 0x11DA9}, {0x11EE0, 0x11EF6}, {0x11F00, 0x11F10},
    {0x11F12, 0x11F3A}, {0x11F3E, 0x11F40}, {0x11F50, 0x11F59}, {0x11FB0, 0x11FB0}, {0x11FC0, 0x11FD4},
    {0x12000, 0x12399}, {0x12400, 0x1246E}, {0x12480, 0x12543}, {0x12F90, 0x12FF0}, {0x13000, 0x1342F},
    {0x13441, 0x13446}, {0x14400, 0x14646}, {0x16800, 0x16A38}, {0x16A40, 0x16A5E}, {0x16A60, 0x16A69},
    {0x16A70, 0x16ABE}, {0x16AC0, 0x16AC9}, {0x16AD0, 0x16AED}, {0x16B00, 0x16B2F}, {0x16B40, 0x16B43},
    {0x16B50, 0x16B59}, {0x16B5B, 0x16B61}, {0x16B63, 0x16B77}, {0x16B7D, 0x16B8F}, {0x16E40, 0x16E96},
    {0x16F00, 0x16F4A}, {0x16F4F, 0x16F87}, {0x16F8F, 0x16F9F}, {0x16FE0, 0x16FE1}, {0x16FE3, 0x16FE3},
    {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B132, 0x1B132}, {0x1B150, 0x1B152},
    {0x1B155, 0x1B155}, {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1BC00, 0x1BC6A}, {0x1BC70, 0x1BC7C},
    {0x1BC80, 0x1BC88}, {0x1BC90, 0x1BC99}, {0x1BC9E, 0x1BC9E}, {0x1D2C0, 0x1D2D3}, {0x1D2E0, 0x1D2F3},
    {0x1D360, 0x1D378}, {0x1D400, 0x1D454}, {0x1D456, 0x1D49C}, {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2},
    {0x1D4A5, 0x1D4A6}, {0x1D4A9, 0x1D4AC}, {0x1D4AE, 0x1D4B9}, {0x1D4BB, 0x1D4BB}, {0x1D4BD, 0x1D4C3},
    {0x1D4C5, 0x1D505}, {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C}, {0x1D51E, 0x1D539},
    {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546}, {0x1D54A, 0x1D550}, {0x1D552, 0x1D6A5},
    {0x1D6A8, 0x1D6C0}, {0x1D6C2, 0x1D6DA}, {0x1D6DC, 0x1D6FA}, {0x1D6FC, 0x1D714}, {0x1D716, 0x1D734},
    {0x1D736, 0x1D74E}, {0x1D750, 0x1D76E}, {0x1D770, 0x1D788}, {0x1D78A, 0x1D7A8}, {0x1D7AA, 0x1D7C2},
    {0x1D7C4, 0x1D7CB}, {0x1D7CE, 0x1D7FF}, {0x1DF00, 0x1DF1E}, {0x1DF25, 0x1DF2A}, {0x1E000, 0x1E006},
    {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E030, 0x1E06D},
    {0x1E08F, 0x1E08F}, {0x1E100, 0x1E12C}, {0x1E137, 0x1E13D}, {0x1E140, 0x1E149}, {0x1E14E, 0x1E14E},
    {0x1E290, 0x1E2AD}, {0x1E2C0, 0x1E2EB}, {0x1E2F0, 0x1E2F9}, {0x1E4D0, 0x1E4EB}, {0x1E4F0, 0x1E4F9},
    {0x1E7E0, 0x1E7E6}, {0x1E7E8, 0x1E7EB}, {0x1E7ED, 0x1E7EE}, {0x1E7F0, 0x1E7FE}, {0x1E800, 0x1E8C4},
    {0x1E8C7, 0x1E8CF}, {0x1E900, 0x1E943}, {0x1E947, 0x1E947}, {0x1E94B, 0x1E94B}, {0x1E950, 0x1E959},
    {0x1EC71, 0x1ECAB}, {0x1ECAD, 0x1ECAF}, {0x1ECB1, 0x1ECB4}, {0x1ED01, 0x1ED2D}, {0x1ED2F, 0x1ED3D},
    {0x1EE00, 0x1EE03}, {0x1EE05, 0x1EE1F}, {0x1EE21, 0x1EE22}, {0x1EE24, 0x1EE24}, {0x1EE27, 0x1EE27},
    {0x1EE29, 0x1EE32}, {0x1EE34, 0x1EE37}, {0x1EE39, 0x1EE39}, {0x1EE3B, 0x1EE3B}, {0x1EE42, 0x1EE42},
    {0x1EE47, 0x1EE47}, {0x1EE49, 0x1EE49}, {0x1EE4B, 0x1EE4B}, {0x1EE4D, 0x1EE4F}, {0x1EE51, 0x1EE52},
    {0x1EE54, 0x1EE54}, {0x1EE57, 0x1EE57}, {0x1EE59, 0x1EE59}, {0x1EE5B, 0x1EE5B}, {0x1EE5D, 0x1EE5D},
    {0x1EE5F, 0x1EE5F}, {0x1EE61, 0x1EE62}, {0x1EE64, 0x1EE64}, {0x1EE67, 0x1EE6A}, {0x1EE6C, 0x1EE72},
    {0x1EE74, 0x1EE77}, {0x1EE79, 0x1EE7C}, {0x1EE7E, 0x1EE7E}, {0x1EE80, 0x1EE89}, {0x1EE8B, 0x1EE9B},
    {0x1EEA1, 0x1EEA3}, {0x1EEA5, 0x1EEA9}, {0x1EEAB, 0x1EEBB}, {0x1F100, 0x1F10C}, {0x1F130, 0x1F149},
    {0x1F150, 0x1F169}, {0x1F170, 0x1F189}, {0x1FBF0, 0x1FBF9}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B739},
    {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2F800, 0x2FA1D}, {0x30000, 0x3134A},
    {0x31350, 0x323AF},
};

}  // namespace

bool is_token_char(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%';
  }
  const auto* it = std::upper_bound(std::begin(TOKEN_RANGES), std::end(TOKEN_RANGES), c,
                                    [](char32_t v, const CodeRange& r) { return v < r.first; });
  if (it == std::begin(TOKEN_RANGES)) return false;
  return c <= std::prev(it)->last;
}

bool is_ascii(std::string_view text) noexcept {
  // Every byte looked at, eight at a time, then the last four, two and one: URLs, hosts and rule texts are
  // short and nearly always ASCII, so stopping early would seldom pay, and a loop the compiler widens costs
  // more to start and end than such a text takes.
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  if (n >= 4) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    seen |= word;
    p += 4;
    n -= 4;
  }
  if (n >= 2) {
    std::uint16_t word;
    std::memcpy(&word, p, 2);
    seen |= word;
    p += 2;
    n -= 2;
  }
  if (n == 1) seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ull) == 0;
}

void ascii_lowercase_in_place(std::string& text) noexcept {
  // Branch-free, so the compiler can do many bytes at a time: A-Z gain bit 5, every other byte stays.
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = bytes[i];
    bytes[i] = static_cast<unsigned char>(b | (static_cast<unsigned char>(b - 'A') < 26 ? 0x20 : 0));
  }
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  ascii_lowercase_in_place(out);
  return out;
}

// ---- Tokenizer -------------------------------------------------------------------------------------------

namespace {

// is_token_char for the ASCII range, as a table: URLs are nearly all ASCII and the tokenizer asks per byte.
constexpr std::array<bool, 128> ASCII_TOKEN_CHARS = [] {
  std::array<bool, 128> table{};
  for (char32_t c = 0; c < 128; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%';
  }
  return table;
}();

}  // namespace

void tokenize_by_character(std::string_view text, bool skip_first_token, bool skip_last_token,
                           TokenBuffer& out) noexcept {
  // "The character before the token" is the one immediately before its first character; the start of the
  // text counts as not '*'.
  bool in_token = false;
  std::size_t token_start = 0;
  bool star_before_token = false;
  bool previous_was_star = false;  // the character just walked over was '*'
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (out.count >= TokenBuffer::MAX_TOKENS) return;  // a token in progress is dropped
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80 && ASCII_TOKEN_CHARS[b]) {
      // A run of ASCII token characters, walked in one go: within it nothing but the position changes (no
      // token ends, so the count checked above stays as it is).
      if (!in_token) {
        in_token = true;
        token_start = pos;
        star_before_token = previous_was_star;
      }
      ++pos;
      while (pos < text.size()) {
        const auto next = static_cast<unsigned char>(text[pos]);
        if (next >= 0x80 || !ASCII_TOKEN_CHARS[next]) break;
        ++pos;
      }
      previous_was_star = false;
      continue;
    }
    Utf8Char ch = b < 0x80 ? Utf8Char{b, 1} : decode_utf8_at(text, pos);
    if (b >= 0x80 && is_token_char(ch.code_point)) {
      if (!in_token) {
        in_token = true;
        token_start = pos;
        star_before_token = previous_was_star;
      }
    } else if (in_token) {
      in_token = false;
      const bool is_star = ch.code_point == '*';
      if (pos - token_start >= 2 && !is_star && !star_before_token &&
          !(skip_first_token && token_start == 0)) {
        out.push(token_hash(text.substr(token_start, pos - token_start)));
      }
    }
    previous_was_star = ch.code_point == '*';
    pos += ch.length;
  }
  if (in_token && !skip_last_token && text.size() - token_start >= 2 && !star_before_token &&
      out.count < TokenBuffer::MAX_TOKENS) {
    out.push(token_hash(text.substr(token_start)));
  }
}

namespace {

// One bit per byte of text[base, base + 64): set for the ASCII token characters (a-z, A-Z, 0-9, '%'). Bytes
// past the end count as not token characters.
std::uint64_t token_bits(std::string_view text, std::size_t base) noexcept {
  const std::size_t n = std::min<std::size_t>(64, text.size() - base);
#if defined(__SSE2__)
  alignas(16) char window[64];
  const char* bytes = text.data() + base;
  if (n < 64) {
    std::memset(window, 0, sizeof window);
    std::memcpy(window, bytes, n);
    bytes = window;
  }
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < 64; k += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
    // ASCII only (the caller made sure): signed byte compares are then plain compares.
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i percent = _mm_cmpeq_epi8(c, _mm_set1_epi8('%'));
    const auto lane =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), percent)));
    bits |= std::uint64_t{lane} << k;
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < n; ++k) {
    bits |= std::uint64_t{ASCII_TOKEN_CHARS[static_cast<unsigned char>(text[base + k])]} << k;
  }
  return bits;
#endif
}

}  // namespace

// seahash of text[start, start + n) for 1 <= n <= 8 when 8 bytes from `start` may be read: one word, masked
// to the n bytes, through the one step and the finish (with the other three lanes' constant start).
std::uint64_t seahash_of_short(std::string_view text, std::size_t start, std::size_t n) noexcept {
  const std::uint64_t word = read_le8(reinterpret_cast<const unsigned char*>(text.data()) + start) &
                             (n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1);
  return diffuse(SEAHASH_B ^ SEAHASH_C ^ SEAHASH_D ^ diffuse(SEAHASH_A ^ word) ^ n);
}

void tokenize(std::string_view text, bool skip_first_token, bool skip_last_token, TokenBuffer& out) noexcept {
  if (!is_ascii(text)) {
    tokenize_by_character(text, skip_first_token, skip_last_token, out);
    return;
  }
  // Token starts and ends come from a bit mask of token characters, 64 bytes at a time: a start is a token
  // byte after a non-token byte, an end the first non-token byte after a token byte. They alternate, so
  // each end closes the token of the start before it.
  const auto star_at = [&](std::size_t pos) { return text[pos] == '*'; };
  std::size_t token_start = 0;
  std::uint64_t carry = 0;  // 1 when the byte before this window is a token byte
  for (std::size_t base = 0; base < text.size(); base += 64) {
    const std::uint64_t bits = token_bits(text, base);
    const std::uint64_t before = (bits << 1) | carry;  // bit i: the byte before byte i is a token byte
    const std::uint64_t starts = bits & ~before;
    // Only positions inside the text: the byte after the last is no end (a token reaching it is handled
    // below).
    const std::size_t in_text = std::min<std::size_t>(64, text.size() - base);
    const std::uint64_t valid = in_text == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << in_text) - 1;
    std::uint64_t events = (starts | (~bits & before)) & valid;
    carry = bits >> 63;
    for (; events != 0; events &= events - 1) {
      const auto offset = static_cast<std::size_t>(std::countr_zero(events));
      const std::size_t pos = base + offset;
      if (((starts >> offset) & 1u) != 0) {
        token_start = pos;
        continue;
      }
      if (out.count >= TokenBuffer::MAX_TOKENS) return;
      // A token of 2 bytes or more, not touching a '*' on either side.
      if (pos - token_start >= 2 && !star_at(pos) && !(token_start > 0 && star_at(token_start - 1)) &&
          !(skip_first_token && token_start == 0)) {
        const std::size_t length = pos - token_start;
        out.push(length <= 8 && token_start + 8 <= text.size()
                     ? seahash_of_short(text, token_start, length)
                     : token_hash(text.substr(token_start, length)));
      }
    }
  }
  // A token that reaches the end of the text.
  const bool open = !text.empty() && ASCII_TOKEN_CHARS[static_cast<unsigned char>(text.back())];
  if (open && !skip_last_token && text.size() - token_start >= 2 &&
      !(token_start > 0 && star_at(token_start - 1)) && out.count < TokenBuffer::MAX_TOKENS) {
    out.push(token_hash(text.substr(token_start)));
  }
}

// ---- libpsl ----------------------------------------------------------------------------------------------

namespace {

// A dotted IPv4 literal (digits and dots only, at least one dot) or a bracketed IPv6 literal. The public
// suffix list knows neither and would take the last two octets of an address as its "domain".
bool is_ip_literal(std::string_view host) noexcept {
  if (host.starts_with('[')) return true;
  bool dot = false;
  for (char ch : host) {
    if (ch == '.') {
      dot = true;
    } else if (ch < '0' || ch > '9') {
      return false;
    }
  }
  return dot;
}

}  // namespace

std::optional<std::size_t> registrable_domain(std::string_view host) {
  if (host.empty()) return std::nullopt;
  if (is_ip_literal(host)) return 0;
  // An embedded NUL would cut the text libpsl sees, and its answer would no longer be a suffix of `host`.
  if (host.find('\0') != std::string_view::npos) return std::nullopt;
  // libpsl takes close to a microsecond per lookup, and every request asks twice, mostly for the same few
  // hosts: each thread remembers its recent answers, in sets of two by hash (a page host and a host it
  // loads from that share a set both stay), the one used less recently replaced. The answer is a pure
  // function of the host, so an entry can never be stale.
  struct CachedDomain {
    std::string host;
    std::optional<std::size_t> offset;
    bool filled = false;
  };
  struct CacheSet {
    std::array<CachedDomain, 2> ways;
    std::uint8_t recent = 0;  // the way used last
  };
  thread_local std::array<CacheSet, 512> cache;
  CacheSet& set = cache[seahash(host) % cache.size()];
  for (std::uint8_t way = 0; way < 2; ++way) {
    const CachedDomain& entry = set.ways[way];
    if (entry.filled && entry.host == host) {
      set.recent = way;
      return entry.offset;
    }
  }
  set.recent ^= 1;
  CachedDomain& cached = set.ways[set.recent];
  const auto remember = [&](std::optional<std::size_t> offset) {
    cached.host.assign(host);
    cached.offset = offset;
    cached.filled = true;
    return offset;
  };
  // libpsl wants a NUL-terminated text; hosts fit a stack buffer (no allocation per request).
  char stack[256];
  std::string heap;
  const char* z = stack;
  if (host.size() < sizeof(stack)) {
    std::memcpy(stack, host.data(), host.size());
    stack[host.size()] = '\0';
  } else {
    heap.assign(host);
    z = heap.c_str();
  }
  const char* domain = psl_registrable_domain(psl_builtin(), z);
  if (domain == nullptr) return remember(std::nullopt);
  // libpsl answers with a pointer into its input. Offsets computed from anything else could run past the
  // host, so such an answer counts as the whole host rather than being trusted.
  if (domain < z || domain > z + host.size()) return remember(0);
  return remember(static_cast<std::size_t>(domain - z));
}

// ---- libidn2 ---------------------------------------------------------------------------------------------

std::optional<std::string> idna_to_ascii(std::string_view host) {
  // ASCII hosts are only lower-cased: libidn2 would refuse hyphen forms ("ab--cd", "foo-") that rule hosts
  // such as "||mkto-*.com^" carry.
  if (is_ascii(host)) return ascii_lowercase(host);
  if (host.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string z(host);
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(z.c_str(), &out, IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK || out == nullptr) {
    idn2_free(out);
    return std::nullopt;
  }
  std::string result(out);
  idn2_free(out);
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace adblock
