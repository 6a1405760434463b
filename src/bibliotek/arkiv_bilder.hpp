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
// for them). A JPEG is decoded at the size it is stored with; one large picture is decoded at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace tarvo {

inline constexpr std::size_t MAKS_ARKIV_BILDER = 25;               // files per snapshot
inline constexpr std::size_t MAKS_BILDE_BYTES = 15 * 1024 * 1024;  // 15,728,640 bytes per response
inline constexpr long BILDE_TIMEOUT_MS = 15000;                    // per request, redirects included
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
// in decimal as the program writes it: no leading zero, no plus sign, within 64 bits), a staging folder
// "{id}.tmp-XXXXXX" and an old folder set aside "{id}.old-XXXXXX" (six letters or digits, as mkdtemp makes
// them). Anything else is none.
struct ArkivNavn {
  enum class Slag { mappe, mellomlager, gammel } slag = Slag::mappe;
  std::int64_t id = 0;
};
std::optional<ArkivNavn> les_arkiv_navn(std::string_view navn);

// `hent_arkiv_bilde_i`: "data:image/jpeg;base64,…" (standard Base64, padded) of {folder}/{n}.jpg, or none
// when the file cannot be read (never stored, folder gone).
std::optional<std::string> hent_arkiv_bilde_i(const std::filesystem::path& app_mappe,
                                              std::int64_t bokmerke_id, std::uint64_t n);
// The page command `hent_arkiv_bilde` {bokmerkeId, n}: the data address, or null. Main thread; reads one
// file.
std::optional<std::string> hent_arkiv_bilde(std::int64_t bokmerke_id, std::uint64_t n, const shell::App& app);

// ---- The pieces of one image, for their tests ----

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
// Sets Qt's allocation limit of image readers to MAKS_DEKODET_BYTES: once, at start.
void sett_bildegrense();

// `hent_bilder`: GETs every address (up to `valg.samtidige` at once) with the archive's user agent, the
// timeout, only http/https and at most 5 redirects; each answer's body, or none for a failed request, a
// status of 400 or above, or a body longer than MAKS_BILDE_BYTES. Same order as `adresser`.
std::vector<std::optional<std::string>> hent_bilder(const std::vector<std::string>& adresser,
                                                    const BildeValg& valg = {});

}  // namespace tarvo
