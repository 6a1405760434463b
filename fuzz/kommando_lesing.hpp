// What the fuzz targets of the page commands share: the keyed parameters of every command in the order
// the router's wrappers read them, and one checked read of a parameter.
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/felles/innstillinger.hpp"
#include "src/felles/json.hpp"
#include "src/felles/kommando_argumenter.hpp"

namespace kommando_lesing {

using tarvo::ArgumentPunkt;
using tarvo::JsonSlag;
using tarvo::KallArgumenter;

inline void check(bool ok) {
  if (!ok) std::abort();
}

enum class Type {
  tekst,
  u32,
  i64,
  u64,
  storrelse,
  f64,
  boolsk,
  valgfri_tekst,
  valgfri_i64,
  innstillinger,
  piller
};
constexpr Type ALLE_TYPER[] = {Type::tekst,       Type::u32,           Type::i64,    Type::u64,
                               Type::storrelse,   Type::f64,           Type::boolsk, Type::valgfri_tekst,
                               Type::valgfri_i64, Type::innstillinger, Type::piller};

struct Parameter {
  Type type;
  std::string_view nokkel;
};

// The keyed parameters of every command that reads any, in the order its wrapper declares them (the
// commands whose bodies have not landed yet included, as their wrappers are written out in the router).
struct Kommandoparametre {
  std::string_view navn;
  std::vector<Parameter> parametre;
};

inline const std::vector<Kommandoparametre>& tabell() {
  static const std::vector<Kommandoparametre> t = {
      {"naviger", {{Type::tekst, "input"}}},
      {"aapne_bokmerke_ny_fane", {{Type::tekst, "url"}}},
      {"bytt_fane", {{Type::u32, "id"}}},
      {"lukk_fane", {{Type::u32, "id"}}},
      {"flytt_fane_til_nytt_vindu", {{Type::u32, "id"}}},
      {"start_fane_drag",
       {{Type::u32, "id"}, {Type::tekst, "tittel"}, {Type::tekst, "favicon"}, {Type::piller, "pille"}}},
      {"lagre_innstillinger", {{Type::innstillinger, "nye"}}},
      {"aapne_meny_popup", {{Type::f64, "xLokal"}, {Type::f64, "yLokal"}}},
      {"meny_handlingvalgt", {{Type::tekst, "action"}}},
      {"hent_blokkert", {{Type::u32, "faneId"}}},
      {"shield_status", {{Type::u32, "faneId"}}},
      {"sett_shield", {{Type::u32, "faneId"}, {Type::boolsk, "av"}}},
      {"aapne_skjold_panel", {{Type::f64, "xLokal"}, {Type::f64, "yLokal"}, {Type::u32, "faneId"}}},
      {"pause_download", {{Type::u64, "id"}}},
      {"fortsett_download", {{Type::u64, "id"}}},
      {"avbryt_download", {{Type::u64, "id"}}},
      {"fjern_download", {{Type::u64, "id"}}},
      {"apne_download", {{Type::u64, "id"}}},
      {"vis_download_i_explorer", {{Type::u64, "id"}}},
      {"hent_historikk", {{Type::valgfri_tekst, "soke"}, {Type::valgfri_i64, "limit"}}},
      {"fjern_historikk", {{Type::i64, "id"}}},
      {"tom_historikk_eldre", {{Type::i64, "cutoffMs"}}},
      {"lag_gruppe", {{Type::tekst, "navn"}}},
      {"fjern_gruppe", {{Type::i64, "id"}}},
      {"omdop_gruppe", {{Type::i64, "id"}, {Type::tekst, "navn"}}},
      {"legg_til_bokmerke",
       {{Type::valgfri_i64, "gruppeId"},
        {Type::tekst, "url"},
        {Type::tekst, "tittel"},
        {Type::tekst, "favicon"}}},
      {"hent_gruppe_bokmerker", {{Type::i64, "gruppeId"}}},
      {"hent_alle_bokmerker", {{Type::valgfri_tekst, "soke"}}},
      {"fjern_bokmerke", {{Type::i64, "id"}}},
      {"er_bokmerket", {{Type::tekst, "url"}}},
      {"aapne_bm_dropdown",
       {{Type::i64, "gruppeId"},
        {Type::tekst, "navn"},
        {Type::f64, "xLokal"},
        {Type::f64, "yLokal"},
        {Type::tekst, "sideUrl"},
        {Type::tekst, "sideTittel"},
        {Type::tekst, "sideFavicon"}}},
      {"bm_popup_resize", {{Type::f64, "hoyde"}}},
      {"bm_aapne_url", {{Type::tekst, "url"}}},
      {"aapne_gruppe_meny",
       {{Type::i64, "gruppeId"},
        {Type::tekst, "navn"},
        {Type::i64, "antall"},
        {Type::f64, "xLokal"},
        {Type::f64, "yLokal"}}},
      {"hent_snapshot", {{Type::i64, "id"}}},
      {"aapne_arkiv_fane", {{Type::i64, "bokmerkeId"}}},
      {"oppdater_snapshot", {{Type::i64, "bokmerkeId"}, {Type::u32, "faneId"}}},
      {"sok_bokmerker", {{Type::tekst, "q"}}},
      {"bm_aapne_arkiv", {{Type::i64, "bokmerkeId"}}},
      {"hent_arkiv_bilde", {{Type::i64, "bokmerkeId"}, {Type::storrelse, "n"}}},
  };
  return t;
}

// An integer's text as the payload wrote it: JSON allows no leading zeros and no '+', so only "-0" differs
// from the value's own decimal form.
template <class T>
inline void check_heltall(const std::optional<tarvo::RaJsonVerdi>& medlem, T verdi) {
  check(medlem && medlem->slag == JsonSlag::tall);
  if (medlem->tekst == "-0") {
    check(verdi == 0);
  } else {
    check(std::to_string(verdi) == medlem->tekst);
  }
}

// Runs one reader: the failure text, or none when it gave a value. A failure must be the page's full error
// text for this key and command, and a value must be what the member's text says.
inline std::optional<std::string> les(Type type, const ArgumentPunkt& p) {
  const std::optional<tarvo::RaJsonVerdi> medlem = p.argumenter.medlem(p.nokkel);
  const std::string prefiks =
      "invalid args `" + std::string(p.nokkel) + "` for command `" + std::string(p.kommando) + "`: ";
  auto feil = [&](const std::string& tekst) {
    check(tekst.starts_with(prefiks) && tekst.size() > prefiks.size());
    if (p.argumenter.er_bytes()) check(tekst.ends_with(" but the IPC call used a bytes payload"));
    return std::optional<std::string>(tekst);
  };
  switch (type) {
    case Type::tekst: {
      auto v = tarvo::les_tekst(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::streng);
      // The decoded text is valid UTF-8: written as JSON and read back it is the same text.
      check(tarvo::dekod_json_streng(tarvo::json_streng(*v)) == *v);
      return std::nullopt;
    }
    case Type::u32: {
      auto v = tarvo::les_u32(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case Type::i64: {
      auto v = tarvo::les_i64(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case Type::u64: {
      auto v = tarvo::les_u64(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case Type::storrelse: {
      auto v = tarvo::les_storrelse(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case Type::f64: {
      auto v = tarvo::les_f64(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::tall && std::isfinite(*v));
      return std::nullopt;
    }
    case Type::boolsk: {
      auto v = tarvo::les_bool(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->tekst == (*v ? "true" : "false"));
      return std::nullopt;
    }
    case Type::valgfri_tekst: {
      auto v = tarvo::les_valgfri_tekst(p);
      if (!v) return feil(v.error());
      check(v->has_value() == (medlem && medlem->slag != JsonSlag::null));
      return std::nullopt;
    }
    case Type::valgfri_i64: {
      auto v = tarvo::les_valgfri_i64(p);
      if (!v) return feil(v.error());
      if (*v) {
        check_heltall(medlem, **v);
      } else {
        check(!medlem || medlem->slag == JsonSlag::null);
      }
      return std::nullopt;
    }
    case Type::innstillinger: {
      auto v = tarvo::les_innstillinger(p);
      if (!v) return feil(v.error());
      check(medlem && (medlem->slag == JsonSlag::objekt || medlem->slag == JsonSlag::liste));
      // The record as the settings file writes it reads back the same.
      check(tarvo::tolk_innstillinger_fil(tarvo::innstillinger_fil_tekst(*v)) == *v);
      return std::nullopt;
    }
    case Type::piller: {
      auto v = tarvo::les_pille_liste(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::liste);
      for (const tarvo::PillRekt& r : *v) {
        check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h));
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kommando_lesing
