// The bookmark database: the SQLite file bokmerker.db in the application folder, with named groups, the
// bookmarks (each in one group or in none), an optional Markdown snapshot per bookmark and the full-text
// table over titles and snapshots that the bookmark search reads.
//
// One connection, opened once at start-up by the setup hook and kept until the process ends, behind one
// lock (the handle's own). Every method takes the lock for its whole run, prepares the statements it runs
// and finalizes them before it returns, and runs each statement on its own (no transactions). Outside
// input only ever reaches SQLite as a bound parameter; the one text put into statements is the constant
// column list `kolonner`.
//
// Errors are texts: SQLite's message, or the layer's own texts below. A lock left broken by a holder that
// failed makes every later method answer UGYLDIG_SPORRING and change nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/app.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/sqlite_aapning.hpp"
#include "src/felles/tid.hpp"

struct sqlite3;

namespace tarvo {

// The layer's own error texts.
inline constexpr const char* UGYLDIG_SPORRING = "Query is not read-only";  // broken lock
inline constexpr const char* INGEN_RAD = "Query returned no rows";

// A bookmark group with the number of bookmarks in it.
struct Gruppe {
  std::int64_t id = 0;
  std::string navn;
  std::int64_t antall = 0;
  bool operator==(const Gruppe&) const = default;
};

// A bookmark as the pages see it. `gruppe_id` none: outside every group.
struct Bokmerke {
  std::int64_t id = 0;
  std::optional<std::int64_t> gruppe_id;
  std::string url;
  std::string tittel;
  std::string favicon;
  std::int64_t opprettet_ms = 0;
  bool har_snapshot = false;
  bool operator==(const Bokmerke&) const = default;
};

// A bookmark's stored snapshot (Markdown) with the page it was made of.
struct Snapshot {
  std::string url;
  std::string tittel;
  std::string markdown;
  std::int64_t snapshot_ms = 0;
  bool operator==(const Snapshot&) const = default;
};

// One search hit: the bookmark and, for a full-text hit, the excerpt of its snapshot with each matched
// term between "<mark>" and "</mark>" (the excerpt is the archived page's own text and may hold markup).
struct SokTreff {
  Bokmerke bokmerke;
  std::optional<std::string> utdrag;
  bool operator==(const SokTreff&) const = default;
};

// JSON records with their keys in declaration order: Gruppe {id, navn, antall}; Bokmerke {id, gruppe_id,
// url, tittel, favicon, opprettet_ms, har_snapshot}; Snapshot {url, tittel, markdown, snapshotMs};
// SokTreff {bokmerke, utdrag}.
void to_json(nlohmann::ordered_json& j, const Gruppe& g);
void to_json(nlohmann::ordered_json& j, const Bokmerke& b);
void to_json(nlohmann::ordered_json& j, const Snapshot& s);
void to_json(nlohmann::ordered_json& j, const SokTreff& t);

// `fts_sporring`: the FTS5 query for an already trimmed search text. The text is split at runs of Unicode
// white space, every double quote is removed from each piece, empty pieces are dropped, and each remaining
// piece becomes a quoted prefix phrase "piece"*; the phrases are joined with one blank (FTS5's implicit
// AND). No input can reach FTS5 as query syntax. Empty when no piece remains.
std::string fts_sporring(std::string_view trimmet);

// The answer of a search that a newer search from the same page stopped (SQLite's text for it).
inline constexpr const char* SOK_AVBRUTT = "interrupted";

// One running search that a newer one from the same page can stop: the flag its connection's progress
// callback reads, and the connection to interrupt while it runs. Thread-safe.
class SokAvbrudd {
 public:
  // Stops the search: its running statement ends at once, and it answers SOK_AVBRUTT.
  void avbryt();
  bool avbrutt() const { return avbrutt_.load(); }
  // Whether the search is running on its connection right now.
  bool kjorer() {
    std::lock_guard vakt(m_);
    return db_ != nullptr;
  }

 private:
  friend class BokmerkeDb;
  std::atomic<bool> avbrutt_{false};
  std::mutex m_;
  sqlite3* db_ = nullptr;  // the connection while the search runs on it
};

class BokmerkeDb {
 public:
  // `BokmerkeDb::aapne`: opens (creating when missing) the database file at `sti`, read-write, URI names
  // allowed, no SQLite connection mutex, extended result codes, busy timeout 5000 ms; runs the schema
  // batch (when the file or its folder cannot be written: read-only, see src/felles/sqlite_aapning.hpp,
  // and without the back-fill); then the three pragmas one at a time (journal_mode WAL, synchronous NORMAL,
  // foreign_keys ON; a failure of the first two is passed over) and reads foreign_keys back: when it is not
  // on, the open fails ("foreign_keys er av"), since deleting a group would then leave its bookmarks behind;
  // then the full-text back-fill (errors ignored). Errors: the open's, the schema batch's or the foreign-key
  // check's text; the connection is closed again.
  static std::expected<std::shared_ptr<BokmerkeDb>, std::string> aapne(const std::filesystem::path& sti);

