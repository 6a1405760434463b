#include "src/bibliotek/bokmerker.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <unordered_map>
#include <utility>

#include "shell/text.hpp"
#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/felles/data_mappe.hpp"
#include "src/felles/ikon.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/sqlite_aapning.hpp"
#include "src/felles/sqlite_setning.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// In one transaction: a new file then costs one commit (one sync to disk) rather than one per statement.
constexpr const char* SKJEMA = R"(BEGIN;
        CREATE TABLE IF NOT EXISTS grupper (
            id           INTEGER PRIMARY KEY AUTOINCREMENT,
            navn         TEXT    NOT NULL,
            sortering    INTEGER NOT NULL DEFAULT 0,
            opprettet_ms INTEGER NOT NULL
        );
        CREATE TABLE IF NOT EXISTS bokmerker (
            id           INTEGER PRIMARY KEY AUTOINCREMENT,
            gruppe_id    INTEGER,
            url          TEXT    NOT NULL,
            tittel       TEXT    NOT NULL DEFAULT '',
            favicon      TEXT    NOT NULL DEFAULT '',
            sortering    INTEGER NOT NULL DEFAULT 0,
            opprettet_ms INTEGER NOT NULL,
            endret_ms    INTEGER NOT NULL DEFAULT 0,
            snapshot     TEXT,
            snapshot_ms  INTEGER,
            FOREIGN KEY(gruppe_id) REFERENCES grupper(id) ON DELETE CASCADE
        );
        CREATE INDEX IF NOT EXISTS idx_bm_gruppe ON bokmerker(gruppe_id);
        CREATE INDEX IF NOT EXISTS idx_bm_url ON bokmerker(url);
        -- FTS5-indeks for innholds-søk (fase 2c). Egen tabell vi holder synk
        -- manuelt i sett_snapshot/fjern/fjern_gruppe (ikke external-content +
        -- triggere — cascade-delete fyrer ikke triggere uten recursive_triggers,
        -- så manuell synk er enklere og mer forutsigbar).
        CREATE VIRTUAL TABLE IF NOT EXISTS bokmerker_fts USING fts5(
            tittel, innhold, bm_id UNINDEXED
        );
        COMMIT;)";

// Run one at a time: in a single batch a failed switch to WAL would leave foreign keys off, and with
// them off a deleted group keeps its bookmarks.
constexpr const char* PRAGMAER[] = {
    "PRAGMA journal_mode = WAL;",
    "PRAGMA synchronous = NORMAL;",
    "PRAGMA foreign_keys = ON;",
};

constexpr const char* TILBAKEFYLL = R"(INSERT INTO bokmerker_fts(bm_id, tittel, innhold)
         SELECT id, tittel, snapshot FROM bokmerker
         WHERE snapshot IS NOT NULL
           AND id NOT IN (SELECT bm_id FROM bokmerker_fts))";

// Whether the back-fill has anything to do: a row when at least one snapshot has no full-text row. Asked
// of the rows themselves rather than of their numbers: equal numbers still hide a missing row when a
// full-text row without its bookmark stands beside it. The search stops at the first missing row; when
// none is missing it reads every full-text row's bm_id once (stored after the text, so through the
// snapshots' overflow pages), which the back-fill's own NOT IN would read as well.
constexpr const char* TILBAKEFYLL_TRENGS = R"(SELECT 1 FROM bokmerker
         WHERE snapshot IS NOT NULL
           AND id NOT IN (SELECT bm_id FROM bokmerker_fts)
         LIMIT 1)";

// `kolonner`: the columns every bookmark query selects, in the order bokmerke_fra_rad reads them. The last
// is "snapshot IS NOT NULL" written as a condition: SQLite then looks only at the column's type in the row
// header, where the bare expression copies the whole snapshot (some 20 KB) out of its overflow pages for
// every row read. Both give 1 or 0.
constexpr std::string_view KOLONNER =
    "id, gruppe_id, url, tittel, favicon, opprettet_ms, CASE WHEN snapshot IS NOT NULL THEN 1 ELSE 0 END";

std::string med_kolonner(std::string_view mal) {
  std::string ut(mal);
  ut.replace(ut.find("{}"), 2, KOLONNER);
  return ut;
}

// `bokmerke_fra_rad`: one row of `kolonner`; none when a column does not read as its type.
std::optional<Bokmerke> bokmerke_fra_rad(const Setning& s) {
  Bokmerke b;
  const auto id = s.heltall(0);
  const auto url = s.tekst(2);
  const auto tittel = s.tekst(3);
  const auto favicon = s.tekst(4);
  const auto opprettet = s.heltall(5);
  const auto snapshot = s.heltall(6);
  if (!id || !url || !tittel || !favicon || !opprettet || !snapshot) return std::nullopt;
  if (s.type(1) != SQLITE_NULL) {
    const auto gruppe = s.heltall(1);
    if (!gruppe) return std::nullopt;
    b.gruppe_id = *gruppe;
  }
  b.id = *id;
  b.url = *url;
  b.tittel = *tittel;
  b.favicon = *favicon;
  b.opprettet_ms = *opprettet;
  b.har_snapshot = *snapshot != 0;
  return b;
}

