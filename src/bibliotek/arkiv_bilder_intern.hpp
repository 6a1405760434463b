// The inside of archive images (src/bibliotek/arkiv_bilder.hpp): the download limits and the pieces of one
// image, for arkiv_bilder.cpp and its test only (reading a stored picture back is
// src/bibliotek/bildemappe.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/bibliotek/arkiv_bilder.hpp"

namespace tarvo {

inline constexpr std::size_t MAKS_BILDE_BYTES = 15 * 1024 * 1024;  // 15,728,640 bytes per response
inline constexpr int MAKS_BILDE_SIDE = 1000;                       // larger images are shrunk to fit
inline constexpr int ARKIV_JPEG_KVALITET = 75;
// Most bytes one picture may take decoded, as its header announces it (a bound against decompression
// bombs: a 409 KB 16-bit PNG can announce 8192 × 8192 pixels of 8 bytes): 128 MiB, 32 megapixels of 4 bytes.
// A JPEG decoded at its stored size counts at that size, so a 36-megapixel photo is within it. Also Qt's
// allocation limit for every image reader of the process (`sett_bildegrense`).
inline constexpr std::uint64_t MAKS_DEKODET_BYTES = 128ull * 1024 * 1024;
// A picture taking more than this decoded is large: one large picture is decoded at a time.
inline constexpr std::uint64_t STOR_DEKODING_BYTES = 16ull * 1024 * 1024;
inline constexpr int MAKS_BILDE_OMDIRIGERINGER = 5;
inline constexpr std::string_view ARKIV_USER_AGENT = "Mozilla/5.0 TarvonettArkiv";

// The sides an image of w × h is stored with: unchanged when both are at most MAKS_BILDE_SIDE, else scaled
// by min(1000 / w, 1000 / h), each side rounded to the nearest integer and at least 1.
struct BildeStorrelse {
  int bredde = 0;
  int hoyde = 0;
  bool operator==(const BildeStorrelse&) const = default;
};
BildeStorrelse arkiv_storrelse(int bredde, int hoyde);

// `bilde_til_jpeg`: decodes `bytes` (JPEG, PNG or WebP, told by content), shrinks, drops alpha (8-bit RGB)
// and writes `fil` as a JPEG of quality ARKIV_JPEG_KVALITET. Before decoding, the bytes the decoded picture
// takes are computed from the header (its size and pixel format) and a picture above `budsjett` is refused
// ("bildet er for stort"); one above STOR_DEKODING_BYTES is decoded only while `stor_dekoding` is held. The
// error text says which step failed. Any thread (Qt's image classes are reentrant).
std::expected<void, std::string> bilde_til_jpeg(std::string_view bytes, const std::filesystem::path& fil,
                                                std::uint64_t budsjett = MAKS_DEKODET_BYTES);
// The lock a large picture's decoding holds, from decoding to shrinking.
std::mutex& stor_dekoding();

// `hent_bilder`: GETs every address (up to `valg.samtidige` at once) with the archive's user agent, the
// timeout, only http/https and at most 5 redirects; each answer's body, or none for a failed request, a
// status of 400 or above, or a body longer than MAKS_BILDE_BYTES. Same order as `adresser`.
std::vector<std::optional<std::string>> hent_bilder(const std::vector<std::string>& adresser,
                                                    const BildeValg& valg = {});

}  // namespace tarvo
