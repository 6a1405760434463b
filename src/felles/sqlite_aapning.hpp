// Opening the program's SQLite files (history, bookmarks) for writing, and for reading only when the file
// or its folder cannot be written.
//
// A database in WAL mode needs two files beside it (the log and the shared-memory index) before it can be
// read at all. In a folder the user cannot write (a read-only mount, a folder without write permission)
// they cannot be made, so the ordinary open fails and the user's library would look empty. The file is
// then opened read-only instead: first the plain way (which works when the two files are there, or when
// only the file itself is read-only), then as an immutable file (which SQLite reads without the two files;
// nothing can change it while its folder cannot be written). Every write on such a connection fails with
// SQLite's own error ("attempt to write a readonly database").
#pragma once

#include <expected>
#include <filesystem>
#include <string>

struct sqlite3;

namespace tarvo {

// One open connection and how it was opened.
struct SqliteAapning {
  sqlite3* db = nullptr;
  // Opened for reading only; `skrivefeil` then says why it could not be opened for writing.
  bool skrivebeskyttet = false;
  std::string skrivefeil;
  // The name and flags another read-only connection to the same file opens with (the way that worked).
  std::string lese_navn;
  int lese_flagg = 0;
  // The file did not exist before this open made it: a new, empty database.
  bool ny_fil = false;
};

// Opens `sti` read-write (created when missing, readable by its owner only: 0600, and so its log and
// shared-memory files), URI names allowed, no SQLite connection mutex, extended
// result codes, busy timeout 5000 ms, and runs `skjema` on it. When the open or the batch fails because
// the file system refuses (SQLite's read-only, cannot-open, permission or I/O errors), or the connection
// came up read-only, the file is opened for reading only as above and `skjema` runs there (it only reads
// when everything it creates exists). Errors: the write open's or the batch's text when no way works; the
// connection is closed again.
std::expected<SqliteAapning, std::string> aapne_sqlite(const std::filesystem::path& sti, const char* skjema);

// Another connection for reading only, opened as `aapning` says, with the same settings (no connection
// mutex, extended result codes, busy timeout 5000 ms).
std::expected<sqlite3*, std::string> aapne_leser(const SqliteAapning& aapning);

// Another connection for reading and writing to a file `aapning` opened for writing (never created anew),
// with the same settings. A connection opened read-only has none: the error says so.
std::expected<sqlite3*, std::string> aapne_skriver(const SqliteAapning& aapning);

}  // namespace tarvo
