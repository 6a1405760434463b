// The history database: one SQLite file, historikk.db in the application folder, holding one row per
// recorded page visit. The connection is opened once at start-up and lives for the run, behind one lock;
// every method takes that lock for its whole run and prepares, runs and finalizes its statements inside
// it. No method opens a transaction: each statement commits on its own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "src/felles/historikk_db_handle.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/tid.hpp"

struct sqlite3;

namespace tarvo {

inline constexpr const char* HISTORIKK_FILNAVN = "historikk.db";

// A new visit of the newest row's address within this many milliseconds amends that row instead of
// adding one.
inline constexpr std::int64_t SAMME_BESOK_MS = 5000;

// What a listing gives at most, and what it gives when the caller names no limit.
inline constexpr std::int64_t HISTORIKK_MAKS_RADER = 5000;
inline constexpr std::int64_t HISTORIKK_STANDARD_RADER = 500;

// The text every method answers once a holder of the connection's lock failed half-way.
inline constexpr const char* HISTORIKK_FORGIFTET = "Query is not read-only";

// One recorded visit as the pages receive it; field order is the wire order.
struct Besok {
  std::int64_t id = 0;         // never reused: the highest id is the newest row
  std::string url;             // the address as the tab reported it
  std::string tittel;          // the page title, maybe empty
  std::int64_t besokt_ms = 0;  // milliseconds since the UNIX epoch (UTC)

  bool operator==(const Besok&) const = default;
};
void to_json(nlohmann::ordered_json& ut, const Besok& besok);

// The history's figures; field order is the wire order.
struct HistorikkStat {
  std::int64_t antall = 0;                // rows in the table
  std::uint64_t bytes = 0;                // size of the database file and its -wal log, 0 when the file
                                          // cannot be read
  std::optional<std::int64_t> eldste_ms;  // the oldest visit's time; none when the table is empty

  bool operator==(const HistorikkStat&) const = default;
};
void to_json(nlohmann::ordered_json& ut, const HistorikkStat& stat);

// `app_mappe`/historikk.db, or none when the application folder cannot be resolved. Creates the folder
// (a failure shows up when the file is opened).
std::optional<std::filesystem::path> historikk_db_sti(const shell::App& app);

// The history database over its file: what the managed HistorikkDb handle is when the database opened.
class HistorikkDatabase final : public HistorikkDb {
 public:
  using Klokke = std::function<std::int64_t()>;

  // Opens (creating when missing) the file read-write, runs the schema batch and then the pragma batch
  // (WAL, synchronous NORMAL; their failure is ignored). When the file or its folder cannot be written it
  // is opened read-only instead (src/felles/sqlite_aapning.hpp). Errors: SQLite's text for a failed open or
  // schema batch (a file that is no database fails here). `klokke` gives the visits' times.
  static std::expected<std::shared_ptr<HistorikkDatabase>, std::string> aapne(
      const std::filesystem::path& sti, Klokke klokke = naa_ms);
  ~HistorikkDatabase() override;
  HistorikkDatabase(const HistorikkDatabase&) = delete;
  HistorikkDatabase& operator=(const HistorikkDatabase&) = delete;

  // The visits newest first, at most `limit` of them (below 2 gives 1, above 5000 gives 5000). A present,
  // non-empty `soke` keeps the visits whose address or title contains it as written: "%", "_" and the
  // backslash in it are escaped in the LIKE pattern, so they match only themselves (the pattern is bound,
  // never part of the statement). ASCII letters match either case. Rows that cannot be read are skipped; a
  // failing step ends the list there.
  std::expected<std::vector<Besok>, std::string> hent(const std::optional<std::string>& soke,
                                                      std::int64_t limit);

  // Records a visit of `url` now. Addresses beginning with "about:", "data:" or "chrome:" (exact bytes)
  // are not recorded. When the newest row has this address and is less than SAMME_BESOK_MS old (a row
  // in the future counts as new), that row's title becomes `tittel` when it is not empty and differs, and
  // nothing is inserted; the row keeps its time. The title is kept to MAKS_TITTEL_TEGN characters, the
  // address in its bounded form (kapp_adresse), which is also the one compared with the newest row.
  std::expected<void, std::string> logg_besok(std::string_view url, std::string_view tittel) override;

  // Deletes visit `id`; an id that does not exist is no error.
  std::expected<void, std::string> fjern(std::int64_t id);

  // Deletes every visit older than `cutoff_ms` (every visit for a cutoff ≤ 0), then VACUUMs the file and
  // checkpoints the log with TRUNCATE so that both shrink on disk (failures of those two ignored). Gives the
  // number of visits deleted.
  std::expected<std::int64_t, std::string> tom_eldre(std::int64_t cutoff_ms);

  // The figures, with `bytes` the size of the file at `sti` plus its "-wal" log beside it.
  std::expected<HistorikkStat, std::string> stat(const std::filesystem::path& sti);

  // Whether the file was opened for reading only (its folder or the file cannot be written); every write
  // then fails with SQLite's "attempt to write a readonly database".
  bool skrivebeskyttet() const { return skrivebeskyttet_; }

 private:
  HistorikkDatabase(sqlite3* db, Klokke klokke);

  Laas<sqlite3*> db_;
  sqlite3* const lukkes_;  // the same connection, closed with the handle even after a failed holder
  Klokke klokke_;
  bool skrivebeskyttet_ = false;
};

// The history database's open step of the setup hook: the path, the open, the handle into the managed
// state as HistorikkDb, and the line "[historikk] DB åpnet: {}" or "[historikk] kunne ikke åpne DB: {}".
// No application folder: nothing, silently. A HistorikkDb already managed is kept. Main thread.
void aapne_historikk_db(const shell::App& app);

// The managed history database, or null when it did not open (or the handle is of another kind).
std::shared_ptr<HistorikkDatabase> finn_historikk_db(const shell::App& app);

}  // namespace tarvo
