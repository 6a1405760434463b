// The user's settings: the record, its file innstillinger.json in the application folder, and the two rules
// that turn settings into addresses (the search template and the address-bar rule).
//
// The record lives in the managed state behind its own lock for the whole run; start-up registers the
// defaults and the setup hook replaces them with what the file holds. Nothing here takes that lock except
// the functions that say so.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "src/felles/json.hpp"

namespace tarvo {

// Where a self-hosted SearXNG server usually answers on a home network.
inline constexpr std::string_view STANDARD_SEARXNG_URL = "http://192.168.1.100:8081";

// The defaults of the language and the search engine, for a new record and a stored one that lacks them.
std::string standard_sprak();      // "en"
std::string standard_sok_motor();  // "duckduckgo"

// The settings record. Field order is the key order of every JSON form (file and reply).
// Text values are kept exactly as received; the rules below trim where they use a value.
struct Innstillinger {
  std::string searxng_url{STANDARD_SEARXNG_URL};  // base address of the user's SearXNG server
  bool logg_historikk = true;                     // record visited pages in the history database
  std::string sprak = standard_sprak();           // interface language; the pages know "en" and "no"
  std::string sok_motor = standard_sok_motor();   // key of the search engine (see sokemal)
  std::string sok_egendefinert;                   // the user's own template, "%s" where the query goes
  std::vector<std::string> shield_av;             // registrable domains with the shield off
  bool cookie_avvis = true;                       // answer cookie-consent banners automatically

  bool operator==(const Innstillinger&) const = default;
};

// The file form: two-space indent, one member per line, no newline after the closing brace.
std::string innstillinger_fil_tekst(const Innstillinger& inn);
// The reply form of `hent_innstillinger`: compact, keys in field order.
std::string innstillinger_svar_tekst(const Innstillinger& inn);

// Reads a record from an already parsed JSON value (the `nye` argument of `lagre_innstillinger`, and the
// file after parsing). An object is taken by key: unknown keys skipped, missing keys take their defaults, a
// wrong type (null included) refuses the record. An array is taken in field order, defaults for the rest,
// more than seven values refused. Anything else is refused. The error is the reason only, in the router's
// wording ("invalid type: integer `5`, expected struct Innstillinger"); the caller adds the key and command.
// A repeated key cannot be seen in a parsed value: the caller's parser must refuse it.
std::expected<Innstillinger, std::string> innstillinger_fra_json(const nlohmann::json& verdi);

// Reads the settings file's text. None when the text is not UTF-8 JSON, starts with a byte-order mark,
// repeats one of the record's keys, has anything but white space after the value, or is not a valid record.
// Unknown members are ignored whatever they hold (a key repeated inside one, or among them, too).
std::optional<Innstillinger> tolk_innstillinger_fil(std::string_view tekst);

// Removes the temporary files a write cut short left in `mappe` (a killed program never renames them):
// regular files named "innstillinger.json.tmp-" and six letters or digits, last written before `eldre_enn`
// (a write of this run is never touched). Nothing else is touched; errors are ignored. Blocks on the file
// system: not on the main thread.
void fjern_halvskrevne_innstillinger(const std::filesystem::path& mappe,
                                     std::filesystem::file_time_type eldre_enn);

// The search address template of the chosen engine, "%s" where the query goes (or no "%s" at all for a
// custom template without one).
std::string sokemal(const Innstillinger& inn);

// Every byte of `tekst` but A-Z a-z 0-9 - . _ ~ as "%" and two upper-case hex digits.
std::string prosent_kod(std::string_view tekst);

// Address-bar text to an address: trimmed; "http://" / "https://" (any case) kept as typed; text with a "."
// and no space gets "https://" in front; anything else becomes a search with the template of `sokemal`
// ("%s" replaced by the percent-encoded text, or the text appended when the template has none). Never
// fails; the caller checks the scheme.
std::string adresse_til_url(std::string_view input, const Innstillinger& inn);

// ---- The record in the managed state (Laas<Innstillinger>) and its file in the application folder ----

// `les_innstillinger`: the file's record, or the defaults (see les_innstillinger_fra). Takes no lock.
Innstillinger les_innstillinger(const shell::App& app);
// `skriv_innstillinger`: writes the file (see skriv_innstillinger_til). Takes no lock.
std::expected<void, std::string> skriv_innstillinger(const shell::App& app, const Innstillinger& inn);
// A copy taken under the settings lock; FORGIFTET_LAAS when the lock is broken.
std::expected<Innstillinger, std::string> innstillinger_kopi(const shell::App& app);

// Command `hent_innstillinger`: the record as compact JSON in field order.
std::expected<JsonTekst, std::string> hent_innstillinger(shell::App& app);
// Command `lagre_innstillinger`: writes the file first (its error is the answer and nothing changes), then
// replaces the record whole, then, when `sprak` changed byte for byte, sends "sprak-endret" with the new code
// to every page. Main thread.
std::expected<void, std::string> lagre_innstillinger(Innstillinger nye, shell::App& app);

}  // namespace tarvo
