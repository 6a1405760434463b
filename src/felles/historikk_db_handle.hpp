// The history database handle as the tabs' page-load hook reaches it, and nothing more: the database
// itself (the file historikk.db, its schema, the connection behind its own lock, the history commands) is
// the history module's, which implements this handle and puts it into the managed state.
//
// Present in the managed state, as HistorikkDb, only when the history database opened at start-up; look
// it up with app.try_state<HistorikkDb>(). The implementation is registered under this type
// (manage(std::shared_ptr<HistorikkDb>(...))). While it is absent, no visit is recorded anywhere.
// The program's implementation is HistorikkDatabase (src/bibliotek/historikk.hpp), which also lists, deletes
// and counts the visits for the history commands.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tarvo {

class HistorikkDb {
 public:
  virtual ~HistorikkDb() = default;

  // Records one visit of `url` with the page's `tittel`. Addresses beginning with "about:", "data:" or
  // "chrome:" are ignored (success, nothing written). A visit of the same address within 5 s of the last
  // one only updates that visit's title (when the new one is not empty and differs). Errors: the
  // database's text, or the broken-lock text when its lock is poisoned (nothing written). Main thread.
  virtual std::expected<void, std::string> logg_besok(std::string_view url, std::string_view tittel) = 0;
};

}  // namespace tarvo
