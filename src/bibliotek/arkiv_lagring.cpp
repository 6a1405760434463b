#include "src/bibliotek/arkiv_lagring.hpp"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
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

std::optional<std::string> les_merke(const fs::path& mappe) {
  std::ifstream inn(mappe / ARKIV_MERKE, std::ios::binary);
  if (!inn) return std::nullopt;
  std::string tekst((std::istreambuf_iterator<char>(inn)), std::istreambuf_iterator<char>());
  if (inn.bad()) return std::nullopt;
  return tekst;
}

bool skriv_merke(const fs::path& mappe, const std::string& merke) {
  std::ofstream ut(mappe / ARKIV_MERKE, std::ios::binary | std::ios::trunc);
  ut << merke;
  ut.flush();
  return static_cast<bool>(ut);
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
    if (!skriv_merke(*bilder.mellomlager, arkiv_merke(bilder.markdown, snapshot_ms))) {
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

void rydd_arkiv_bilder_i(const fs::path& app_mappe, BokmerkeDb& db, std::stop_token stopp) {
  const fs::path rot = app_mappe / "arkiv_bilder";
  std::map<std::int64_t, std::vector<fs::path>> mellomlagre;
  for (const auto& [sti, navn] : arkivets_mapper(rot)) {
    if (navn.slag == ArkivNavn::Slag::mellomlager) mellomlagre[navn.id].push_back(sti);
  }
  // Interrupted stores: finished when the database holds their snapshot, undone when it does not.
  for (const auto& [id, mapper] : mellomlagre) {
    // Stopped between two bookmarks, never inside one: what is left is found the same way next time.
    if (stopp.stop_requested()) return;
    const auto snapshot = db.hent_snapshot(id);
    if (!snapshot) continue;  // unreadable: nothing of this bookmark is touched
    const std::optional<std::string> forventet =
        *snapshot ? std::optional(arkiv_merke((*snapshot)->markdown, (*snapshot)->snapshot_ms))
                  : std::nullopt;
    bool tatt = false;
    for (const fs::path& mappe : mapper) {
      if (!tatt && forventet && les_merke(mappe) == forventet) {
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
  // Old folders set aside by a swap: the snapshot that replaced them was stored before they were.
  for (const auto& [sti, navn] : arkivets_mapper(rot)) {
    if (stopp.stop_requested()) return;
    if (navn.slag == ArkivNavn::Slag::gammel) fjern_stille(sti);
  }
  // Folders of bookmarks that are gone: listed before the bookmarks are read, so a bookmark whose folder
  // is listed and whose row is not read is gone for good (ids are never reused).
  std::vector<std::pair<fs::path, std::int64_t>> bokmerkemapper;
  for (const auto& [sti, navn] : arkivets_mapper(rot)) {
    if (navn.slag == ArkivNavn::Slag::mappe) bokmerkemapper.emplace_back(sti, navn.id);
  }
  if (bokmerkemapper.empty()) return;
  std::set<std::int64_t> finnes;
  bool lest = false;
  const auto tilkobling = db.med_tilkobling([&](sqlite3* c) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT id FROM bokmerker", -1, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) finnes.insert(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    lest = rc == SQLITE_DONE;
  });
  if (!tilkobling || !lest) return;
  for (const auto& [sti, id] : bokmerkemapper) {
    if (stopp.stop_requested()) return;
    if (!finnes.contains(id)) fjern_stille(sti);
  }
}

void ArkivRydding::begynn() {
  std::lock_guard vakt(m_);
  ++i_gang_;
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