// `gruppe_fra_rad`: id, navn, antall.
std::optional<Gruppe> gruppe_fra_rad(const Setning& s) {
  const auto id = s.heltall(0);
  const auto navn = s.tekst(1);
  const auto antall = s.heltall(2);
  if (!id || !navn || !antall) return std::nullopt;
  return Gruppe{*id, *navn, *antall};
}

// Collects the rows of a prepared and bound listing: unreadable rows are skipped, a failed step ends the
// list without an error.
template <class T, class Les>
std::expected<std::vector<T>, std::string> list_rader(Setning& s, Les les) {
  if (!s.ok()) return std::unexpected(s.feil());
  std::vector<T> ut;
  while (s.steg() == SQLITE_ROW) {
    if (auto rad = les(s)) ut.push_back(std::move(*rad));
  }
  return ut;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Gruppe& g) {
  j = nlohmann::ordered_json::object();
  j["id"] = g.id;
  j["navn"] = g.navn;
  j["antall"] = g.antall;
}

void to_json(nlohmann::ordered_json& j, const Bokmerke& b) {
  j = nlohmann::ordered_json::object();
  j["id"] = b.id;
  j["gruppe_id"] = b.gruppe_id ? nlohmann::ordered_json(*b.gruppe_id) : nlohmann::ordered_json(nullptr);
  j["url"] = b.url;
  j["tittel"] = b.tittel;
  // The pages get only an icon the program made (a small PNG); an address a page named, as earlier
  // versions stored, is kept in the database but never handed to a page to fetch.
  j["favicon"] = vist_ikon(b.favicon);
  j["opprettet_ms"] = b.opprettet_ms;
  j["har_snapshot"] = b.har_snapshot;
}

void to_json(nlohmann::ordered_json& j, const Snapshot& s) {
  j = nlohmann::ordered_json::object();
  j["url"] = s.url;
  j["tittel"] = s.tittel;
  j["markdown"] = s.markdown;
  j["snapshotMs"] = s.snapshot_ms;
}

void to_json(nlohmann::ordered_json& j, const SokTreff& t) {
  j = nlohmann::ordered_json::object();
  j["bokmerke"] = t.bokmerke;
  j["utdrag"] = t.utdrag ? nlohmann::ordered_json(*t.utdrag) : nlohmann::ordered_json(nullptr);
}

std::string fts_sporring(std::string_view tekst) {
  std::string ut;
  std::size_t i = 0;
  while (i < tekst.size()) {
    // Skip a run of white space, then take the piece up to the next one.
    if (std::size_t n = shell::leading_unicode_space(tekst.substr(i))) {
      i += n;
      continue;
    }
    std::string bit;
    while (i < tekst.size() && shell::leading_unicode_space(tekst.substr(i)) == 0) {
      const std::size_t n =
          std::min(shell::utf8_claimed_length(static_cast<unsigned char>(tekst[i])), tekst.size() - i);
      if (tekst[i] != '"') bit.append(tekst.substr(i, n));
      i += n;
    }
    if (bit.empty()) continue;
    if (!ut.empty()) ut.push_back(' ');
    ut += '"' + bit + "\"*";
  }
  return ut;
}

BokmerkeDb::BokmerkeDb(SqliteAapning aapning)
    : db_(aapning.db), tilkobling_(aapning.db), aapning_(std::move(aapning)) {
  sqlite3_busy_handler(db_, &BokmerkeDb::vent_paa_fila, this);
}

