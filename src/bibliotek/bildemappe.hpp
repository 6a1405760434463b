// A snapshot's picture folder, its whole life: the names the archive's folders have, the staging folder a
// store fills, the marker that names its snapshot, the swap that puts it in place of the bookmark's folder,
// the discard of a store that failed, the removal with its bookmark, and the reading back of a picture for
// the archive page.
//
// The folder of a bookmark is `app_mappe`/arkiv_bilder/{id}/, holding "0.jpg", "1.jpg", … numbered without
// gaps, the files the stored Markdown names as "tarvo-bilde:{n}". A store fills a staging folder
// "arkiv_bilder/{id}.tmp-XXXXXX" beside it (src/bibliotek/arkiv_bilder.hpp) that replaces the bookmark's
// folder only once the snapshot that names its files has been stored; the folder therefore always matches
// the stored Markdown. How a crash between the two is finished or undone at the next start is
// src/bibliotek/arkiv_lagring.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// `arkiv_bilde_mappe_i`: {app_mappe}/arkiv_bilder/{id}, the id in decimal (a minus sign kept). Creates
// nothing.
std::filesystem::path arkiv_bilde_mappe_i(const std::filesystem::path& app_mappe, std::int64_t bokmerke_id);
// `arkiv_bilde_mappe`: the same under the program's application folder; none when that cannot be resolved.
std::optional<std::filesystem::path> arkiv_bilde_mappe(const shell::App& app, std::int64_t bokmerke_id);

// `lag_mellomlager_i`: a new, empty staging folder "{id}.tmp-XXXXXX" beside the bookmark's folder (the same
// file system, so the swap is a rename), the archive folder made first when missing (0700); none when it
// cannot be made.
std::optional<std::filesystem::path> lag_mellomlager_i(const std::filesystem::path& app_mappe,
                                                       std::int64_t bokmerke_id);

// What `lagre_arkiv_bilder` prepared: the rewritten Markdown and the staging folder holding its files (none
// when no folder could be made; the Markdown then comes back unchanged, with its remote links).
struct LagredeBilder {
  std::string markdown;
  std::optional<std::filesystem::path> mellomlager;
};

// The file in a staging folder that names the snapshot its pictures belong to, written before that snapshot
// is stored (src/bibliotek/arkiv_lagring.hpp): a start after a crash tells by it whether the database holds
// the snapshot of a staging folder it finds.
inline constexpr std::string_view ARKIV_MERKE = "snapshot.merke";
// The marker's text for a snapshot: its time and a hash of its Markdown, one line each.
std::string arkiv_merke(std::string_view markdown, std::int64_t snapshot_ms);
// Writes `merke` as the folder's marker; whether it was written whole.
bool skriv_arkiv_merke(const std::filesystem::path& mappe, const std::string& merke);
// The folder's marker, or none when it cannot be read.
std::optional<std::string> les_arkiv_merke(const std::filesystem::path& mappe);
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

// `fjern_arkiv_bilder`: removes the folder of archived images of one bookmark, arkiv_bilder/{id}/ in the
// application folder, with everything in it. Every error (no application folder, no such folder) is
// passed over. The folder name is the id written in decimal, never text from a page. Any thread.
void fjern_arkiv_bilder(const shell::App& app, std::int64_t bokmerke_id);
// The same below an application folder given directly.
void fjern_arkiv_bilder_i(const std::filesystem::path& app_mappe, std::int64_t bokmerke_id);

// The names the archive's folders have under {app_mappe}/arkiv_bilder: a bookmark's folder "{id}" (the id
// in decimal as the program writes it: from 1 up, as the database gives them, no sign, no leading zero,
// within 64 bits), a staging folder "{id}.tmp-XXXXXX" and an old folder set aside "{id}.old-XXXXXX" (six
// letters or digits, as mkdtemp makes them). Anything else is none.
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

}  // namespace tarvo
