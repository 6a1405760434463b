// A snapshot stored together with its pictures, so that a crash at any moment leaves either the old snapshot
// with all its pictures or the new one with all of its own.
//
// The text goes into the database and the pictures into a folder, and no one step can do both. So the
// staging folder gets a marker (`ARKIV_MERKE`: the new snapshot's time and a hash of its Markdown) before
// the snapshot is stored, and is swapped in after. A start after a crash (`rydd_arkiv_bilder_i`) compares
// each staging folder's marker with the snapshot the database holds: the one it names is swapped in (the
// store had committed), the others go (it had not). Old folders set aside by a swap are never named by the
// database and go too, and so do the folders of bookmarks that no longer exist.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/bokmerker.hpp"

namespace tarvo {

// The moments of a store, for the tests that stop a run at each of them.
enum class LagringsSteg {
  merket,   // the marker written into the staging folder
  lagret,   // the snapshot stored in the database
  bytte,    // one step of the swap (`ByttSteg`)
  sjekket,  // the bookmark looked up again after the swap
};
struct Steg {
  LagringsSteg lagring;
  std::optional<ByttSteg> bytte;
};

// `lagre_snapshot_i`: stores `bilder.markdown` with `snapshot_ms` for the bookmark and makes the staging
// folder its picture folder. Marks the staging folder, stores the snapshot
// (`BokmerkeDb::sett_snapshot`), swaps the folders (`ta_i_bruk_arkiv_bilder_i`), then looks the bookmark up
// again: when it was removed meanwhile (before or during the swap) its folder goes, so no picture outlives
// its bookmark. A failed marker or store removes the staging folder and leaves the old snapshot and its
// pictures as they were; its error is answered. Without an application folder the pictures cannot be kept
// and only the text is stored. `etter` is called after each step. A worker thread; takes the database's
// lock only inside its methods. Stores run one at a time from the store in the database to the last
// look-up, so of two stores at once the one whose text stays is also the one whose pictures stay.
std::expected<void, std::string> lagre_snapshot_i(const std::optional<std::filesystem::path>& app_mappe,
                                                  BokmerkeDb& db, std::int64_t bokmerke_id,
                                                  const LagredeBilder& bilder, std::int64_t snapshot_ms,
                                                  const std::function<void(Steg)>& etter = {});

// `gi_ider_over_arkivet`: the library's next bookmark gets an id above every folder of
// {app_mappe}/arkiv_bilder (of the names of `les_arkiv_navn`, of every kind), so that no bookmark of it ever
// shows, takes or removes pictures of another library: a database lost or moved away leaves its folders,
// and a library made anew would otherwise give their ids again. The ids passed over are noted as never
// given (`BokmerkeDb::gi_ider_over`), so the clean-up leaves their folders for the library they belong to,
// which finds them again when it is put back. Run after the open, before any bookmark is added, on a
// database open for writing. Errors: SQLite's text; nothing is changed then.
std::expected<void, std::string> gi_ider_over_arkivet(const std::filesystem::path& app_mappe, BokmerkeDb& db);

// `rydd_arkiv_bilder_i`: the start's clean-up of {app_mappe}/arkiv_bilder, of the names of `les_arkiv_navn`
// only. A folder of a bookmark is removed only when the database shows the bookmark once existed and is
// gone: its id is at most the highest the database ever gave (ids are never given twice), is none the
// database noted as passed over (`gi_ider_over_arkivet`), and the database no longer holds it. Each staging
// folder whose marker names the snapshot the database holds for its bookmark replaces the bookmark's folder;
// the other staging folders of a bookmark it holds, and those of a bookmark that is gone, are removed; every
// old folder set aside is removed; then the folders of bookmarks that are gone. A database this open made
// (the file was missing) removes no folder of a bookmark, nor does one whose bookmarks cannot be read; a
// bookmark whose snapshot cannot be read keeps its folders. The database must be open for writing (the caller
// checks). Blocks on the file system: a worker. Ends early, between two folders, once `stopp` is requested
// (the program quits); the next run's clean-up finds the rest.
void rydd_arkiv_bilder_i(const std::filesystem::path& app_mappe, BokmerkeDb& db, std::stop_token stopp = {});

// Holds the snapshot stores back while the start's clean-up runs, so that it never meets a folder of this
// run. Managed state; any thread.
class ArkivRydding {
 public:
  // A clean-up under way. It ends when the last copy of it goes, whichever way that happens: the clean-up
  // done, a clean-up that throws, or its task dropped unrun (a pool that stops). Stores never wait for ever.
  using Gang = std::shared_ptr<void>;
  // Main thread, before the clean-up is spawned; the clean-up's task keeps the answer until its end.
  [[nodiscard]] Gang begynn();
  void vent();  // a store, before it makes its staging folder: until every clean-up begun has ended

 private:
  void ferdig();
  std::mutex m_;
  std::condition_variable cv_;
  int i_gang_ = 0;  // clean-ups begun and not yet ended
};

}  // namespace tarvo