int BokmerkeDb::vent_paa_fila(void* db, int ganger) {
  // A write of this handle waits for the lock: the full-text check, if it holds it, gives way.
  static_cast<BokmerkeDb*>(db)->ventende_skrivinger_.fetch_add(1);
  // The pauses of SQLite's own busy timeout, up to its 5000 ms.
  static constexpr int PAUSER[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int ANTALL = static_cast<int>(std::size(PAUSER));
  constexpr int TIDSFRIST_MS = 5000;
  int brukt = 0;
  for (int i = 0; i < std::min(ganger, ANTALL); ++i) brukt += PAUSER[i];
  if (ganger > ANTALL) brukt += (ganger - ANTALL) * PAUSER[ANTALL - 1];
  int pause = PAUSER[std::min(ganger, ANTALL - 1)];
  if (brukt + pause > TIDSFRIST_MS) pause = TIDSFRIST_MS - brukt;
  if (pause <= 0) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  return 1;
}

// No one else holds the handle by now; the connection goes whatever state its lock is in.
BokmerkeDb::~BokmerkeDb() {
  for (sqlite3* leser : lesere_) sqlite3_close_v2(leser);
  sqlite3_close_v2(db_);
}

std::expected<std::shared_ptr<BokmerkeDb>, std::string> BokmerkeDb::aapne(const std::filesystem::path& sti) {
  // Open the file and run the schema batch (a file that is not a database fails here); read-only when the
  // file or its folder cannot be written.
  auto aapning = aapne_sqlite(sti, SKJEMA);
  if (!aapning) return std::unexpected(std::move(aapning.error()));
  sqlite3* db = aapning->db;
  const auto lukk_med = [db](std::string feil) {
    sqlite3_close_v2(db);
    return std::unexpected(std::move(feil));
  };
  // The connection settings, one by one; foreign keys must be on.
  for (const char* pragma : PRAGMAER) (void)sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
  {
    Setning fk(db, "PRAGMA foreign_keys");
    if (!fk.ok() || fk.steg() != SQLITE_ROW || fk.heltall(0).value_or(0) != 1)
      return lukk_med("foreign_keys er av");
  }
  // Full-text rows for snapshots that lack one (left by a method stopped half-way or a hand edit). Skipped
  // when no snapshot is without its row; when that cannot be asked the back-fill runs, as it always may.
  // A read-only file keeps what it has: the back-fill could not write, and the search skips nothing it needs.
  bool tilbakefyll = !aapning->skrivebeskyttet;
  if (tilbakefyll) {
    Setning s(db, TILBAKEFYLL_TRENGS);
    if (s.ok()) tilbakefyll = s.steg() != SQLITE_DONE;
  }
  if (tilbakefyll) (void)sqlite3_exec(db, TILBAKEFYLL, nullptr, nullptr, nullptr);
  return std::shared_ptr<BokmerkeDb>(new BokmerkeDb(std::move(*aapning)));
}

std::expected<void, std::string> BokmerkeDb::med_tilkobling(const std::function<void(sqlite3*)>& arbeid) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  arbeid(**vakt);
  return {};
}

std::expected<Gruppe, std::string> BokmerkeDb::lag_gruppe(std::string_view navn) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  // After the last group; 0 when the order cannot be read.
  std::int64_t sortering = 0;
  {
    Setning s(db, "SELECT COALESCE(MAX(sortering), 0) + 1 FROM grupper");
    if (s.ok() && s.steg() == SQLITE_ROW) sortering = s.heltall(0).value_or(0);
  }
  Setning s(db, "INSERT INTO grupper (navn, sortering, opprettet_ms) VALUES (?1, ?2, ?3)");
  s.bind(1, navn).bind(2, sortering).bind(3, naa_ms());
  if (auto r = s.kjor(); !r) return std::unexpected(r.error());
  return Gruppe{sqlite3_last_insert_rowid(db), std::string(navn), 0};
}

std::expected<void, std::string> BokmerkeDb::omdop_gruppe(std::int64_t id, std::string_view navn) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  Setning s(**vakt, "UPDATE grupper SET navn = ?1 WHERE id = ?2");
  s.bind(1, navn).bind(2, id);
  return s.kjor();
}

std::expected<std::vector<std::int64_t>, std::string> BokmerkeDb::fjern_gruppe(std::int64_t id) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  // The bookmarks that will go with the group, for their archive images.
  std::vector<std::int64_t> ider;
  {
    Setning s(db, "SELECT id FROM bokmerker WHERE gruppe_id = ?1");
    s.bind(1, id);
    auto liste = list_rader<std::int64_t>(s, [](const Setning& r) { return r.heltall(0); });
    if (!liste) return std::unexpected(liste.error());
    ider = std::move(*liste);
  }
  {
    Setning s(db, "DELETE FROM bokmerker_fts WHERE bm_id IN (SELECT id FROM bokmerker WHERE gruppe_id = ?1)");
    s.bind(1, id);
    if (auto r = s.kjor(); !r) return std::unexpected(r.error());
  }
  Setning s(db, "DELETE FROM grupper WHERE id = ?1");
  s.bind(1, id);
  if (auto r = s.kjor(); !r) return std::unexpected(r.error());
  return ider;
}

std::expected<std::vector<Gruppe>, std::string> BokmerkeDb::hent_grupper() {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  Setning s(**vakt, R"(SELECT g.id, g.navn, COUNT(b.id)
         FROM grupper g
         LEFT JOIN bokmerker b ON b.gruppe_id = g.id
         GROUP BY g.id
         ORDER BY g.sortering, g.id)");
  return list_rader<Gruppe>(s, gruppe_fra_rad);
}

