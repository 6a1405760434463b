/*
 * Turns the settings record into JSON and back, keeps it in a file, and uses it to make an address
 * of typed text. Reading is driven by one field table, for objects and arrays alike. Trouble with
 * the file ends in the defaults, while a value of the wrong type is refused with a text. The
 * running program holds its record in the managed state behind a lock: readers take a copy out,
 * and a save writes the file before it replaces the record and announces a new language.
 */
#include "src/felles/innstillinger.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include "shell/text.hpp"
#include "src/felles/data_mappe.hpp"
#include "src/felles/innstillinger_intern.hpp"
#include "src/felles/json.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/trygg_fil.hpp"

namespace tarvo {

namespace {

constexpr std::string_view DUCKDUCKGO_MAL = "https://duckduckgo.com/?q=%s";

// How a JSON value is named in a refusal, in the router's wording.
std::string beskriv(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The number 5 where a text belongs gives "invalid type: integer `5`, expected a string".
std::string feil_type(const nlohmann::json& v, std::string_view forventet) {
  return "invalid type: " + beskriv(v) + ", expected " + std::string(forventet);
}

// Like its two neighbours, it writes to `ut` only after the type check, so a refused value leaves
// the field as it was.
std::expected<void, std::string> les_tekst(const nlohmann::json& v, std::string& ut) {
  if (!v.is_string()) return std::unexpected(feil_type(v, "a string"));
  ut = v.get<std::string>();
  return {};
}

std::expected<void, std::string> les_bool(const nlohmann::json& v, bool& ut) {
  if (!v.is_boolean()) return std::unexpected(feil_type(v, "a boolean"));
  ut = v.get<bool>();
  return {};
}

std::expected<void, std::string> les_liste(const nlohmann::json& v, std::vector<std::string>& ut) {
  if (!v.is_array()) return std::unexpected(feil_type(v, "a sequence"));
  // Gathered aside first: a wrong element halfway through must not leave `ut` with half a list.
  std::vector<std::string> liste;
  liste.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) return std::unexpected(feil_type(e, "a string"));
    liste.push_back(e.get<std::string>());
  }
  ut = std::move(liste);
  return {};
}

// One field: its key and how to read its value into the record.
struct Felt {
  std::string_view navn;
  // A plain function pointer is enough because the lambdas in the table capture nothing, and it
  // lets the table be constexpr.
  std::expected<void, std::string> (*les)(const nlohmann::json&, Innstillinger&);
};

// The order matters: a settings value given as an array is read by position in this table. A new
// field needs a row here and a line in innstillinger_til_json, and the refusal for too long arrays
// names the count 7 in its text.
constexpr std::array<Felt, 7> FELTER{{
    {"searxng_url", [](const nlohmann::json& v, Innstillinger& i) { return les_tekst(v, i.searxng_url); }},
    {"logg_historikk",
     [](const nlohmann::json& v, Innstillinger& i) { return les_bool(v, i.logg_historikk); }},
    {"sprak", [](const nlohmann::json& v, Innstillinger& i) { return les_tekst(v, i.sprak); }},
    {"sok_motor", [](const nlohmann::json& v, Innstillinger& i) { return les_tekst(v, i.sok_motor); }},
    {"sok_egendefinert",
     [](const nlohmann::json& v, Innstillinger& i) { return les_tekst(v, i.sok_egendefinert); }},
    {"shield_av", [](const nlohmann::json& v, Innstillinger& i) { return les_liste(v, i.shield_av); }},
    {"cookie_avvis", [](const nlohmann::json& v, Innstillinger& i) { return les_bool(v, i.cookie_avvis); }},
}};

// The file's members for the strict reader: a repeated key counts among these alone.
constexpr std::array<KjentMedlem, FELTER.size()> KJENTE_FELT = [] {
  std::array<KjentMedlem, FELTER.size()> ut{};
  for (std::size_t i = 0; i < FELTER.size(); ++i) ut[i].navn = FELTER[i].navn;
  return ut;
}();
constexpr KjenteMedlemmer INNSTILLINGER_MEDLEMMER{KJENTE_FELT};

// The search goes on after each hit in `mal`, so text that was put in is never searched itself.
// `hva` must not be empty: an empty text is found at every position without moving `pos`, and the
// loop would not end.
std::string erstatt_alle(std::string_view mal, std::string_view hva, std::string_view med) {
  std::string ut;
  std::size_t pos = 0;
  while (true) {
    const std::size_t funnet = mal.find(hva, pos);
    if (funnet == std::string_view::npos) break;
    ut.append(mal.substr(pos, funnet - pos));
    ut.append(med);
    pos = funnet + hva.size();
  }
  ut.append(mal.substr(pos));
  return ut;
}

}  // namespace

