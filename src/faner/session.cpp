#include "src/faner/session.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "src/felles/data_mappe.hpp"
#include "src/felles/json.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/trygg_fil.hpp"

namespace tarvo {

std::string session_tekst(const Session& session) {
  nlohmann::ordered_json vinduer = nlohmann::ordered_json::array();
  for (const SessionVindu& v : session.vinduer) {
    nlohmann::ordered_json vindu = nlohmann::ordered_json::object();
    vindu["faner"] = v.faner;
    vindu["aktiv"] = v.aktiv;
    vinduer.push_back(std::move(vindu));
  }
  nlohmann::ordered_json ut = nlohmann::ordered_json::object();
  ut["vinduer"] = std::move(vinduer);
  return ut.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The file's known members for the strict reader: a repeated key counts among these alone.
constexpr KjentMedlem VINDU_MEDLEMMER[] = {{"faner"}, {"aktiv"}};
constexpr KjentMedlem SESSION_MEDLEMMER[] = {{"vinduer", KjenteMedlemmer{VINDU_MEDLEMMER}}};
constexpr KjenteMedlemmer SESSION_FIL{SESSION_MEDLEMMER};

}  // namespace

std::optional<Session> tolk_session(std::string_view tekst) {
  const auto verdi = les_json_strengt(tekst, &SESSION_FIL);
  if (!verdi || !verdi->is_object()) return std::nullopt;
  const auto vinduer = verdi->find("vinduer");
  if (vinduer == verdi->end() || !vinduer->is_array()) return std::nullopt;
  Session session;
  for (const auto& v : *vinduer) {
    if (!v.is_object()) return std::nullopt;
    SessionVindu vindu;
    const auto faner = v.find("faner");
    if (faner == v.end() || !faner->is_array()) return std::nullopt;
    for (const auto& f : *faner) {
      if (!f.is_string()) return std::nullopt;
      vindu.faner.push_back(f.get<std::string>());
    }
    if (const auto aktiv = v.find("aktiv"); aktiv != v.end()) {
      // Whole numbers only: fractions and 1e3 arrive as floating point and are refused, as are negatives.
      if (!aktiv->is_number_integer()) return std::nullopt;
      if (aktiv->is_number_unsigned()) {
        vindu.aktiv = aktiv->get<std::uint64_t>();
      } else if (aktiv->get<std::int64_t>() == 0) {
        vindu.aktiv = 0;  // "-0"
      } else {
        return std::nullopt;
      }
    }
    session.vinduer.push_back(std::move(vindu));
  }
  return session;
}

std::optional<std::filesystem::path> session_sti(const std::optional<std::filesystem::path>& mappe) {
  if (!mappe) return std::nullopt;
  (void)lag_privat_mappe(*mappe);  // the read or write that follows decides
  return *mappe / SESSION_FILNAVN;
}

std::optional<Session> les_session_fra(const std::optional<std::filesystem::path>& mappe) {
  const auto sti = session_sti(mappe);
  if (!sti) return std::nullopt;
  const LestFil lest = les_hel_fil(*sti);
  if (lest.utfall == LestFil::Utfall::ikke_fil) {
    // Every save of this run will fail to replace it, and saves are silent: said here, once.
    logg_linje("[session] " + sti->string() + " er ikke en fil; vinduene og fanene blir ikke lagret");
    return std::nullopt;
  }
  constexpr std::string_view FOLGE = "starter uten de lagrede vinduene";
  if (lest.utfall != LestFil::Utfall::lest) {
    // Too large: aside, as a damaged one. Unreadable: left as it is and kept from this run's saves.
    ta_hand_om_ulest_fil("[session]", *sti, lest, FOLGE);
    return std::nullopt;
  }
  if (auto session = tolk_session(lest.tekst)) return session;
  // The next save replaces it: what it held goes aside first.
  legg_skadet_fil_til_side("[session]", *sti, FOLGE);
  return std::nullopt;
}

void skriv_session_til(const std::optional<std::filesystem::path>& mappe, const Session& session) {
  const auto sti = session_sti(mappe);
  if (!sti) return;
  (void)skriv_filen_trygt(*sti, session_tekst(session));
}

Session samle_session(const AppState& tilstand) {
  // std::map keeps the labels in byte order: "main" < "main-1" < "main-10" < "main-2".
  Session session;
  for (const auto& [etikett, vindu] : tilstand.vinduer) {
    SessionVindu lagret;
    bool aktiv_funnet = false;
    for (const auto& [id, fane_etikett] : vindu.fane_etiketter) {  // ascending by id
      if (!fane_etikett.starts_with("fane-")) continue;
      const auto url = vindu.fane_urler.find(id);
      if (url == vindu.fane_urler.end() || !url->second.starts_with("http")) continue;
      if (vindu.aktiv == id) {
        lagret.aktiv = lagret.faner.size();
        aktiv_funnet = true;
      }
      lagret.faner.push_back(url->second);
    }
    if (lagret.faner.empty()) continue;
    if (!aktiv_funnet) lagret.aktiv = 0;
    session.vinduer.push_back(std::move(lagret));
  }
  return session;
}

void lagre_session(const shell::App& app) {
  Session session;
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return;
    if ((*vakt)->gjenoppretter) return;
    session = samle_session(**vakt);
  }
  skriv_session_til(app.app_data_dir(), session);
}

std::optional<Session> les_session(const shell::App& app) { return les_session_fra(app.app_data_dir()); }

}  // namespace tarvo