  ~BokmerkeDb();
  BokmerkeDb(const BokmerkeDb&) = delete;
  BokmerkeDb& operator=(const BokmerkeDb&) = delete;

  // `lag_gruppe`: a new group at the end of the group order (sortering = highest + 1, 0 when that cannot be
  // read); answers it with the name as passed and antall 0.
  std::expected<Gruppe, std::string> lag_gruppe(std::string_view navn);
  // `omdop_gruppe`: renames; an unknown id is no error.
  std::expected<void, std::string> omdop_gruppe(std::int64_t id, std::string_view navn);
  // `fjern_gruppe`: deletes the group, its bookmarks (by the cascade) and their full-text rows; answers the
  // ids of the bookmarks that went with it (read under the same lock hold), so the caller can remove their
  // archive images. An unknown id deletes nothing and is no error.
  std::expected<std::vector<std::int64_t>, std::string> fjern_gruppe(std::int64_t id);
  // `hent_grupper`: every group in group order (sortering, then id) with its bookmark count.
  std::expected<std::vector<Gruppe>, std::string> hent_grupper();
  // `legg_til`: the bookmark of `url`, without its user name and password (uten_brukerinfo), in the group
  // (none: outside every group). When that address already
  // stands in that group, the stored bookmark is answered unchanged and nothing is written; otherwise a new
  // one is inserted (opprettet_ms = endret_ms = now). An unknown group id fails with SQLite's "FOREIGN KEY
  // constraint failed".
  std::expected<Bokmerke, std::string> legg_til(std::optional<std::int64_t> gruppe_id, std::string_view url,
                                                std::string_view tittel, std::string_view favicon);
  // `er_bokmerket`: whether some bookmark has exactly this address (byte for byte, once its user name and
  // password are gone as legg_til drops them), in any group or none.
  std::expected<bool, std::string> er_bokmerket(std::string_view url);
  // `hent_gruppe`: the group's bookmarks, newest first.
  std::expected<std::vector<Bokmerke>, std::string> hent_gruppe(std::int64_t gruppe_id);
  // `hent_alle`: every bookmark, newest first; when `soke` is present and not empty, only those whose
  // address or title is LIKE "%soke%" (not trimmed, not escaped: % and _ act as wildcards).
  std::expected<std::vector<Bokmerke>, std::string> hent_alle(const std::optional<std::string>& soke);
  // `hent`: one bookmark, read on a connection whose lock the caller holds. No row: INGEN_RAD.
  static std::expected<Bokmerke, std::string> hent(sqlite3* db, std::int64_t id);
  // `fjern`: deletes the bookmark and its full-text row; an unknown id is no error. Its archive images are
  // the caller's.
  std::expected<void, std::string> fjern(std::int64_t id);
  // `hent_snapshot`: the bookmark's snapshot, none when it has none or the id is unknown.
  std::expected<std::optional<Snapshot>, std::string> hent_snapshot(std::int64_t id);
  // `gi_ider_over`: the next bookmark gets an id above `id`. Ids are never given twice (the table is
  // AUTOINCREMENT), and when the highest id this library gave (SQLite's count, or the highest row when that
  // is higher) is below `id`, the count is raised to `id` and the ids skipped are noted in `ungitte_ider`
  // (from, to), in one transaction: they were never this library's. An `id` the library passed already
  // changes nothing.
  std::expected<void, std::string> gi_ider_over(std::int64_t id);
  // The ranges of ids (from, to, both included) `gi_ider_over` skipped, in no order; none in a file that
  // never skipped one (also one made before such ranges were noted).
  std::expected<std::vector<std::pair<std::int64_t, std::int64_t>>, std::string> ungitte_ider();
  // `sett_snapshot`: stores the snapshot and writes the bookmark's full-text row afresh (exactly one row
  // afterwards), in one transaction: on any failure the old snapshot and its row stay exactly as they were.
  // An unknown id writes nothing and is no error. Called from snapshot worker threads.
  std::expected<void, std::string> sett_snapshot(std::int64_t id, std::string_view markdown,
                                                 std::int64_t snapshot_ms);
  // `sok`: the bookmark search. The text is trimmed (Unicode white space); nothing left answers an empty
  // list without touching the database. Then, under one lock hold: the full-text hits in rank order, each
  // with its excerpt, followed by the bookmarks whose address or title holds the whole trimmed text (LIKE,
  // newest first) that the full-text pass did not find, with no excerpt. A failure while stepping ends
  // that pass silently; hits whose bookmark cannot be read are skipped.
  std::expected<std::vector<SokTreff>, std::string> sok(std::string_view q);

