#include "src/json.hpp"

#include <optional>
#include <set>
#include <vector>

namespace tarvo {

std::string kompakt_json(const nlohmann::json& verdi) {
  return verdi.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string kompakt_json(const nlohmann::ordered_json& verdi) {
  return verdi.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_streng(std::string_view tekst) { return kompakt_json(nlohmann::json(std::string(tekst))); }

std::expected<nlohmann::json, std::string> les_json_strengt(std::string_view tekst) {
  if (tekst.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("byte-order mark before the value"));

  // One key set per open object; the parser reports keys through its callback before their values.
  std::vector<std::set<std::string>> apne;
  std::optional<std::string> dobbel;  // the first key given twice (the empty key counts too)
  auto sjekk = [&](int, nlohmann::json::parse_event_t hendelse, nlohmann::json& verdi) {
    using E = nlohmann::json::parse_event_t;
    switch (hendelse) {
      case E::object_start:
        apne.emplace_back();
        break;
      case E::object_end:
        if (!apne.empty()) apne.pop_back();
        break;
      case E::key:
        if (!apne.empty() && !apne.back().insert(verdi.get<std::string>()).second && !dobbel) {
          dobbel = verdi.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    nlohmann::json verdi = nlohmann::json::parse(tekst.begin(), tekst.end(), sjekk, true, false);
    if (dobbel) return std::unexpected("duplicate field `" + *dobbel + "`");
    return verdi;
  } catch (const nlohmann::json::exception& feil) {
    return std::unexpected(std::string(feil.what()));
  }
}

}  // namespace tarvo
