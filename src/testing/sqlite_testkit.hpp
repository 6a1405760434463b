// A look into a database file the program wrote, by a connection of the test's own: for the history's unit
// test and its end-to-end test, which read the same file the same way.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::test {

// Runs one statement on a separate connection to the file at `sti` and gives the first column of each row
// as text ("NULL" for a null); nothing when the file cannot be opened or the statement not prepared.
inline std::vector<std::string> sporring(const std::filesystem::path& sti, const char* sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> ut;
  if (sqlite3_open_v2(sti.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        ut.emplace_back(t ? t : "NULL");
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return ut;
}

}  // namespace tarvo::test
