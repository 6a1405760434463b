#include "src/bibliotek/arkiv_lagring.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace tarvo {

namespace {

namespace fs = std::filesystem;

void fjern_stille(const fs::path& mappe) {
  std::error_code feil;
  fs::remove_all(mappe, feil);
}

// Held by a store from its text's store in the database to its last look-up. Two stores of one bookmark
// at once (a snapshot asked for twice) would otherwise interleave: the later text with the earlier
// pictures, whose names it may not share.
std::mutex& lagringenes_laas() {
  static std::mutex laas;
  return laas;
}

// The folders of the archive with names of the program's forms, by kind; links and files are passed over.
std::vector<std::pair<fs::path, ArkivNavn>> arkivets_mapper(const fs::path& rot) {
  std::vector<std::pair<fs::path, ArkivNavn>> ut;
  std::error_code feil;
  for (fs::directory_iterator it(rot, feil), slutt; !feil && it != slutt; it.increment(feil)) {
    const std::optional<ArkivNavn> navn = les_arkiv_navn(it->path().filename().string());
    if (!navn) continue;
    std::error_code e;
    if (it->is_symlink(e) || !it->is_directory(e)) continue;
    ut.emplace_back(it->path(), *navn);
  }
  return ut;
}

}  // namespace

std::expected<void, std::string> lagre_snapshot_i(const std::optional<fs::path>& app_mappe, BokmerkeDb& db,
                                                  std::int64_t bokmerke_id, const LagredeBilder& bilder,
                                                  std::int64_t snapshot_ms,
                                                  const std::function<void(Steg)>& etter) {
  auto steg = [&](Steg s) {
    if (etter) etter(s);
  };
  // Before the store: a crash after it must find which snapshot these pictures are of (or that it has none,
  // so the old ones go).
  if (bilder.mellomlager) {
    if (!skriv_arkiv_merke(*bilder.mellomlager, arkiv_merke(bilder.markdown, snapshot_ms))) {
      forkast_arkiv_bilder(bilder);
      return std::unexpected("kan ikke merke bildemappen " + bilder.mellomlager->string());
    }
    steg({LagringsSteg::merket, std::nullopt});
  }
  std::lock_guard en_om_gangen(lagringenes_laas());
  if (auto lagret = db.sett_snapshot(bokmerke_id, bilder.markdown, snapshot_ms); !lagret) {
    forkast_arkiv_bilder(bilder);
    return lagret;
  }
  steg({LagringsSteg::lagret, std::nullopt});
  if (!app_mappe) {
    forkast_arkiv_bilder(bilder);
    return {};
  }
  ta_i_bruk_arkiv_bilder_i(*app_mappe, bokmerke_id, bilder, [&](ByttSteg s) {
    steg({LagringsSteg::bytte, s});
  });
  // Looked up after the swap, not before: a removal of the bookmark between a look-up and the rename would
  // remove the folder before it is there. Now either the removal saw the folder, or this sees the removal.
  const auto finnes = db.hent_snapshot(bokmerke_id);
  if (finnes && !*finnes) fjern_stille(arkiv_bilde_mappe_i(*app_mappe, bokmerke_id));
  steg({LagringsSteg::sjekket, std::nullopt});
  return {};
}

namespace {

// What the database knows of the bookmarks' ids: those it holds, and the highest it ever gave. The bookmarks
// table is AUTOINCREMENT, so SQLite keeps that number in sqlite_sequence and never gives an id twice: an id
// up to it that the table lacks is a removed bookmark's. No row there (no bookmark ever made, or a table
// made without AUTOINCREMENT) gives 0: no id is known to be gone.
// Ids the count passed over when it was raised above another library's folders (`gi_ider_over_arkivet`)
// were never given by this one either: their folders are that library's.
struct KjenteIder {
  std::set<std::int64_t> finnes;
  std::int64_t hoyeste_gitt = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> ungitte;
  // Whether the database shows that bookmark `id` once existed and is gone.
  bool borte(std::int64_t id) const {
    if (id > hoyeste_gitt || finnes.contains(id)) return false;
    return std::ranges::none_of(ungitte, [id](const auto& r) { return r.first <= id && id <= r.second; });
  }
};

std::optional<KjenteIder> les_kjente_ider(BokmerkeDb& db) {
  KjenteIder ut;
  bool lest = false;
  const auto tilkobling = db.med_tilkobling([&](sqlite3* c) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT seq FROM sqlite_sequence WHERE name = 'bokmerker'", -1, &s, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(s);
      return;
    }
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) ut.hoyeste_gitt = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return;
    s = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT id FROM bokmerker", -1, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return;
    }
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) ut.finnes.insert(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    lest = rc == SQLITE_DONE;
  });
  if (!tilkobling || !lest) return std::nullopt;
  auto ungitte = db.ungitte_ider();
  if (!ungitte) return std::nullopt;
  ut.ungitte = std::move(*ungitte);
  return ut;
}

}  // namespace