std::string standard_sprak() { return "en"; }
std::string standard_sok_motor() { return "duckduckgo"; }

// An ordered object keeps the keys as inserted, so the file and the answer list them in the same
// order.
nlohmann::ordered_json innstillinger_til_json(const Innstillinger& inn) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["searxng_url"] = inn.searxng_url;
  j["logg_historikk"] = inn.logg_historikk;
  j["sprak"] = inn.sprak;
  j["sok_motor"] = inn.sok_motor;
  j["sok_egendefinert"] = inn.sok_egendefinert;
  j["shield_av"] = inn.shield_av;
  j["cookie_avvis"] = inn.cookie_avvis;
  return j;
}

std::string innstillinger_fil_tekst(const Innstillinger& inn) {
  // Texts that are not valid UTF-8 cannot come from JSON input; replace rather than throw.
  return innstillinger_til_json(inn).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An indent of -1 puts everything on one line; otherwise the text is made as for the file.
std::string innstillinger_svar_tekst(const Innstillinger& inn) {
  return innstillinger_til_json(inn).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Starts from a default record and overwrites what the input names. A missing key therefore keeps
// its default, an unknown key is passed over, and the first value of a wrong type refuses the
// whole input.
std::expected<Innstillinger, std::string> innstillinger_fra_json(const nlohmann::json& verdi) {
  Innstillinger inn;
  if (verdi.is_object()) {
    for (const auto& [nokkel, v] : verdi.items()) {
      for (const Felt& f : FELTER) {
        if (f.navn != nokkel) continue;
        if (auto r = f.les(v, inn); !r) return std::unexpected(r.error());
      }
    }
    return inn;
  }
  if (verdi.is_array()) {
    // A shorter array is accepted: with two elements, searxng_url and logg_historikk are set and
    // the other fields keep their defaults.
    if (verdi.size() > FELTER.size()) {
      return std::unexpected("invalid length " + std::to_string(verdi.size()) +
                             ", expected struct Innstillinger with 7 elements");
    }
    for (std::size_t i = 0; i < verdi.size(); ++i) {
      if (auto r = FELTER[i].les(verdi[i], inn); !r) return std::unexpected(r.error());
    }
    return inn;
  }
  return std::unexpected(feil_type(verdi, "struct Innstillinger"));
}

// Broken JSON and a wrong type both give no value, so the caller can treat either as a damaged
// file.
std::optional<Innstillinger> tolk_innstillinger_fil(std::string_view tekst) {
  auto verdi = les_json_strengt(tekst, &INNSTILLINGER_MEDLEMMER);
  if (!verdi) return std::nullopt;
  auto inn = innstillinger_fra_json(*verdi);
  if (!inn) return std::nullopt;
  return *inn;
}

// Also makes the folder, even when the caller is only going to read.
std::optional<std::filesystem::path> innstillinger_sti(const std::optional<std::filesystem::path>& mappe) {
  if (!mappe) return std::nullopt;
  (void)lag_privat_mappe(*mappe);  // a failure shows up at the write
  return *mappe / INNSTILLINGER_FILNAVN;
}

Innstillinger les_innstillinger_fra(const std::optional<std::filesystem::path>& mappe) {
  const auto sti = innstillinger_sti(mappe);
  // Without a folder there is nothing to read or set aside, so the defaults are returned with no
  // log line.
  if (!sti) return {};
  constexpr std::string_view FOLGE = "standardinnstillingene brukes";
  const LestFil lest = les_hel_fil(*sti);
  if (lest.utfall != LestFil::Utfall::lest) {
    // Too large: aside, as a damaged one. Unreadable: left as it is and kept from this run's saves.
    ta_hand_om_ulest_fil("[innstillinger]", *sti, lest, FOLGE);
    return {};
  }
  if (auto inn = tolk_innstillinger_fil(lest.tekst)) return *inn;
  // The next save would write the defaults over the user's shield exceptions and search engine: the file
  // goes aside first, where the user can still find what it held.
  legg_skadet_fil_til_side("[innstillinger]", *sti, FOLGE);
  return {};
}

std::expected<void, std::string> skriv_innstillinger_til(const std::optional<std::filesystem::path>& mappe,
                                                         const Innstillinger& inn) {
  const auto sti = innstillinger_sti(mappe);
  if (!sti) return std::unexpected("kan ikke finne config-mappa");
  return skriv_filen_trygt(*sti, innstillinger_fil_tekst(inn));
}

// An engine that lacks what it needs falls through to the last line: "searxng" with no address
// left, "egendefinert" with a blank template, and any name not listed here all give DuckDuckGo.
std::string sokemal(const Innstillinger& inn) {
  const std::string& motor = inn.sok_motor;
  if (motor == "bing") return "https://www.bing.com/search?q=%s";
  if (motor == "mojeek") return "https://www.mojeek.com/search?q=%s";
  if (motor == "google") return "https://www.google.com/search?q=%s";
  if (motor == "startpage") return "https://www.startpage.com/sp/search?query=%s";
  if (motor == "searxng") {
    // Trailing slashes go, and so do blanks between them: an address of only slashes and blanks is none.
    std::string_view base = shell::trim_unicode(inn.searxng_url);
    while (!base.empty() && base.back() == '/') base = shell::trim_unicode(base.substr(0, base.size() - 1));
    // A setting of "host/ /" has become "host" by now, so exactly one slash comes before "search".
    if (!base.empty()) return std::string(base) + "/search?q=%s";
  }
  if (motor == "egendefinert") {
    // The user's template is returned without checking for "%s"; adresse_til_url handles one that
    // lacks it.
    const std::string_view egen = shell::trim_unicode(inn.sok_egendefinert);
    if (!egen.empty()) return std::string(egen);
  }
  return std::string(DUCKDUCKGO_MAL);
}

// Works on bytes, so a letter outside ASCII becomes one escape per UTF-8 byte: "å b" gives
// "%C3%A5%20b". A space is written "%20", not as a plus sign.
std::string prosent_kod(std::string_view tekst) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string ut;
  ut.reserve(tekst.size() * 3);
  for (const char c : tekst) {
    // char may be signed; without the conversion a byte such as 0xC3 would be negative and give an
    // index outside HEX.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      ut.push_back(c);
    } else {
      ut.push_back('%');
      // The high half comes first: 0xC3 gives 12 and then 3, written "C3".
      ut.push_back(HEX[b >> 4]);
      ut.push_back(HEX[b & 0x0F]);
    }
  }
  return ut;
}

