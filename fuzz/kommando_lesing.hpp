// What the fuzz targets of the page commands share: one checked read of a parameter. The parameters of every
// command, in the order its wrapper reads them, are its row's in the router's command table.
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

using tarvo::ArgSlag;

// Every kind a command reads from its payload under a key.
constexpr ArgSlag ALLE_SLAG[] = {ArgSlag::tekst,         ArgSlag::u32,           ArgSlag::i64,
                                 ArgSlag::u64,           ArgSlag::storrelse,     ArgSlag::f64,
                                 ArgSlag::boolsk,        ArgSlag::valgfri_tekst, ArgSlag::valgfri_i64,
                                 ArgSlag::innstillinger, ArgSlag::piller};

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
inline std::optional<std::string> les(ArgSlag slag, const ArgumentPunkt& p) {
  const std::optional<tarvo::RaJsonVerdi> medlem = p.argumenter.medlem(p.nokkel);
  const std::string prefiks =
      "invalid args `" + std::string(p.nokkel) + "` for command `" + std::string(p.kommando) + "`: ";
  auto feil = [&](const std::string& tekst) {
    check(tekst.starts_with(prefiks) && tekst.size() > prefiks.size());
    if (p.argumenter.er_bytes()) check(tekst.ends_with(" but the IPC call used a bytes payload"));
    return std::optional<std::string>(tekst);
  };
  switch (slag) {
    case ArgSlag::tekst: {
      auto v = tarvo::les_tekst(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::streng);
      // The decoded text is valid UTF-8: written as JSON and read back it is the same text.
      check(tarvo::dekod_json_streng(tarvo::json_streng(*v)) == *v);
      return std::nullopt;
    }
    case ArgSlag::u32: {
      auto v = tarvo::les_u32(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case ArgSlag::i64: {
      auto v = tarvo::les_i64(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case ArgSlag::u64: {
      auto v = tarvo::les_u64(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case ArgSlag::storrelse: {
      auto v = tarvo::les_storrelse(p);
      if (!v) return feil(v.error());
      check_heltall(medlem, *v);
      return std::nullopt;
    }
    case ArgSlag::f64: {
      auto v = tarvo::les_f64(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::tall && std::isfinite(*v));
      return std::nullopt;
    }
    case ArgSlag::boolsk: {
      auto v = tarvo::les_bool(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->tekst == (*v ? "true" : "false"));
      return std::nullopt;
    }
    case ArgSlag::valgfri_tekst: {
      auto v = tarvo::les_valgfri_tekst(p);
      if (!v) return feil(v.error());
      check(v->has_value() == (medlem && medlem->slag != JsonSlag::null));
      return std::nullopt;
    }
    case ArgSlag::valgfri_i64: {
      auto v = tarvo::les_valgfri_i64(p);
      if (!v) return feil(v.error());
      if (*v) {
        check_heltall(medlem, **v);
      } else {
        check(!medlem || medlem->slag == JsonSlag::null);
      }
      return std::nullopt;
    }
    case ArgSlag::innstillinger: {
      auto v = tarvo::les_innstillinger(p);
      if (!v) return feil(v.error());
      check(medlem && (medlem->slag == JsonSlag::objekt || medlem->slag == JsonSlag::liste));
      // The record as the settings file writes it reads back the same.
      check(tarvo::tolk_innstillinger_fil(tarvo::innstillinger_fil_tekst(*v)) == *v);
      return std::nullopt;
    }
    case ArgSlag::piller: {
      auto v = tarvo::les_pille_liste(p);
      if (!v) return feil(v.error());
      check(medlem && medlem->slag == JsonSlag::liste);
      for (const tarvo::PillRekt& r : *v) {
        check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h));
      }
      return std::nullopt;
    }
    case ArgSlag::vindu:
    case ArgSlag::app:
      // Never read from the payload.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kommando_lesing
