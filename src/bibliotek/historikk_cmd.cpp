#include "src/bibliotek/historikk_cmd.hpp"

#include <utility>

namespace tarvo {

std::expected<std::vector<Besok>, std::string> hent_historikk(std::optional<std::string> soke,
                                                              std::optional<std::int64_t> limit,
                                                              const shell::App& app) {
  const auto db = finn_historikk_db(app);
  if (!db) return std::unexpected(std::string(HISTORIKK_IKKE_AAPNET));
  return db->hent(soke, limit.value_or(HISTORIKK_STANDARD_RADER));
}

std::expected<void, std::string> fjern_historikk(std::int64_t id, const shell::App& app) {
  const auto db = finn_historikk_db(app);
  if (!db) return std::unexpected(std::string(HISTORIKK_IKKE_AAPNET));
  return db->fjern(id);
}

std::expected<std::int64_t, std::string> tom_historikk_eldre(std::int64_t cutoff_ms, const shell::App& app) {
  const auto db = finn_historikk_db(app);
  if (!db) return std::unexpected(std::string(HISTORIKK_IKKE_AAPNET));
  return db->tom_eldre(cutoff_ms);
}

std::expected<HistorikkStat, std::string> historikk_stat(const shell::App& app) {
  const auto db = finn_historikk_db(app);
  if (!db) return std::unexpected(std::string(HISTORIKK_IKKE_AAPNET));
  const auto sti = historikk_db_sti(app);
  if (!sti) return std::unexpected(std::string(INGEN_DB_STI));
  return db->stat(*sti);
}

}  // namespace tarvo