// The cases are tried in order: a typed scheme, then something like a host name, then a search.
// Trimming comes first, so blanks around a host name do not make it a search.
std::string adresse_til_url(std::string_view input, const Innstillinger& inn) {
  // Trim Unicode white space.
  const std::string_view t = shell::trim_unicode(input);
  // A typed http(s) address stays exactly as typed.
  const auto begynner_med = [&](std::string_view prefiks) {
    // Keeps the loop below from reading past the end of a short text.
    if (t.size() < prefiks.size()) return false;
    for (std::size_t i = 0; i < prefiks.size(); ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefiks[i]) return false;
    }
    return true;
  };
  if (begynner_med("http://") || begynner_med("https://")) return std::string(t);
  // Something with a dot and no space looks like a host name.
  if (t.find('.') != std::string_view::npos && t.find(' ') == std::string_view::npos) {
    // "3.14" counts as a host name too, while "hva er 3.14" has spaces and becomes a search.
    return "https://" + std::string(t);
  }
  // Everything else is a search.
  const std::string mal = sokemal(inn);
  const std::string kodet = prosent_kod(t);
  // A template without a placeholder gets the encoded text at its end.
  if (mal.find("%s") == std::string::npos) return mal + kodet;
  return erstatt_alle(mal, "%s", kodet);
}

