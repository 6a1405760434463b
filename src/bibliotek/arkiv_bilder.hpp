// Archive images: the pictures of a bookmark's snapshot, downloaded, shrunk and stored as JPEG files in the
// bookmark's folder `app_mappe`/arkiv_bilder/{id}/ ("0.jpg", "1.jpg", … numbered without gaps), with the
// snapshot's image links rewritten to "![alt](tarvo-bilde:{n})". The archive page asks for the files by
// number (`hent_arkiv_bilde`), so a stored snapshot needs no network.
//
// A store is prepared in a staging folder that replaces the bookmark's folder only once the snapshot that
// names its files has been stored; the folder's whole life (its names, the staging folder, its marker, the
// swap, the discard, the removal and the reading back) is src/bibliotek/bildemappe.hpp, and how a crash
// between the two is finished or undone at the next start is src/bibliotek/arkiv_lagring.hpp.
//
// Downloads refuse every scheme but http and https, for the address and for each of at most 5 redirects; a
// body longer than MAKS_BILDE_BYTES, a status of 400 or above, a format other than JPEG, PNG or WebP, and an
// image whose header announces more than MAKS_DEKODET_BYTES decoded are failed images (nothing is decoded
// for them). A JPEG is decoded at the size it is stored with; one large picture is decoded at a time. The
// limits and the pieces of one image are in arkiv_bilder_intern.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/bibliotek/bildemappe.hpp"

namespace tarvo {

inline constexpr std::size_t MAKS_ARKIV_BILDER = 25;  // files per snapshot
inline constexpr long BILDE_TIMEOUT_MS = 15000;       // per request, redirects included

// How images are fetched. The defaults are the program's; tests shorten the timeout.
struct BildeValg {
  long timeout_ms = BILDE_TIMEOUT_MS;
  std::size_t samtidige = 6;  // requests in flight at once (what browsers allow themselves per host)
  std::size_t kodere = 4;     // threads decoding and encoding the pictures of a batch
};

// `lagre_arkiv_bilder_i`: every "![alt](http(s)://…)" link of `markdown`, with or without a title after the
// address, with Markdown escapes in the alt text and in the address (relative and data addresses do not
// match and are left alone), is fetched (the address with its escapes undone) and, when it gives an image,
// stored as "{n}.jpg" in a new staging folder and rewritten to "![alt](tarvo-bilde:{n})" (the alt text as
// written, the title left out), n counting stored images from 0; a
// failed image's link is removed, and so is every link after the MAKS_ARKIV_BILDER-th stored image. Up to
// `valg.samtidige` requests run at once and `valg.kodere` threads encode; the numbering is the same as
// fetching one after another. Never fails. Blocks for the downloads: a worker thread, no lock held.
LagredeBilder lagre_arkiv_bilder_i(const std::filesystem::path& app_mappe, std::int64_t bokmerke_id,
                                   std::string_view markdown, const BildeValg& valg = {});
// `lagre_arkiv_bilder`: the same under the program's application folder (unresolvable: unchanged, none).
LagredeBilder lagre_arkiv_bilder(const shell::App& app, std::int64_t bokmerke_id, std::string_view markdown);

// Sets Qt's allocation limit of image readers to MAKS_DEKODET_BYTES: once, at start.
void sett_bildegrense();

}  // namespace tarvo
