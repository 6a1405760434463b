#include "src/felles/sqlite_aapning.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <utility>

namespace tarvo {

namespace {

constexpr int FELLES_FLAGG = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;

// A file: URI of the path for SQLite's URI parameters; the characters that would end or escape the path
// part are percent-encoded.
std::string fil_uri(const std::string& sti) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string ut = "file:";
  for (const char c : sti) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '%' || c == '?' || c == '#' || b < 0x20) {
      ut += '%';
      ut += HEX[b >> 4];
      ut += HEX[b & 0xF];
    } else {
      ut += c;
    }
  }
  return ut;
}

// Whether an error code means the file system will not let the file be written (or its companions made).
bool filsystemet_nekter(int kode) {
  switch (kode & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
      return true;
    default:
      return false;
  }
}

struct Forsok {
  sqlite3* db = nullptr;
  std::string feil;
  int kode = SQLITE_OK;
};

// Opens `navn` with `flagg` and runs the batch; on failure the connection is closed and the error kept.
Forsok prov(const std::string& navn, int flagg, const char* skjema) {
  Forsok f;
  const int rc = sqlite3_open_v2(navn.c_str(), &f.db, flagg, nullptr);
  if (rc != SQLITE_OK) {
    f.feil = f.db != nullptr ? sqlite3_errmsg(f.db) : sqlite3_errstr(rc);
    f.kode = f.db != nullptr ? sqlite3_extended_errcode(f.db) : rc;
    sqlite3_close_v2(f.db);
    f.db = nullptr;
    return f;
  }
  sqlite3_extended_result_codes(f.db, 1);
  sqlite3_busy_timeout(f.db, 5000);
  if (sqlite3_exec(f.db, skjema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    f.feil = sqlite3_errmsg(f.db);
    f.kode = sqlite3_extended_errcode(f.db);
    // A batch stopped inside its transaction leaves it open; closing rolls it back.
    sqlite3_close_v2(f.db);
    f.db = nullptr;
  }
  return f;
}

}  // namespace

std::expected<SqliteAapning, std::string> aapne_sqlite(const std::filesystem::path& sti, const char* skjema) {
  const std::string navn = sti.string();
  if (navn.find('\0') != std::string::npos) return std::unexpected("databasestien inneholder et NUL-tegn");
  const int lesevis = SQLITE_OPEN_READONLY | FELLES_FLAGG;
  // SQLite makes a new file 0644, and its log and shared-memory files take the file's permissions: a
  // missing file is made here first, empty (a new database to SQLite), for its owner only. A failure
  // leaves it to SQLite's own open.
  bool ny_fil = false;
  if (const int fd = ::open(navn.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
    ::close(fd);
    ny_fil = true;
  }
  Forsok skriv = prov(navn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | FELLES_FLAGG, skjema);
  if (skriv.db != nullptr) {
    // SQLite opens a file it may not write read-only without saying so.
    if (sqlite3_db_readonly(skriv.db, "main") != 1)
      return SqliteAapning{skriv.db, false, {}, navn, lesevis, ny_fil};
    return SqliteAapning{skriv.db, true, "attempt to write a readonly database", navn, lesevis, ny_fil};
  }
  if (!filsystemet_nekter(skriv.kode)) return std::unexpected(std::move(skriv.feil));
  // For reading only: the plain way, then as a file nothing changes.
  const std::string uavhengig = fil_uri(navn) + "?immutable=1";
  for (const auto& [lese_navn, flagg] : {std::pair{navn, lesevis}, std::pair{uavhengig, lesevis}}) {
    Forsok les = prov(lese_navn, flagg, skjema);
    if (les.db != nullptr) return SqliteAapning{les.db, true, std::move(skriv.feil), lese_navn, flagg};
  }
  return std::unexpected(std::move(skriv.feil));
}

namespace {

std::expected<sqlite3*, std::string> aapne_med(const std::string& navn, int flagg) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(navn.c_str(), &db, flagg, nullptr);
  if (rc != SQLITE_OK) {
    std::string feil = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(feil));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

std::expected<sqlite3*, std::string> aapne_leser(const SqliteAapning& aapning) {
  return aapne_med(aapning.lese_navn, aapning.lese_flagg);
}

std::expected<sqlite3*, std::string> aapne_skriver(const SqliteAapning& aapning) {
  if (aapning.skrivebeskyttet) return std::unexpected(std::string("attempt to write a readonly database"));
  // Opened for writing, the reading name is the file's own path.
  return aapne_med(aapning.lese_navn, SQLITE_OPEN_READWRITE | FELLES_FLAGG);
}

}  // namespace tarvo
