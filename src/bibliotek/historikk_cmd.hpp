// The four history commands of the pages (history page, settings page). Each looks up the history database
// first and answers "historikk-DB ikke åpnet" when it did not open at start-up; a database error becomes
// the answer's error text unchanged. Main thread (synchronous commands).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "src/bibliotek/historikk.hpp"

namespace tarvo {

inline constexpr const char* HISTORIKK_IKKE_AAPNET = "historikk-DB ikke åpnet";
inline constexpr const char* INGEN_DB_STI = "kan ikke finne db-sti";

// `hent_historikk`: the visits newest first; `soke` as given (none or empty: no search), `limit` 500 when
// none (clamped to 1..5000 by the database).
std::expected<std::vector<Besok>, std::string> hent_historikk(std::optional<std::string> soke,
                                                              std::optional<std::int64_t> limit,
                                                              const shell::App& app);

// `fjern_historikk`: deletes one visit; an unknown id answers null like a known one.
std::expected<void, std::string> fjern_historikk(std::int64_t id, const shell::App& app);

// `tom_historikk_eldre`: deletes the visits older than `cutoffMs` (all for ≤ 0); answers the count.
std::expected<std::int64_t, std::string> tom_historikk_eldre(std::int64_t cutoff_ms, const shell::App& app);

// `historikk_stat`: the figures of the database file. The database is checked before the path, so
// without a database the answer is never "kan ikke finne db-sti".
std::expected<HistorikkStat, std::string> historikk_stat(const shell::App& app);

}  // namespace tarvo