std::expected<Bokmerke, std::string> BokmerkeDb::legg_til(std::optional<std::int64_t> gruppe_id,
                                                          std::string_view url_inn, std::string_view tittel,
                                                          std::string_view favicon) {
  const std::string url = uten_brukerinfo(url_inn);
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  // The same address in the same group (IS: no group matches no group) is the same bookmark. Looked up by
  // the address index: without statistics SQLite's planner takes the group index for this pair of terms,
  // and then reads every bookmark of the group.
  {
    Setning s(db, "SELECT id FROM bokmerker INDEXED BY idx_bm_url WHERE url = ?1 AND gruppe_id IS ?2");
    s.bind(1, url).bind(2, gruppe_id);
    if (!s.ok()) return std::unexpected(s.feil());
    const int rc = s.steg();
    if (rc == SQLITE_ROW) {
      const auto id = s.heltall(0);
      if (!id) return std::unexpected("ugyldig bokmerke-id");
      return hent(db, *id);
    }
    if (rc != SQLITE_DONE) return std::unexpected(s.feiltekst());
  }
  Setning s(db, R"(INSERT INTO bokmerker (gruppe_id, url, tittel, favicon, opprettet_ms, endret_ms)
         VALUES (?1, ?2, ?3, ?4, ?5, ?5))");
  s.bind(1, gruppe_id).bind(2, url).bind(3, tittel).bind(4, favicon).bind(5, naa_ms());
  if (auto r = s.kjor(); !r) return std::unexpected(r.error());
  return hent(db, sqlite3_last_insert_rowid(db));
}

std::expected<bool, std::string> BokmerkeDb::er_bokmerket(std::string_view url_inn) {
  const std::string url = uten_brukerinfo(url_inn);
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  Setning s(**vakt, "SELECT 1 FROM bokmerker WHERE url = ?1 LIMIT 1");
  s.bind(1, url);
  if (!s.ok()) return std::unexpected(s.feil());
  const int rc = s.steg();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(s.feiltekst());
}

std::expected<std::vector<Bokmerke>, std::string> BokmerkeDb::hent_gruppe(std::int64_t gruppe_id) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  Setning s(**vakt, med_kolonner(R"(SELECT {} FROM bokmerker
         WHERE gruppe_id = ?1 ORDER BY sortering, opprettet_ms DESC)"));
  s.bind(1, gruppe_id);
  return list_rader<Bokmerke>(s, bokmerke_fra_rad);
}

std::expected<std::vector<Bokmerke>, std::string> BokmerkeDb::hent_alle(
    const std::optional<std::string>& soke) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  if (soke && !soke->empty()) {
    Setning s(**vakt, med_kolonner(R"(SELECT {} FROM bokmerker
                 WHERE url LIKE ?1 OR tittel LIKE ?1
                 ORDER BY opprettet_ms DESC)"));
    s.bind(1, "%" + *soke + "%");
    return list_rader<Bokmerke>(s, bokmerke_fra_rad);
  }
  Setning s(**vakt, med_kolonner("SELECT {} FROM bokmerker ORDER BY opprettet_ms DESC"));
  return list_rader<Bokmerke>(s, bokmerke_fra_rad);
}

namespace {

constexpr std::string_view HENT = "SELECT {} FROM bokmerker WHERE id = ?1";

// `hent` on a prepared HENT statement, which is left reset for the next id.
std::expected<Bokmerke, std::string> hent_med(Setning& s, std::int64_t id) {
  s.nullstill();
  s.bind(1, id);
  if (!s.ok()) return std::unexpected(s.feil());
  const int rc = s.steg();
  std::expected<Bokmerke, std::string> ut = std::unexpected(INGEN_RAD);
  if (rc == SQLITE_ROW) {
    if (auto b = bokmerke_fra_rad(s)) {
      ut = std::move(*b);
    } else {
      ut = std::unexpected("ugyldig bokmerke-rad");
    }
  } else if (rc != SQLITE_DONE) {
    ut = std::unexpected(s.feiltekst());
  }
  s.nullstill();
  return ut;
}

}  // namespace

std::expected<Bokmerke, std::string> BokmerkeDb::hent(sqlite3* db, std::int64_t id) {
  Setning s(db, med_kolonner(HENT));
  return hent_med(s, id);
}

std::expected<void, std::string> BokmerkeDb::fjern(std::int64_t id) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  {
    Setning s(**vakt, "DELETE FROM bokmerker_fts WHERE bm_id = ?1");
    s.bind(1, id);
    if (auto r = s.kjor(); !r) return r;
  }
  Setning s(**vakt, "DELETE FROM bokmerker WHERE id = ?1");
  s.bind(1, id);
  return s.kjor();
}

namespace {

// The ids skipped are kept in a table of their own, made by the first skip: the schema batch also runs on a
// file opened read-only, where a table it lacks could not be made.
constexpr const char* UNGITTE_SKJEMA =
    "CREATE TABLE IF NOT EXISTS ungitte_ider (fra INTEGER NOT NULL, til INTEGER NOT NULL)";

bool har_ungitte_tabell(sqlite3* db, std::string& feil) {
  Setning s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ungitte_ider'");
  const int rc = s.steg();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) feil = s.feiltekst();
  return rc == SQLITE_ROW;
}

}  // namespace