namespace {
// `prefiks` followed by exactly the six letters and digits mkstemp and mkdtemp put in place of "XXXXXX".
bool er_midlertidig_navn(std::string_view navn, std::string_view prefiks) {
  // The exact length keeps files that merely begin the same way, with a longer or shorter ending,
  // from being taken for temporary ones.
  if (!navn.starts_with(prefiks) || navn.size() != prefiks.size() + 6) return false;
  for (const char c : navn.substr(prefiks.size())) {
    // isalnum is undefined for negative values other than EOF, hence the conversion.
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
}  // namespace

// Removes temporary files older than `eldre_enn`. One changed at that moment or later stays, so a
// write begun since then keeps its file.
void fjern_halvskrevne_innstillinger(const std::filesystem::path& mappe,
                                     std::filesystem::file_time_type eldre_enn) {
  const std::string prefiks = std::string(INNSTILLINGER_FILNAVN) + ".tmp-";
  std::error_code feil;
  // The error_code forms do not throw for a file system error: a folder that is missing or cannot
  // be read just ends the loop.
  for (std::filesystem::directory_iterator it(mappe, feil), slutt; !feil && it != slutt; it.increment(feil)) {
    const std::string navn = it->path().filename().string();
    if (!er_midlertidig_navn(navn, prefiks)) continue;
    std::error_code e;
    // is_regular_file follows links, so a link to a file would pass it; the second test leaves
    // links alone.
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    const auto tid = it->last_write_time(e);
    // The error must be looked at as well: a failed time query returns the earliest time there is,
    // which would count as old.
    if (e || tid >= eldre_enn) continue;
    std::filesystem::remove(it->path(), e);
  }
}

Innstillinger les_innstillinger(const shell::App& app) { return les_innstillinger_fra(app.app_data_dir()); }

std::expected<void, std::string> skriv_innstillinger(const shell::App& app, const Innstillinger& inn) {
  return skriv_innstillinger_til(app.app_data_dir(), inn);
}

// The copy is made while the guard is held, and the lock is free again on return, so callers can
// use the record at leisure. A lock that cannot be taken gives its error text.
std::expected<Innstillinger, std::string> innstillinger_kopi(const shell::App& app) {
  auto vakt = app.state<Laas<Innstillinger>>()->laas();
  if (!vakt) return std::unexpected(vakt.error());
  return **vakt;
}

std::expected<JsonTekst, std::string> hent_innstillinger(shell::App& app) {
  auto kopi = innstillinger_kopi(app);
  if (!kopi) return std::unexpected(kopi.error());
  return JsonTekst{innstillinger_svar_tekst(*kopi)};
}

// The lock is taken twice for a short while, and is not held during the file write or the event,
// so readers do not wait for the disk.
std::expected<void, std::string> lagre_innstillinger(Innstillinger nye, shell::App& app) {
  const auto laas = app.state<Laas<Innstillinger>>();
  // The language before the change.
  std::string gammelt_sprak;
  {
    auto vakt = laas->laas();
    if (!vakt) return std::unexpected(vakt.error());
    gammelt_sprak = (*vakt)->sprak;
  }
  // The file first: a failed write leaves memory and file as they were.
  if (auto skrevet = skriv_innstillinger(app, nye); !skrevet) return skrevet;
  // Replace the record whole.
  const bool nytt_sprak = gammelt_sprak != nye.sprak;
  // Copied out now because `nye` is moved into the managed record below, and the event still needs
  // the language after that.
  const std::string sprak = nye.sprak;
  {
    auto vakt = laas->laas();
    if (!vakt) return std::unexpected(vakt.error());
    **vakt = std::move(nye);
  }
  // Every page follows the language.
  if (nytt_sprak) (void)app.emit_all("sprak-endret", json_streng(sprak));
  return {};
}

}  // namespace tarvo
