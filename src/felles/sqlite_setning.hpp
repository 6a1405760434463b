// One prepared SQLite statement, the way both databases (history, bookmarks) run their SQL.
//
// The wrapper is fluent and keeps its first error: a failed prepare or bind is remembered and every later
// call is still safe, so a call site binds its parameters in one chain and asks once, at the step or at
// `kjor()`, whether all went well. The error text is SQLite's own (sqlite3_errmsg of the connection).
// Parameters are numbered from 1, columns from 0. One thread at a time, as the connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class Setning {
 public:
  Setning(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) feil_ = sqlite3_errmsg(db);
  }
  ~Setning() { sqlite3_finalize(stmt_); }
  Setning(const Setning&) = delete;
  Setning& operator=(const Setning&) = delete;

  // The prepare's or a bind's error; empty while all is well.
  const std::string& feil() const { return feil_; }
  bool ok() const { return feil_.empty(); }

  Setning& bind(int n, std::int64_t v) { return sjekk(sqlite3_bind_int64(stmt_, n, v)); }
  Setning& bind(int n, std::string_view v) {
    return sjekk(sqlite3_bind_text64(stmt_, n, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  Setning& bind(int n, std::optional<std::int64_t> v) {
    return v ? bind(n, *v) : sjekk(sqlite3_bind_null(stmt_, n));
  }
  // A value as it was read from a column, of whatever kind it is stored as.
  Setning& bind(int n, const sqlite3_value* v) { return sjekk(sqlite3_bind_value(stmt_, n, v)); }

  // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when the prepare failed).
  int steg() { return ok() ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
  // Back to before the first step, to be bound and run again.
  void nullstill() { sqlite3_reset(stmt_); }
  // The stored error when there is one, else the connection's latest.
  std::string feiltekst() const { return ok() ? std::string(sqlite3_errmsg(db_)) : feil_; }

  // Runs a statement that returns no rows to its end.
  std::expected<void, std::string> kjor() {
    if (!ok()) return std::unexpected(feil_);
    int rc;
    while ((rc = steg()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return std::unexpected(feiltekst());
    return {};
  }

  int type(int kol) const { return sqlite3_column_type(stmt_, kol); }
  std::optional<std::int64_t> heltall(int kol) const {
    if (type(kol) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(stmt_, kol);
  }
  std::optional<std::string> tekst(int kol) const {
    if (type(kol) != SQLITE_TEXT) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, kol));
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, kol)));
  }
  // The column's value as stored (valid until the next step or reset).
  sqlite3_value* verdi(int kol) const { return sqlite3_column_value(stmt_, kol); }

 private:
  Setning& sjekk(int rc) {
    if (rc != SQLITE_OK && feil_.empty()) feil_ = sqlite3_errmsg(db_);
    return *this;
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string feil_;
};

// The LIKE pattern that finds `tekst` anywhere, taken literally: its backslashes, "%" and "_" are escaped
// with the backslash, which the statement must name as its escape character (ESCAPE '\').
inline std::string inneholder_monster(std::string_view tekst) {
  std::string monster = "%";
  monster.reserve(tekst.size() + 2);
  for (const char c : tekst) {
    if (c == '\\' || c == '%' || c == '_') monster += '\\';
    monster += c;
  }
  monster += '%';
  return monster;
}

}  // namespace tarvo