std::expected<void, std::string> BokmerkeDb::gi_ider_over(std::int64_t id) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  const auto kjor = [db](const char* sql) -> std::expected<void, std::string> {
    char* feil = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &feil) == SQLITE_OK) return {};
    std::string tekst = feil != nullptr ? feil : sqlite3_errmsg(db);
    sqlite3_free(feil);
    return std::unexpected(std::move(tekst));
  };
  // Read and raised under the write lock: no other connection gives an id in between.
  if (auto r = kjor("BEGIN IMMEDIATE"); !r) return r;
  const auto avbryt = [&](std::string feil) -> std::expected<void, std::string> {
    (void)kjor("ROLLBACK");
    return std::unexpected(std::move(feil));
  };
  // SQLite gives the next id above both its count and the highest row.
  std::int64_t hoyeste = 0;
  {
    Setning s(db, R"(SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'bokmerker'), 0),
                            COALESCE((SELECT MAX(id) FROM bokmerker), 0)))");
    if (s.steg() != SQLITE_ROW) return avbryt(s.feiltekst());
    hoyeste = s.heltall(0).value_or(0);
  }
  if (hoyeste >= id) return kjor("COMMIT");
  if (auto r = kjor(UNGITTE_SKJEMA); !r) return avbryt(r.error());
  {
    Setning s(db, "INSERT INTO ungitte_ider (fra, til) VALUES (?1, ?2)");
    s.bind(1, hoyeste + 1).bind(2, id);
    if (auto r = s.kjor(); !r) return avbryt(r.error());
  }
  {
    // A library that never gave an id has no row in sqlite_sequence yet.
    Setning s(db, "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'bokmerker'");
    s.bind(1, id);
    if (auto r = s.kjor(); !r) return avbryt(r.error());
  }
  if (sqlite3_changes(db) == 0) {
    Setning s(db, "INSERT INTO sqlite_sequence (name, seq) VALUES ('bokmerker', ?1)");
    s.bind(1, id);
    if (auto r = s.kjor(); !r) return avbryt(r.error());
  }
  if (auto r = kjor("COMMIT"); !r) return avbryt(r.error());
  return {};
}

std::expected<std::vector<std::pair<std::int64_t, std::int64_t>>, std::string> BokmerkeDb::ungitte_ider() {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  std::vector<std::pair<std::int64_t, std::int64_t>> ut;
  std::string feil;
  if (!har_ungitte_tabell(db, feil)) {
    if (!feil.empty()) return std::unexpected(std::move(feil));
    return ut;
  }
  Setning s(db, "SELECT fra, til FROM ungitte_ider");
  if (!s.ok()) return std::unexpected(s.feil());
  int rc;
  while ((rc = s.steg()) == SQLITE_ROW) {
    const auto fra = s.heltall(0);
    const auto til = s.heltall(1);
    if (!fra || !til) return std::unexpected("ugyldig rad i ungitte_ider");
    ut.emplace_back(*fra, *til);
  }
  if (rc != SQLITE_DONE) return std::unexpected(s.feiltekst());
  return ut;
}

std::expected<std::optional<Snapshot>, std::string> BokmerkeDb::hent_snapshot(std::int64_t id) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  Setning s(**vakt, R"(SELECT url, tittel, snapshot, snapshot_ms FROM bokmerker
         WHERE id = ?1 AND snapshot IS NOT NULL)");
  s.bind(1, id);
  if (!s.ok()) return std::unexpected(s.feil());
  const int rc = s.steg();
  if (rc == SQLITE_DONE) return std::optional<Snapshot>();
  if (rc != SQLITE_ROW) return std::unexpected(s.feiltekst());
  const auto url = s.tekst(0);
  const auto tittel = s.tekst(1);
  const auto markdown = s.tekst(2);
  const auto ms = s.heltall(3);
  if (!url || !tittel || !markdown || !ms) return std::unexpected("ugyldig snapshot-rad");
  return std::optional<Snapshot>(Snapshot{*url, *tittel, *markdown, *ms});
}

std::expected<void, std::string> BokmerkeDb::sett_snapshot(std::int64_t id, std::string_view markdown,
                                                           std::int64_t snapshot_ms) {
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  sqlite3* db = **vakt;
  // The text, the old full-text row's removal and the new row go in together or not at all: a failure of
  // any of them (a full disk, say) must not leave the new text without its row, or the old text beside a
  // row of the new one.
  auto utfor = [&]() -> std::expected<void, std::string> {
    {
      Setning s(db, "UPDATE bokmerker SET snapshot = ?1, snapshot_ms = ?2 WHERE id = ?3");
      s.bind(1, markdown).bind(2, snapshot_ms).bind(3, id);
      if (auto r = s.kjor(); !r) return r;
    }
    {
      Setning s(db, "DELETE FROM bokmerker_fts WHERE bm_id = ?1");
      s.bind(1, id);
      if (auto r = s.kjor(); !r) return r;
    }
    Setning s(db, R"(INSERT INTO bokmerker_fts(bm_id, tittel, innhold)
         SELECT id, tittel, snapshot FROM bokmerker WHERE id = ?1 AND snapshot IS NOT NULL)");
    s.bind(1, id);
    return s.kjor();
  };
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(std::string(sqlite3_errmsg(db)));
  }
  auto resultat = utfor();
  if (resultat && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    resultat = std::unexpected(std::string(sqlite3_errmsg(db)));
  }
  // SQLite may already have rolled back by itself (an I/O or full-disk error does); otherwise the
  // transaction is still open and is undone here.
  if (!resultat && sqlite3_get_autocommit(db) == 0) {
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return resultat;
}

