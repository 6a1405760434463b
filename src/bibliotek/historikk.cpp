#include "src/bibliotek/historikk.hpp"

#include <sqlite3.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "src/felles/adresse_grense.hpp"
#include "src/felles/data_mappe.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/sqlite_aapning.hpp"
#include "src/felles/sqlite_setning.hpp"
#include "src/felles/tittel.hpp"

namespace tarvo {

namespace {

// In one transaction: a new file then costs one commit (one sync to disk) rather than one per statement.
constexpr const char* SKJEMA = R"(BEGIN;
        CREATE TABLE IF NOT EXISTS besok (
            id        INTEGER PRIMARY KEY AUTOINCREMENT,
            url       TEXT    NOT NULL,
            tittel    TEXT    NOT NULL DEFAULT '',
            besokt_ms INTEGER NOT NULL
        );
        CREATE INDEX IF NOT EXISTS idx_besok_besokt_ms ON besok(besokt_ms DESC);
        CREATE INDEX IF NOT EXISTS idx_besok_url ON besok(url);
        COMMIT;)";

constexpr const char* PRAGMAER = R"(PRAGMA journal_mode = WAL;
        PRAGMA synchronous = NORMAL;)";

// A search's answer is the matching rows in the time index's order (newest first; equal times by id),
// cut at the limit. Walking the index fetches each row from the table at random, which for a word with
// few matches means reading the whole table the slow way; a plain scan of the table reads it in order but
// must sort its matches. So a search over a large table goes by time windows, each a run of the index
// order: the newest rows through the index (a common word is answered there); for a word that looked
// common there, the next rows through the index too; the older rest by a scan whose matches are sorted
// into the same order (the unary plus keeps the index out of it). The windows' edges are the times at
// given offsets into the index (SOK_TID_VED).
constexpr const char* HENT_SOK = R"(SELECT id, url, tittel, besokt_ms FROM besok
                 WHERE url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\'
                 ORDER BY besokt_ms DESC LIMIT ?2)";
constexpr const char* SOK_TID_VED = "SELECT besokt_ms FROM besok ORDER BY besokt_ms DESC LIMIT 1 OFFSET ?1";
constexpr const char* HENT_SOK_NYESTE = R"(SELECT id, url, tittel, besokt_ms FROM besok
                 WHERE besokt_ms >= ?3 AND (url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\')
                 ORDER BY besokt_ms DESC LIMIT ?2)";
constexpr const char* HENT_SOK_MELLOM = R"(SELECT id, url, tittel, besokt_ms FROM besok
                 WHERE besokt_ms < ?3 AND besokt_ms >= ?4
                   AND (url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\')
                 ORDER BY besokt_ms DESC LIMIT ?2)";
constexpr const char* HENT_SOK_ELDRE = R"(SELECT id, url, tittel, besokt_ms FROM besok
                 WHERE +besokt_ms < ?3 AND (url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\')
                 ORDER BY +besokt_ms DESC, id LIMIT ?2)";
constexpr const char* HENT_ALLE = R"(SELECT id, url, tittel, besokt_ms FROM besok
                 ORDER BY besokt_ms DESC LIMIT ?1)";
// The rows in the table, roughly (deleted rows make it high): it only steers the choice of windows.
constexpr const char* ANTALL_ANSLAG = "SELECT (SELECT max(id) FROM besok) - (SELECT min(id) FROM besok) + 1";
// How many of the newest rows, per row asked for, the first window reaches down to.
constexpr std::int64_t SOK_FORSTE_VINDU = 4;

constexpr const char* NYESTE = "SELECT id, besokt_ms, tittel FROM besok ORDER BY id DESC LIMIT 1";
constexpr const char* SAMME_URL = "SELECT url = ?1 FROM besok WHERE id = ?2";
constexpr const char* NY_TITTEL = "UPDATE besok SET tittel = ?1 WHERE id = ?2";
constexpr const char* SETT_INN = "INSERT INTO besok (url, tittel, besokt_ms) VALUES (?1, ?2, ?3)";
constexpr const char* FJERN = "DELETE FROM besok WHERE id = ?1";
constexpr const char* TOM_ALLE = "DELETE FROM besok";
constexpr const char* TOM_ELDRE = "DELETE FROM besok WHERE besokt_ms < ?1";
constexpr const char* ANTALL = "SELECT COUNT(*) FROM besok";
constexpr const char* ELDSTE = "SELECT MIN(besokt_ms) FROM besok";

