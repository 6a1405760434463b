#include "src/felles/json.hpp"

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

std::expected<nlohmann::json, std::string> les_json_strengt(std::string_view tekst,
                                                            const KjenteMedlemmer* kjente) {
  if (tekst.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("byte-order mark before the value"));
  // nlohmann ends its input at a NUL byte, so a value followed by NULs (a file a crash grew with zeros)
  // would pass. JSON text holds no raw NUL anywhere (inside a string it must be escaped).
  if (tekst.find('\0') != std::string_view::npos) return std::unexpected(std::string("NUL byte in the text"));

  // One frame per open object or array; the parser reports keys through its callback before their values.
  struct Ramme {
    bool objekt = false;
    const KjenteMedlemmer* kjent = nullptr;  // what is known here; none: nothing is checked
    std::set<std::string> sett;
    const KjenteMedlemmer* neste = nullptr;  // what is known of the value of the key just read
  };
  const bool alle = kjente == nullptr;
  std::vector<Ramme> apne;
  std::optional<std::string> dobbel;  // the first key given twice (the empty key counts too)
  auto apne_ny = [&](bool objekt) {
    // The top level is read against `kjente`, a member's value against that member, an array's elements
    // against what the array stands for.
    const KjenteMedlemmer* kjent = kjente;
    if (!apne.empty()) kjent = apne.back().objekt ? apne.back().neste : apne.back().kjent;
    Ramme ramme;
    ramme.objekt = objekt;
    ramme.kjent = kjent;
    apne.push_back(std::move(ramme));
  };
  auto sjekk = [&](int, nlohmann::json::parse_event_t hendelse, nlohmann::json& verdi) {
    using E = nlohmann::json::parse_event_t;
    switch (hendelse) {
      case E::object_start:
      case E::array_start:
        apne_ny(hendelse == E::object_start);
        break;
      case E::object_end:
      case E::array_end:
        if (!apne.empty()) apne.pop_back();
        break;
      case E::key: {
        if (apne.empty()) break;
        Ramme& ramme = apne.back();
        const std::string& nokkel = verdi.get_ref<const std::string&>();
        bool kjent = alle;
        ramme.neste = nullptr;
        if (!alle && ramme.kjent) {
          for (const KjentMedlem& m : ramme.kjent->medlemmer) {
            if (m.navn != nokkel) continue;
            kjent = true;
            ramme.neste = &m.verdi;
            break;
          }
        }
        if (kjent && !ramme.sett.insert(nokkel).second && !dobbel) dobbel = nokkel;
        break;
      }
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