namespace {

// The two passes and the reads of their hits (BokmerkeDb::sok) on a connection the caller has to itself,
// for a trimmed, non-empty text.
std::expected<std::vector<SokTreff>, std::string> sok_paa(sqlite3* db, std::string_view trimmet) {
  std::vector<std::int64_t> treff;
  std::unordered_map<std::int64_t, std::string> utdrag;
  // Full-text pass over titles and snapshots, best first, the query always a bound parameter.
  if (const std::string sporring = fts_sporring(trimmet); !sporring.empty()) {
    Setning s(db, R"(SELECT bm_id, snippet(bokmerker_fts, 1, '<mark>', '</mark>', '…', 12)
             FROM bokmerker_fts WHERE bokmerker_fts MATCH ?1 ORDER BY rank)");
    s.bind(1, std::string_view(sporring));
    if (!s.ok()) return std::unexpected(s.feil());
    while (s.steg() == SQLITE_ROW) {
      const auto id = s.heltall(0);
      // A snapshot of NULL text gives a NULL excerpt; read it as empty rather than lose the hit.
      const auto tekst = s.type(1) == SQLITE_NULL ? std::optional<std::string>("") : s.tekst(1);
      if (!id || !tekst) continue;
      treff.push_back(*id);
      utdrag[*id] = *tekst;
    }
  }
  // Substring pass over addresses and titles, newest first. The text is taken as written ("%" and "_"
  // match only themselves), as the history search takes it.
  {
    Setning s(db, R"(SELECT id FROM bokmerker WHERE url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\'
             ORDER BY opprettet_ms DESC)");
    s.bind(1, inneholder_monster(trimmet));
    if (!s.ok()) return std::unexpected(s.feil());
    while (s.steg() == SQLITE_ROW) {
      const auto id = s.heltall(0);
      if (!id || utdrag.contains(*id)) continue;
      treff.push_back(*id);
    }
  }
  // The answer, skipping hits whose bookmark is gone. One statement serves every hit's read.
  std::vector<SokTreff> ut;
  ut.reserve(treff.size());
  Setning les(db, med_kolonner(HENT));  // a failed prepare fails each read, so every hit is skipped
  for (const std::int64_t id : treff) {
    auto b = hent_med(les, id);
    if (!b) continue;
    SokTreff t{std::move(*b), std::nullopt};
    if (auto it = utdrag.find(id); it != utdrag.end()) {
      t.utdrag = std::move(it->second);
      utdrag.erase(it);
    }
    ut.push_back(std::move(t));
  }
  return ut;
}

// SQLite's progress callback of a search connection: a non-zero answer stops the running statement.
int sok_avbrutt(void* flagg) { return static_cast<const std::atomic<bool>*>(flagg)->load() ? 1 : 0; }

}  // namespace

std::expected<std::vector<SokTreff>, std::string> BokmerkeDb::sok(std::string_view q) {
  // Nothing to look for: the database is not touched.
  const std::string_view trimmet = shell::trim_unicode(q);
  if (trimmet.empty()) return std::vector<SokTreff>{};
  // One lock hold for both passes and the reads of the hits.
  auto vakt = tilkobling_.laas();
  if (!vakt) return std::unexpected(UGYLDIG_SPORRING);
  return sok_paa(**vakt, trimmet);
}

void SokAvbrudd::avbryt() {
  avbrutt_.store(true);
  std::lock_guard vakt(m_);
  if (db_ != nullptr) sqlite3_interrupt(db_);
}

std::shared_ptr<SokAvbrudd> BokmerkeDb::ny_sok(const std::string& side) {
  auto ny = std::make_shared<SokAvbrudd>();
  std::shared_ptr<SokAvbrudd> forrige;
  {
    std::lock_guard vakt(soker_m_);
    auto& plass = soker_[side];
    forrige = plass.lock();
    plass = ny;
    // Pages that went away leave expired entries; they go when the map has grown.
    if (soker_.size() > 64) std::erase_if(soker_, [](const auto& par) { return par.second.expired(); });
  }
  if (forrige) forrige->avbryt();
  return ny;
}