constexpr const char* INGEN_RAD = "Query returned no rows";

using Feil = std::unexpected<std::string>;

// The row as a visit, or none when one of its columns is not of the kind the schema promises.
std::optional<Besok> besok_fra_rad(const Setning& s) {
  auto id = s.heltall(0);
  auto url = s.tekst(1);
  auto tittel = s.tekst(2);
  auto besokt_ms = s.heltall(3);
  if (!id || !url || !tittel || !besokt_ms) return std::nullopt;
  // A row written before titles were capped is sent no longer than one written now.
  return Besok{*id, std::move(*url), kapp_tittel(*tittel), *besokt_ms};
}

// Runs a statement that gives no rows, with its parameters bound in order.
template <class... Verdi>
std::expected<void, std::string> kjor(sqlite3* db, const char* sql, const Verdi&... verdier) {
  Setning s(db, sql);
  int i = 0;
  (s.bind(++i, verdier), ...);
  return s.kjor();
}

// Whether row `id` has exactly the address `url`; a row that does not exist is an error.
std::expected<bool, std::string> samme_url(sqlite3* db, std::string_view url, std::int64_t id) {
  Setning s(db, SAMME_URL);
  s.bind(1, url).bind(2, id);
  const int rc = s.steg();
  if (rc == SQLITE_DONE) return Feil(INGEN_RAD);
  if (rc != SQLITE_ROW) return Feil(s.feiltekst());
  return s.heltall(0).value_or(0) != 0;
}

}  // namespace

void to_json(nlohmann::ordered_json& ut, const Besok& besok) {
  ut = nlohmann::ordered_json::object();
  ut["id"] = besok.id;
  ut["url"] = besok.url;
  ut["tittel"] = besok.tittel;
  ut["besokt_ms"] = besok.besokt_ms;
}

void to_json(nlohmann::ordered_json& ut, const HistorikkStat& stat) {
  ut = nlohmann::ordered_json::object();
  ut["antall"] = stat.antall;
  ut["bytes"] = stat.bytes;
  ut["eldste_ms"] =
      stat.eldste_ms ? nlohmann::ordered_json(*stat.eldste_ms) : nlohmann::ordered_json(nullptr);
}

std::optional<std::filesystem::path> historikk_db_sti(const shell::App& app) {
  const auto mappe = app.app_data_dir();
  if (!mappe) return std::nullopt;
  (void)lag_privat_mappe(*mappe);  // the open decides
  return *mappe / HISTORIKK_FILNAVN;
}

HistorikkDatabase::HistorikkDatabase(sqlite3* db, Klokke klokke)
    : db_(db), lukkes_(db), klokke_(std::move(klokke)) {}

// Nobody else can hold the lock any more: the last reference is going.
HistorikkDatabase::~HistorikkDatabase() { sqlite3_close_v2(lukkes_); }

std::expected<std::shared_ptr<HistorikkDatabase>, std::string> HistorikkDatabase::aapne(
    const std::filesystem::path& sti, Klokke klokke) {
  // Read-only when the file or its folder cannot be written; a file that is no database fails here.
  auto aapning = aapne_sqlite(sti, SKJEMA);
  if (!aapning) return Feil(std::move(aapning.error()));
  sqlite3* db = aapning->db;
  (void)sqlite3_exec(db, PRAGMAER, nullptr, nullptr, nullptr);
  auto handle = std::shared_ptr<HistorikkDatabase>(new HistorikkDatabase(db, std::move(klokke)));
  handle->skrivebeskyttet_ = aapning->skrivebeskyttet;
  return handle;
}