  // Registers a new search of the page `side` (any key naming the caller): the page's search still
  // running, if any, is stopped (it answers SOK_AVBRUTT), and the new one's stop is handed back.
  std::shared_ptr<SokAvbrudd> ny_sok(const std::string& side);
  // `sok` for any thread, without the handle's lock: the same answer, read on a read-only connection of
  // its own in one read transaction (one state of the database). Stopped through `avbrudd`, before or
  // while it runs, it answers SOK_AVBRUTT.
  std::expected<std::vector<SokTreff>, std::string> sok(std::string_view q, SokAvbrudd& avbrudd);

  // What the check of the full-text index found. `feil` is the check's text when it did not pass, and
  // `ombygging_feil` the rebuild's when that did not help.
  struct FulltekstSjekk {
    enum class Utfall {
      hel,               // the index matches the texts it was made of (or the file is read-only)
      gjenoppbygd,       // it was damaged and is rebuilt; the check now passes
      ikke_gjenoppbygd,  // it was damaged and the rebuild failed or did not help
      ikke_sjekket,      // the check could not run (no connection, out of memory)
      vek,               // it gave way to a write of this handle before it was done: to be tried again
    };
    Utfall utfall = Utfall::hel;
    std::string feil;
    std::string ombygging_feil;
  };
  // `sjekk_fulltekst`: FTS5's integrity check of the full-text table, on a connection of its own (the
  // handle's lock stays free). A table found damaged (SQLite's corruption codes) is rebuilt from the texts
  // it keeps (FTS5's 'rebuild') in one transaction and checked again. With a damaged index every search of
  // its words answers an empty list as if nothing matched. A file opened read-only is not looked at.
  //
  // FTS5 runs its check as a write, so the check holds the file's write lock while it reads the whole
  // index (seconds on a large library), and so does the rebuild. Neither keeps a writer waiting: as soon
  // as a method of this handle finds the file busy (its busy handler counts each such wait), the check or
  // the rebuild stops within a few milliseconds, lets go of the lock (a rebuild is rolled back whole) and
  // answers `vek`; the write goes on at once. Only a rebuild's commit, once begun, is waited for. The file
  // busy for the check itself (another writer) answers `vek` too. It reads the whole index: any thread but
  // the main one.
  FulltekstSjekk sjekk_fulltekst();

  // Runs `arbeid` with the connection under the handle's lock and answers true, or answers UGYLDIG_SPORRING
  // when the lock is broken. For callers that need a statement of their own (tests, the benchmark). A
  // failure that leaves `arbeid` by an exception breaks the lock for the rest of the run.
  std::expected<void, std::string> med_tilkobling(const std::function<void(sqlite3*)>& arbeid);

  // Whether the file was opened for reading only (its folder or the file cannot be written). Every method
  // that writes then fails with SQLite's "attempt to write a readonly database".
  bool skrivebeskyttet() const { return aapning_.skrivebeskyttet; }
  // Whether this open made the file: the database was missing and is new and empty. It then knows nothing
  // of the bookmarks the archive's folders belong to.
  bool ny_fil() const { return aapning_.ny_fil; }

 private:
  explicit BokmerkeDb(SqliteAapning aapning);
  sqlite3* const db_;  // closed by the destructor, also when the lock was left broken
  Laas<sqlite3*> tilkobling_;
  const SqliteAapning aapning_;  // how the file was opened, for the search's own connections
  std::mutex lesere_m_;
  std::vector<sqlite3*> lesere_;  // idle reading connections of finished searches
  std::mutex soker_m_;
  std::unordered_map<std::string, std::weak_ptr<SokAvbrudd>> soker_;  // each page's newest search
  // The connection's busy handler: waits as a busy timeout of 5000 ms does, and counts each wait in
  // `ventende_skrivinger_`, which tells the full-text check to give way.
  static int vent_paa_fila(void* db, int ganger);
  std::atomic<std::uint64_t> ventende_skrivinger_{0};
};

// The setup hook's bookmark step: resolves the application folder (none: no database, no line), creates it
// (0700) with its parents (a failure is passed over), opens "bokmerker.db" in it and registers the handle as
// BokmerkeDb in the managed state, writing "[bokmerker] DB åpnet: {path}"; a failed open writes
// "[bokmerker] kunne ikke åpne DB: {error}" and leaves BokmerkeDb absent (every bookmark command then
// answers "bokmerke-DB ikke åpnet"). A database opened for writing then has its full-text index checked on
// a worker (sjekk_fulltekst), with one log line when it was damaged; a check that gave way to a write is
// tried again later (after FULLTEKST_SJEKK_PAUSE, twice as long each time it gives way again, at most
// FULLTEKST_SJEKK_MAKS_PAUSE). Main thread, once.
inline constexpr std::chrono::milliseconds FULLTEKST_SJEKK_PAUSE{2000};
inline constexpr std::chrono::milliseconds FULLTEKST_SJEKK_MAKS_PAUSE{60000};
void oppsett_bokmerke_db(const shell::App& app);

}  // namespace tarvo