std::expected<std::vector<SokTreff>, std::string> BokmerkeDb::sok(std::string_view q, SokAvbrudd& avbrudd) {
  const std::string_view trimmet = shell::trim_unicode(q);
  if (trimmet.empty()) return std::vector<SokTreff>{};
  if (avbrudd.avbrutt()) return std::unexpected(SOK_AVBRUTT);
  // A reading connection of its own: the handle's lock stays free for every other method meanwhile.
  sqlite3* db = nullptr;
  {
    std::lock_guard vakt(lesere_m_);
    if (!lesere_.empty()) {
      db = lesere_.back();
      lesere_.pop_back();
    }
  }
  if (db == nullptr) {
    auto ny = aapne_leser(aapning_);
    if (!ny) return std::unexpected(std::move(ny.error()));
    db = *ny;
  }
  {
    std::lock_guard vakt(avbrudd.m_);
    avbrudd.db_ = db;
  }
  sqlite3_progress_handler(db, 200, sok_avbrutt, &avbrudd.avbrutt_);
  // Both passes and the reads of their hits in one read transaction: the answer is of one state of the
  // database, a snapshot stored meanwhile is wholly in it or wholly not.
  std::expected<std::vector<SokTreff>, std::string> svar = std::vector<SokTreff>{};
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    svar = std::unexpected(std::string(sqlite3_errmsg(db)));
  } else {
    svar = sok_paa(db, trimmet);
    (void)sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  {
    std::lock_guard vakt(avbrudd.m_);
    avbrudd.db_ = nullptr;
  }
  // A search stopped half-way has no answer of its own: its passes ended early.
  if (avbrudd.avbrutt()) svar = std::unexpected(SOK_AVBRUTT);
  // Kept for the next search if it is still sound; a connection stopped inside BEGIN is rolled back.
  if (!sqlite3_get_autocommit(db)) (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  {
    std::lock_guard vakt(lesere_m_);
    if (lesere_.size() < 2 && sqlite3_get_autocommit(db)) {
      lesere_.push_back(db);
      db = nullptr;
    }
  }
  if (db != nullptr) sqlite3_close_v2(db);
  return svar;
}

namespace {

// The check's progress handler: from the first write that waited after the check began, every statement
// of the check's connection stops (SQLite answers it SQLITE_INTERRUPT and rolls its transaction back).
struct GiVei {
  const std::atomic<std::uint64_t>* ventende;
  std::uint64_t ved_start;
  bool ga_vei = false;
};
int gi_vei(void* p) {
  auto* v = static_cast<GiVei*>(p);
  if (!v->ga_vei && v->ventende->load() != v->ved_start) v->ga_vei = true;
  return v->ga_vei ? 1 : 0;
}
// How often the handler is asked, in SQLite's virtual-machine steps: FTS5's check runs some 100 steps a
// millisecond, so a waiting write is let through within about one.
constexpr int GI_VEI_STEG = 64;

}  // namespace

BokmerkeDb::FulltekstSjekk BokmerkeDb::sjekk_fulltekst() {
  FulltekstSjekk ut;
  if (aapning_.skrivebeskyttet) return ut;  // nothing could be rebuilt there
  auto aapnet = aapne_skriver(aapning_);
  if (!aapnet) {
    ut.utfall = FulltekstSjekk::Utfall::ikke_sjekket;
    ut.feil = std::move(aapnet.error());
    return ut;
  }
  sqlite3* const db = *aapnet;
  struct Lukk {
    sqlite3* db;
    ~Lukk() { sqlite3_close_v2(db); }
  } lukk{db};
  GiVei vei{&ventende_skrivinger_, ventende_skrivinger_.load()};
  sqlite3_progress_handler(db, GI_VEI_STEG, gi_vei, &vei);
  // Runs one statement; SQLite's extended code and text.
  const auto kjor = [db](const char* sql) -> std::pair<int, std::string> {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {SQLITE_OK, {}};
    return {sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
  };
  // A statement stopped to give way says nothing of the index, whatever code it ended with; nor does a
  // file another writer holds. An open transaction is undone, so the lock goes with it.
  const auto vek = [&](int kode) {
    if (!vei.ga_vei && (kode & 0xFF) != SQLITE_BUSY) return false;
    if (!sqlite3_get_autocommit(db)) (void)kjor("ROLLBACK");
    ut.utfall = FulltekstSjekk::Utfall::vek;
    return true;
  };
  constexpr const char* SJEKK = "INSERT INTO bokmerker_fts(bokmerker_fts) VALUES('integrity-check')";
  auto [kode, feil] = kjor(SJEKK);
  if (kode == SQLITE_OK) return ut;
  if (vek(kode)) return ut;
  ut.feil = std::move(feil);
  // Only damage is rebuilt: a full memory says nothing about the index.
  if ((kode & 0xFF) != SQLITE_CORRUPT) {
    ut.utfall = FulltekstSjekk::Utfall::ikke_sjekket;
    return ut;
  }
  ut.utfall = FulltekstSjekk::Utfall::ikke_gjenoppbygd;
  // The index afresh from the titles and snapshots the table keeps beside it; wholly or not at all.
  if (auto [k, f] = kjor("BEGIN IMMEDIATE"); k != SQLITE_OK) {
    if (!vek(k)) ut.ombygging_feil = std::move(f);
    return ut;
  }
  if (auto [k, f] = kjor("INSERT INTO bokmerker_fts(bokmerker_fts) VALUES('rebuild')"); k != SQLITE_OK) {
    if (vek(k)) return ut;
    ut.ombygging_feil = std::move(f);
    (void)kjor("ROLLBACK");
    return ut;
  }
  // The commit is not stopped: a write that comes now waits for it.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  if (auto [k, f] = kjor("COMMIT"); k != SQLITE_OK) {
    if (vek(k)) return ut;
    ut.ombygging_feil = std::move(f);
    if (!sqlite3_get_autocommit(db)) (void)kjor("ROLLBACK");
    return ut;
  }
  ut.utfall = FulltekstSjekk::Utfall::gjenoppbygd;
  // Checked again, giving way as before; the rebuild stays, and a check that gave way is not a failure.
  vei.ved_start = ventende_skrivinger_.load();
  sqlite3_progress_handler(db, GI_VEI_STEG, gi_vei, &vei);
  if (auto [k, f] = kjor(SJEKK); k != SQLITE_OK && !vei.ga_vei && (k & 0xFF) != SQLITE_BUSY) {
    ut.utfall = FulltekstSjekk::Utfall::ikke_gjenoppbygd;
    ut.ombygging_feil = std::move(f);
  }
  return ut;
}

namespace {

// The one line the start-up check of the full-text index writes, or none when it found nothing amiss.
void meld_fulltekst_sjekk(const BokmerkeDb::FulltekstSjekk& sjekk) {
  using Utfall = BokmerkeDb::FulltekstSjekk::Utfall;
  switch (sjekk.utfall) {
    case Utfall::hel:
      return;
    case Utfall::gjenoppbygd:
      logg_linje("[bokmerker] søkeindeksen var skadet (" + sjekk.feil + ") og er bygd opp på nytt");
      return;
    case Utfall::ikke_gjenoppbygd:
      logg_linje("[bokmerker] søkeindeksen er skadet (" + sjekk.feil +
                 ") og kunne ikke bygges opp på nytt: " + sjekk.ombygging_feil);
      return;
    case Utfall::ikke_sjekket:
      logg_linje("[bokmerker] søkeindeksen kunne ikke sjekkes: " + sjekk.feil);
      return;
    case Utfall::vek:
      return;
  }
}

// The start's check on a worker; one that gave way to a write is spawned again after `pause`, from the
// main thread's timer (no worker waits meanwhile), with a pause twice as long for the next time.
void sjekk_fulltekst_i_bakgrunnen(const shell::App& app, std::shared_ptr<BokmerkeDb> db,
                                  std::chrono::milliseconds pause) {
  app.spawn([app, db = std::move(db), pause] {
    const BokmerkeDb::FulltekstSjekk sjekk = db->sjekk_fulltekst();
    if (sjekk.utfall != BokmerkeDb::FulltekstSjekk::Utfall::vek) {
      meld_fulltekst_sjekk(sjekk);
      return;
    }
    app.post_main_after(pause, [app, db, pause] {
      sjekk_fulltekst_i_bakgrunnen(app, db, std::min(pause * 2, FULLTEKST_SJEKK_MAKS_PAUSE));
    });
  });
}

}  // namespace

void oppsett_bokmerke_db(const shell::App& app) {
  const std::optional<fs::path> mappe = app.app_data_dir();
  if (!mappe) return;
  (void)lag_privat_mappe(*mappe);  // the open decides
  const fs::path sti = *mappe / "bokmerker.db";
  auto db = BokmerkeDb::aapne(sti);
  if (!db) {
    logg_linje("[bokmerker] kunne ikke åpne DB: " + db.error());
    return;
  }
  const std::shared_ptr<BokmerkeDb> handle = *db;
  const bool skrivebeskyttet = handle->skrivebeskyttet();
  // Before any bookmark is added: a library made anew, or one put back, gives no id of a picture folder
  // another library left.
  if (!skrivebeskyttet) {
    if (auto r = gi_ider_over_arkivet(*mappe, *handle); !r)
      logg_linje("[bokmerker] kunne ikke gi nye id-er over arkivets mapper: " + r.error());
  }
  app.manage(handle);
  logg_linje((skrivebeskyttet ? "[bokmerker] DB åpnet skrivebeskyttet: " : "[bokmerker] DB åpnet: ") +
             sti.string());
  // A damaged index answers every search with nothing: checked, and rebuilt when it must be, without
  // holding the start, the handle's lock or a write of the user's.
  if (!skrivebeskyttet) sjekk_fulltekst_i_bakgrunnen(app, handle, FULLTEKST_SJEKK_PAUSE);
}

}  // namespace tarvo