std::expected<std::vector<Besok>, std::string> HistorikkDatabase::hent(const std::optional<std::string>& soke,
                                                                       std::int64_t limit) {
  auto vakt = db_.laas();
  if (!vakt) return Feil(HISTORIKK_FORGIFTET);
  sqlite3* db = **vakt;
  const std::int64_t grense = limit < 2 ? 1 : limit > HISTORIKK_MAKS_RADER ? HISTORIKK_MAKS_RADER : limit;
  std::vector<Besok> liste;
  // Runs a listing statement whose parameters are bound, appending the readable rows to the list. Gives
  // the rows stepped over (the unreadable ones count, as they do for the limit) and whether it ran to its
  // end; a failing step stops it, and with it the listing.
  struct Utfall {
    std::int64_t rader = 0;
    bool ferdig = false;
  };
  auto kjor_liste = [&](Setning& s) {
    Utfall u;
    int rc;
    while ((rc = s.steg()) == SQLITE_ROW) {
      ++u.rader;
      if (auto besok = besok_fra_rad(s)) liste.push_back(std::move(*besok));
    }
    u.ferdig = rc == SQLITE_DONE;
    return u;
  };

  if (!soke || soke->empty()) {
    Setning s(db, HENT_ALLE);
    if (!s.bind(1, grense).ok()) return Feil(s.feil());
    kjor_liste(s);
    return liste;
  }
  const std::string monster = inneholder_monster(*soke);
  // The statement of one window, with the limit and the window's edges when given.
  auto sok = [&](const char* sql, std::int64_t antall, const sqlite3_value* under,
                 const sqlite3_value* fra) -> std::expected<Utfall, std::string> {
    Setning s(db, sql);
    s.bind(1, monster).bind(2, antall);
    if (under) s.bind(3, under);
    if (fra) s.bind(4, fra);
    if (!s.ok()) return Feil(s.feil());
    return kjor_liste(s);
  };
  // The time `offset` rows into the index order, of whatever kind it is stored as; none past the end of
  // the table (or when it cannot be read).
  using Tid = std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)>;
  auto tid_ved = [&](std::int64_t offset) -> std::expected<Tid, std::string> {
    Setning s(db, SOK_TID_VED);
    if (!s.bind(1, offset).ok()) return Feil(s.feil());
    if (s.steg() != SQLITE_ROW) return Tid(nullptr, sqlite3_value_free);
    return Tid(sqlite3_value_dup(s.verdi(0)), sqlite3_value_free);
  };

  const auto forste = tid_ved(grense * SOK_FORSTE_VINDU);
  if (!forste) return Feil(forste.error());
  if (!*forste) {
    // A small table: the index walk reads it all quickly enough.
    if (auto u = sok(HENT_SOK, grense, nullptr, nullptr); !u) return Feil(u.error());
    return liste;
  }
  const auto nyeste = sok(HENT_SOK_NYESTE, grense, forste->get(), nullptr);
  if (!nyeste) return Feil(nyeste.error());
  if (!nyeste->ferdig || nyeste->rader >= grense) return liste;
  std::int64_t igjen = grense - nyeste->rader;
  const sqlite3_value* under = forste->get();
  // At the first window's rate of matches, the rows from the top that would fill the list. Walking the
  // index costs about twice what scanning costs per row, so the index goes on, to twice that depth, only
  // while that reaches no further than half the table; a word that grows rarer further down leaves the
  // rest to the scan.
  Tid andre(nullptr, sqlite3_value_free);
  if (nyeste->rader > 0) {
    const std::int64_t dybde = grense * SOK_FORSTE_VINDU * grense / nyeste->rader;
    Setning s(db, ANTALL_ANSLAG);
    if (!s.ok()) return Feil(s.feil());
    if (s.steg() == SQLITE_ROW && dybde <= s.heltall(0).value_or(0) / 4) {
      auto t = tid_ved(2 * dybde);
      if (!t) return Feil(t.error());
      andre = std::move(*t);
    }
  }
  if (andre) {
    const auto mellom = sok(HENT_SOK_MELLOM, igjen, under, andre.get());
    if (!mellom) return Feil(mellom.error());
    if (!mellom->ferdig || mellom->rader >= igjen) return liste;
    igjen -= mellom->rader;
    under = andre.get();
  }
  if (auto u = sok(HENT_SOK_ELDRE, igjen, under, nullptr); !u) return Feil(u.error());
  return liste;
}

