// The site icons the program's own pages show: only small PNG pictures the program hands them as data:
// addresses, made from the icon the web engine fetched and decoded for a page in that page's own process.
// A page's own address for its icon is never given to them, so none of them fetches or decodes what a page
// chose (a vector drawing of a billion shapes, a bitmap of gigabytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvo {

// What the pages may be given to decode for one icon: a PNG of at most this many pixels a side (the tab
// strip draws 16 CSS pixels, 16 to 32 device pixels) and at most this many bytes.
inline constexpr std::uint32_t MAKS_IKON_PIKSLER = 64;
inline constexpr std::size_t MAKS_IKON_BYTER = 16 * 1024;

inline constexpr std::string_view IKON_PREFIKS = "data:image/png;base64,";

// "data:image/png;base64,…" of `png`, or none unless it is a PNG (its signature and image header) of 1 to
// MAKS_IKON_PIKSLER pixels a side in at most MAKS_IKON_BYTER bytes.
std::optional<std::string> ikon_data_adresse(std::span<const std::uint8_t> png);

// A stored icon text as the pages may show it: unchanged when it is such a data: address, else "" (an
// address a page named, as bookmarks made by earlier versions stored, or a picture over the bounds).
std::string vist_ikon(std::string_view lagret);

}  // namespace tarvo