std::expected<void, std::string> gi_ider_over_arkivet(const fs::path& app_mappe, BokmerkeDb& db) {
  std::int64_t hoyeste = 0;
  for (const auto& [sti, navn] : arkivets_mapper(app_mappe / "arkiv_bilder"))
    hoyeste = std::max(hoyeste, navn.id);
  if (hoyeste == 0) return {};
  return db.gi_ider_over(hoyeste);
}

void rydd_arkiv_bilder_i(const fs::path& app_mappe, BokmerkeDb& db, std::stop_token stopp) {
  const fs::path rot = app_mappe / "arkiv_bilder";
  // Listed before the bookmarks are read: a bookmark added meanwhile has no folder yet (its store waits for
  // this clean-up), and a listed folder's bookmark is read as it is now.
  const auto mapper = arkivets_mapper(rot);
  if (mapper.empty()) return;
  // A database this start made knows none of the bookmarks (the file was moved, lost or not yet put back),
  // and one that cannot be read tells nothing: every folder of a bookmark then stays as it is.
  std::optional<KjenteIder> ider;
  if (!db.ny_fil()) ider = les_kjente_ider(db);
  std::map<std::int64_t, std::vector<fs::path>> mellomlagre;
  for (const auto& [sti, navn] : mapper) {
    if (navn.slag == ArkivNavn::Slag::mellomlager) mellomlagre[navn.id].push_back(sti);
  }
  // Interrupted stores: finished when the database holds their snapshot, undone when it does not. Of a
  // bookmark the database does not know they stay, for the database they belong to.
  for (const auto& [id, mappene] : mellomlagre) {
    if (!ider) break;
    // Stopped between two bookmarks, never inside one: what is left is found the same way next time.
    if (stopp.stop_requested()) return;
    if (!ider->finnes.contains(id)) {
      if (ider->borte(id))
        for (const fs::path& mappe : mappene) fjern_stille(mappe);
      continue;
    }
    const auto snapshot = db.hent_snapshot(id);
    if (!snapshot) continue;  // unreadable: nothing of this bookmark is touched
    const std::optional<std::string> forventet =
        *snapshot ? std::optional(arkiv_merke((*snapshot)->markdown, (*snapshot)->snapshot_ms))
                  : std::nullopt;
    bool tatt = false;
    for (const fs::path& mappe : mappene) {
      if (!tatt && forventet && les_arkiv_merke(mappe) == forventet) {
        tatt = true;
        // The database holds this folder's snapshot: whatever the bookmark's folder holds is the snapshot
        // before. A snapshot without pictures keeps no folder.
        const fs::path bokmerkets = arkiv_bilde_mappe_i(app_mappe, id);
        fjern_stille(bokmerkets);
        if (har_arkiv_bilder(mappe)) {
          std::error_code feil;
          fs::rename(mappe, bokmerkets, feil);
          if (!feil) fs::remove(bokmerkets / ARKIV_MERKE, feil);
          continue;  // a rename that failed is tried again at the next start
        }
      }
      fjern_stille(mappe);
    }
  }
  // Old folders set aside by a swap: the snapshot that replaced them was stored before they were, so no
  // database names their files.
  for (const auto& [sti, navn] : mapper) {
    if (stopp.stop_requested()) return;
    if (navn.slag == ArkivNavn::Slag::gammel) fjern_stille(sti);
  }
  // Folders of bookmarks the database shows were removed. A folder of an id it never gave stays: it belongs
  // to a database that is not this one (an older copy, or one not yet put back).
  if (!ider) return;
  for (const auto& [sti, navn] : mapper) {
    if (stopp.stop_requested()) return;
    if (navn.slag == ArkivNavn::Slag::mappe && ider->borte(navn.id)) fjern_stille(sti);
  }
}

ArkivRydding::Gang ArkivRydding::begynn() {
  {
    std::lock_guard vakt(m_);
    ++i_gang_;
  }
  // The handle is managed state and outlives every task; the deleter only ends this clean-up.
  return Gang(static_cast<void*>(this), [](void* r) { static_cast<ArkivRydding*>(r)->ferdig(); });
}

void ArkivRydding::ferdig() {
  {
    std::lock_guard vakt(m_);
    if (i_gang_ > 0) --i_gang_;
  }
  cv_.notify_all();
}

void ArkivRydding::vent() {
  std::unique_lock vakt(m_);
  cv_.wait(vakt, [this] { return i_gang_ == 0; });
}

}  // namespace tarvo