std::expected<void, std::string> HistorikkDatabase::logg_besok(std::string_view url_inn,
                                                               std::string_view tittel_inn) {
  if (url_inn.starts_with("about:") || url_inn.starts_with("data:") || url_inn.starts_with("chrome:"))
    return {};
  // No page writes more of a title into the history than the engine keeps of one, nor more of an address
  // than the program keeps of one (an overlong one in the same working form as in the session).
  const std::string tittel = kapp_tittel(tittel_inn);
  const std::string url = kapp_adresse(url_inn);
  auto vakt = db_.laas();
  if (!vakt) return Feil(HISTORIKK_FORGIFTET);
  sqlite3* db = **vakt;
  const std::int64_t naa = klokke_();

  // The newest row by id: a visit of its address within the window only amends it.
  {
    Setning s(db, NYESTE);
    const int rc = s.steg();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Feil(s.feiltekst());
    if (rc == SQLITE_ROW) {
      const std::int64_t id = s.heltall(0).value_or(0);
      const std::int64_t besokt_ms = s.heltall(1).value_or(0);
      const std::string gammel_tittel = s.tekst(2).value_or(std::string());
      const auto samme = samme_url(db, url, id);
      // A failed comparison counts as another address: the visit is inserted.
      if (samme.value_or(false) && naa - besokt_ms < SAMME_BESOK_MS) {
        if (!tittel.empty() && tittel != gammel_tittel) return kjor(db, NY_TITTEL, tittel, id);
        return {};
      }
    }
  }
  return kjor(db, SETT_INN, url, tittel, naa);
}

std::expected<void, std::string> HistorikkDatabase::fjern(std::int64_t id) {
  auto vakt = db_.laas();
  if (!vakt) return Feil(HISTORIKK_FORGIFTET);
  return kjor(**vakt, FJERN, id);
}

std::expected<std::int64_t, std::string> HistorikkDatabase::tom_eldre(std::int64_t cutoff_ms) {
  auto vakt = db_.laas();
  if (!vakt) return Feil(HISTORIKK_FORGIFTET);
  sqlite3* db = **vakt;
  const auto r = cutoff_ms <= 0 ? kjor(db, TOM_ALLE) : kjor(db, TOM_ELDRE, cutoff_ms);
  if (!r) return Feil(r.error());
  const std::int64_t slettet = sqlite3_changes64(db);
  (void)sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
  // In WAL mode the VACUUM writes the whole new file into the log: fold it back and empty the log, so the
  // disk space is given back now rather than at some later checkpoint (failure ignored, as the VACUUM's).
  (void)sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  return slettet;
}

std::expected<HistorikkStat, std::string> HistorikkDatabase::stat(const std::filesystem::path& sti) {
  auto vakt = db_.laas();
  if (!vakt) return Feil(HISTORIKK_FORGIFTET);
  sqlite3* db = **vakt;
  HistorikkStat stat;
  {
    Setning s(db, ANTALL);
    const int rc = s.steg();
    if (rc == SQLITE_DONE) return Feil(INGEN_RAD);
    if (rc != SQLITE_ROW) return Feil(s.feiltekst());
    stat.antall = s.heltall(0).value_or(0);
  }
  {
    Setning s(db, ELDSTE);
    const int rc = s.steg();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Feil(s.feiltekst());
    if (rc == SQLITE_ROW && s.type(0) != SQLITE_NULL) stat.eldste_ms = s.heltall(0).value_or(0);
  }
  // What the history takes on disk: the file and its write-ahead log beside it (which can be as large as
  // the file until it is checkpointed). A missing log counts nothing.
  std::error_code ec;
  const auto storrelse = std::filesystem::file_size(sti, ec);
  stat.bytes = ec ? 0 : static_cast<std::uint64_t>(storrelse);
  if (stat.bytes > 0) {
    const auto logg = std::filesystem::file_size(std::filesystem::path(sti.string() + "-wal"), ec);
    if (!ec) stat.bytes += static_cast<std::uint64_t>(logg);
  }
  return stat;
}

void aapne_historikk_db(const shell::App& app) {
  if (app.try_state<HistorikkDb>()) return;
  const auto sti = historikk_db_sti(app);
  if (!sti) return;
  auto db = HistorikkDatabase::aapne(*sti);
  if (!db) {
    logg_linje("[historikk] kunne ikke åpne DB: " + db.error());
    return;
  }
  const bool skrivebeskyttet = (*db)->skrivebeskyttet();
  (void)app.manage(std::shared_ptr<HistorikkDb>(std::move(*db)));
  logg_linje((skrivebeskyttet ? "[historikk] DB åpnet skrivebeskyttet: " : "[historikk] DB åpnet: ") +
             sti->string());
}

std::shared_ptr<HistorikkDatabase> finn_historikk_db(const shell::App& app) {
  return std::dynamic_pointer_cast<HistorikkDatabase>(app.try_state<HistorikkDb>());
}

}  // namespace tarvo
