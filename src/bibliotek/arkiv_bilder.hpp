// Archive images: the pictures of a bookmark's snapshot, downloaded, shrunk and stored as JPEG files in the
// bookmark's folder `app_mappe`/arkiv_bilder/{id}/ ("0.jpg", "1.jpg", … numbered without gaps), with the
// snapshot's image links rewritten to "![alt](tarvo-bilde:{n})". The archive page asks for the files by
// number (`hent_arkiv_bilde`), so a stored snapshot needs no network.
//
// A store is prepared in a staging folder ("arkiv_bilder/{id}.tmp-XXXXXX") that replaces the bookmark's
// folder only once the snapshot that names its files has been stored (`ta_i_bruk_arkiv_bilder_i`); a failed
// store throws it away (`forkast_arkiv_bilder`). The folder therefore always matches the stored Markdown;
// how a crash between the two is finished or undone at the next start is src/bibliotek/arkiv_lagring.hpp.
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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

inline constexpr std::size_t MAKS_ARKIV_BILDER = 25;  // files per snapshot
inline constexpr long BILDE_TIMEOUT_MS = 15000;       // per request, redirects included

// How images are fetched. The defaults are the program's; tests shorten the timeout.
struct BildeValg {
  long timeout_ms = BILDE_TIMEOUT_MS;
  std::size_t samtidige = 6;  // requests in flight at once (what browsers allow themselves per host)
  std::size_t kodere = 4;     // threads decoding and encoding the pictures of a batch
};

// `arkiv_bilde_mappe_i`: {app_mappe}/arkiv_bilder/{id}, the id in decimal (a minus sign kept). Creates
// nothing.
std::filesystem::path arkiv_bilde_mappe_i(const std::filesystem::path& app_mappe, std::int64_t bokmerke_id);
// `arkiv_bilde_mappe`: the same under the program's application folder; none when that cannot be resolved.
std::optional<std::filesystem::path> arkiv_bilde_mappe(const shell::App& app, std::int64_t bokmerke_id);

// `fjern_arkiv_bilder` (removing a bookmark's folder) is declared with the bookmark commands that call it,
// src/bibliotek/bokmerker_cmd.hpp.

// What `lagre_arkiv_bilder` prepared: the rewritten Markdown and the staging folder holding its files (none
// when no folder could be made; the Markdown then comes back unchanged, with its remote links).
struct LagredeBilder {
  std::string markdown;
  std::optional<std::filesystem::path> mellomlager;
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

// The file in a staging folder that names the snapshot its pictures belong to, written before that snapshot
// is stored (src/bibliotek/arkiv_lagring.hpp): a start after a crash tells by it whether the database holds
// the snapshot of a staging folder it finds.
inline constexpr std::string_view ARKIV_MERKE = "snapshot.merke";
// The marker's text for a snapshot: its time and a hash of its Markdown, one line each.
std::string arkiv_merke(std::string_view markdown, std::int64_t snapshot_ms);
// Whether the folder holds a picture (anything but the marker).
bool har_arkiv_bilder(const std::filesystem::path& mappe);

// The moments of a swap, for the tests that stop a run at each of them.
enum class ByttSteg {
  gammel_reservert,  // an empty "{id}.old-XXXXXX" made beside the bookmark's folder
  gammel_flyttet,    // the bookmark's folder renamed onto it
  ny_flyttet,        // the staging folder renamed to the bookmark's folder
  gammel_fjernet,    // the old folder removed
};

// `ta_i_bruk_arkiv_bilder_i`: called once the snapshot holding `bilder.markdown` is stored. The staging
// folder becomes the bookmark's folder (the old one is set aside by a rename, the staging folder renamed in
// its place, the old one removed); without a staging folder, or with one without pictures, the old folder
// is set aside and removed, since its files belong to the snapshot just replaced. Errors are ignored; a
// staging folder that cannot be renamed is left for the start's clean-up. `etter` is called after each step.
void ta_i_bruk_arkiv_bilder_i(const std::filesystem::path& app_mappe, std::int64_t bokmerke_id,
                              const LagredeBilder& bilder, const std::function<void(ByttSteg)>& etter = {});
// `forkast_arkiv_bilder`: the store failed; the staging folder goes, the bookmark's folder stays as it was.
void forkast_arkiv_bilder(const LagredeBilder& bilder);

// The names the archive's folders have under {app_mappe}/arkiv_bilder: a bookmark's folder "{id}" (the id
// in decimal as the program writes it: from 1 up, as the database gives them, no sign, no leading zero,
// within 64 bits), a staging folder
// "{id}.tmp-XXXXXX" and an old folder set aside "{id}.old-XXXXXX" (six letters or digits, as mkdtemp makes
// them). Anything else is none.
struct ArkivNavn {
  enum class Slag { mappe, mellomlager, gammel } slag = Slag::mappe;
  std::int64_t id = 0;
};
std::optional<ArkivNavn> les_arkiv_navn(std::string_view navn);

// The page command `hent_arkiv_bilde` {bokmerkeId, n}: the data address, or null. Main thread; reads one
// file.
std::optional<std::string> hent_arkiv_bilde(std::int64_t bokmerke_id, std::uint64_t n, const shell::App& app);

// Sets Qt's allocation limit of image readers to MAKS_DEKODET_BYTES: once, at start.
void sett_bildegrense();

}  // namespace tarvo
