/*
 * Checks the payload text of a page call in one pass, indexes its top-level members, and turns a
 * member into a typed value only when a reader asks for it. Values stay slices of the payload, so
 * the text must live as long as the index. A reader looks its key up through pakrevd or valgfri,
 * which settle bytes, too deep and missing first, and then passes the slice to a decoder. Decoders
 * give a bare reason, and the command and key are put around it in one later step.
 */
#include "src/felles/kommando_argumenter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "shell/text.hpp"
#include "src/felles/json.hpp"

namespace tarvo {
namespace {

// Deeper nesting than any page sends; the limit keeps a hostile payload from exhausting the stack.
constexpr int MAKS_DYBDE = 256;

// A checking scanner over RFC 8259 JSON text. It decodes nothing but keys; it only finds where each value
// starts and ends and what kind it is.
class Skanner {
 public:
  explicit Skanner(std::string_view tekst) : t_(tekst) {}

  void hopp_blank() {
    while (pos_ < t_.size() &&
           (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool ved_slutt() const { return pos_ == t_.size(); }
  bool neste_er(char c) const { return pos_ < t_.size() && t_[pos_] == c; }
  std::size_t pos() const { return pos_; }
  std::string_view fra(std::size_t start) const { return t_.substr(start, pos_ - start); }
  // Whether the scan stopped at the nesting limit.
  bool for_dyp() const { return for_dyp_; }

  // One value at the current position (blanks before it already skipped).
  bool verdi(JsonSlag& slag, int dybde) {
    // The depth counts the containers around a value: the payload itself has 0, its members 1. In
    // a member, 256 nested arrays sit at depths 1 to 256 and pass if the innermost is empty;
    // anything at depth 257, even a plain number, stops the scan.
    if (dybde > MAKS_DYBDE) {
      for_dyp_ = true;
      return false;
    }
    if (pos_ >= t_.size()) return false;
    switch (t_[pos_]) {
      case '{':
        slag = JsonSlag::objekt;
        return objekt(dybde, nullptr);
      case '[':
        slag = JsonSlag::liste;
        return liste(dybde, nullptr);
      case '"':
        slag = JsonSlag::streng;
        return streng();
      case 't':
        slag = JsonSlag::boolsk;
        return ord("true");
      case 'f':
        slag = JsonSlag::boolsk;
        return ord("false");
      case 'n':
        slag = JsonSlag::null;
        return ord("null");
      default:
        slag = JsonSlag::tall;
        return tall();
    }
  }

  // An object; `medlem` (if given) sees every member's key literal and value in order.
  template <class F>
  bool objekt(int dybde, F* medlem) {
    ++pos_;  // '{'
    hopp_blank();
    // The empty object is settled before the loop, so each round can insist on a key. That is what
    // refuses `{"id": 7,}`: after the comma a quote must follow, not a brace.
    if (neste_er('}')) return ++pos_, true;
    for (;;) {
      hopp_blank();
      std::size_t nokkel_start = pos_;
      if (!neste_er('"') || !streng()) return false;
      std::string_view nokkel = fra(nokkel_start);
      hopp_blank();
      if (!neste_er(':')) return false;
      ++pos_;
      hopp_blank();
      std::size_t start = pos_;
      JsonSlag slag;
      if (!verdi(slag, dybde + 1)) return false;
      // The callback runs before the rest of the object has been checked, so callers must hold
      // back what they collect until the final result is known.
      if (medlem != nullptr) (*medlem)(nokkel, RaJsonVerdi{slag, fra(start)});
      hopp_blank();
      if (neste_er(',')) {
        ++pos_;
        continue;
      }
      if (neste_er('}')) return ++pos_, true;
      return false;
    }
  }
  // A plain nullptr gives the template nothing to deduce F from, so a function pointer type is
  // named for it. verdi uses this form for nested containers, so only members of the outermost
  // object reach a callback.
  bool objekt(int dybde, std::nullptr_t) {
    return objekt<void (*)(std::string_view, RaJsonVerdi)>(dybde, nullptr);
  }

  // The array counterpart of objekt, with the same rules for the empty case, a trailing comma and
  // the early callback.
  template <class F>
  bool liste(int dybde, F* element) {
    ++pos_;  // '['
    hopp_blank();
    if (neste_er(']')) return ++pos_, true;
    for (;;) {
      hopp_blank();
      std::size_t start = pos_;
      JsonSlag slag;
      if (!verdi(slag, dybde + 1)) return false;
      if (element != nullptr) (*element)(RaJsonVerdi{slag, fra(start)});
      hopp_blank();
      if (neste_er(',')) {
        ++pos_;
        continue;
      }
      if (neste_er(']')) return ++pos_, true;
      return false;
    }
  }
  bool liste(int dybde, std::nullptr_t) { return liste<void (*)(RaJsonVerdi)>(dybde, nullptr); }

 private:
  bool ord(std::string_view ordet) {
    // substr stops at the end of the text, so a cut-off `tru` compares unequal. Letters after the
    // word fail later, where a comma or closing bracket is due.
    if (t_.substr(pos_, ordet.size()) != ordet) return false;
    pos_ += ordet.size();
    return true;
  }

  bool siffer() const { return pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool tall() {
    if (neste_er('-')) ++pos_;
    // A leading zero stands alone. In `01` only the 0 is taken, and the 1 then fails in the
    // caller, which expects a comma or a closing bracket.
    if (neste_er('0')) {
      ++pos_;
    } else if (siffer()) {
      while (siffer()) ++pos_;
    } else {
      return false;
    }
    if (neste_er('.')) {
      ++pos_;
      if (!siffer()) return false;
      while (siffer()) ++pos_;
    }
    if (neste_er('e') || neste_er('E')) {
      ++pos_;
      if (neste_er('+') || neste_er('-')) ++pos_;
      if (!siffer()) return false;
      while (siffer()) ++pos_;
    }
    return true;
  }

  static bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // A string literal: escapes well-formed, no raw control characters, the rest well-formed UTF-8.
  bool streng() {
    ++pos_;  // '"'
    while (pos_ < t_.size()) {
      auto c = static_cast<unsigned char>(t_[pos_]);
      if (c == '"') return ++pos_, true;
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        if (pos_ >= t_.size()) return false;
        char e = t_[pos_];
        if (e == 'u') {
          // pos_ stands on the u, so the last of the four digits is at pos_ + 4 and must lie
          // inside the text.
          if (pos_ + 4 >= t_.size()) return false;
          for (int i = 1; i <= 4; ++i) {
            if (!hex(t_[pos_ + i])) return false;
          }
          pos_ += 5;
        } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
          ++pos_;
        } else {
          return false;
        }
        continue;
      }
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      if (!utf8_tegn()) return false;
    }
    return false;
  }

  // One multi-byte UTF-8 character: no overlong forms, no surrogates, nothing above U+10FFFF.
  bool utf8_tegn() {
    char32_t kode = 0;
    const std::size_t lengde = shell::utf8_decode(t_.substr(pos_), kode);
    // Zero has to fail here: pos_ would not move, and the loop in streng would go on forever.
    if (lengde == 0) return false;
    pos_ += lengde;
    return true;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  // Set in verdi and not cleared again, so it outlasts the chain of false returns through the
  // outer containers. It tells a too deep payload from a malformed one, since both end in false.
  bool for_dyp_ = false;
};

// Calls `medlem(key literal, value)` for each member when `tekst` is exactly one JSON object (blanks
// around it allowed); false when it is not, or is not valid JSON. `for_dyp` (when given) tells whether the
// scan stopped at the nesting limit.
template <class F>
bool for_hvert_medlem(std::string_view tekst, F medlem, bool* for_dyp = nullptr) {
  Skanner s(tekst);
  s.hopp_blank();
  bool objekt = false;
  if (s.neste_er('{')) {
    objekt = s.objekt(0, &medlem);
  } else {
    JsonSlag slag;
    (void)s.verdi(slag, 0);  // another value has no members; it is scanned for its depth alone
  }
  if (for_dyp != nullptr) *for_dyp = s.for_dyp();
  if (!objekt) return false;
  s.hopp_blank();
  return s.ved_slutt();
}

// Calls `element` for each element when `tekst` is exactly one JSON array. The callers here pass
// slices already scanned as lists, so they ignore the result.
template <class F>
bool for_hvert_element(std::string_view tekst, F element) {
  Skanner s(tekst);
  s.hopp_blank();
  if (!s.neste_er('[') || !s.liste(0, &element)) return false;
  s.hopp_blank();
  return s.ved_slutt();
}

std::uint32_t hex4(std::string_view t) {
  std::uint32_t v = 0;
  std::from_chars(t.data(), t.data() + 4, v, 16);
  return v;
}

// ---- error texts ----

std::string feiltekst(const ArgumentPunkt& p, std::string_view grunn) {
  std::string ut = "invalid args `";
  ut.append(p.nokkel).append("` for command `").append(p.kommando).append("`: ").append(grunn);
  return ut;
}

std::string mangler(const ArgumentPunkt& p) {
  std::string grunn = "command ";
  grunn.append(p.kommando).append(" missing required key ").append(p.nokkel);
  return feiltekst(p, grunn);
}

std::string for_dyp_feil(const ArgumentPunkt& p) {
  return feiltekst(p, "invalid payload: nested deeper than " + std::to_string(MAKS_DYBDE) + " levels");
}

std::string bytes_feil(const ArgumentPunkt& p) {
  std::string grunn = "command ";
  grunn.append(p.kommando)
      .append(" expected a value for key ")
      .append(p.nokkel)
      .append(" but the IPC call used a bytes payload");
  return feiltekst(p, grunn);
}

// Goes by the spelling, not the value: `7.0` and `1e3` are whole numbers but count as floating
// point. It is asked only about text the scan accepted as a number.
bool er_heltall(std::string_view tall) { return tall.find_first_of(".eE") == std::string_view::npos; }

// How a found value is named in a reason.
std::string funnet(const RaJsonVerdi& v) {
  switch (v.slag) {
    case JsonSlag::null:
      return "null";
    case JsonSlag::boolsk:
      return "boolean `" + std::string(v.tekst) + "`";
    case JsonSlag::tall:
      return (er_heltall(v.tekst) ? "integer `" : "floating point `") + std::string(v.tekst) + "`";
    case JsonSlag::streng:
      return "string " + std::string(v.tekst);
    case JsonSlag::liste:
      return "sequence";
    case JsonSlag::objekt:
      return "map";
  }
  return "value";
}

// For a value of the wrong kind; feil_verdi is for the right kind with a value the target cannot
// hold. For u32, `7.5` is a wrong type and `-1` a wrong value.
std::string feil_type(const RaJsonVerdi& v, std::string_view ventet) {
  return "invalid type: " + funnet(v) + ", expected " + std::string(ventet);
}
std::string feil_verdi(const RaJsonVerdi& v, std::string_view ventet) {
  return "invalid value: " + funnet(v) + ", expected " + std::string(ventet);
}

// ---- value decoders: a reason on failure, without key and command ----

template <class T>
std::expected<T, std::string> heltall(const RaJsonVerdi& v, std::string_view ventet) {
  if (v.slag != JsonSlag::tall || !er_heltall(v.tekst)) return std::unexpected(feil_type(v, ventet));
  std::string_view t = v.tekst;
  T ut{};
  // "-0" is an integer too; from_chars on an unsigned type refuses the sign, so take it apart.
  if (t.starts_with('-')) {
    if constexpr (std::is_unsigned_v<T>) {
      // Only zeros after the sign means zero. Any other negative number is the right kind but out
      // of range. Signed types skip this block, since from_chars reads their minus sign itself.
      if (t.find_first_not_of('0', 1) == std::string_view::npos) return T{0};
      return std::unexpected(feil_verdi(v, ventet));
    }
  }
  auto [slutt, ec] = std::from_chars(t.data(), t.data() + t.size(), ut);
  if (ec != std::errc() || slutt != t.data() + t.size()) return std::unexpected(feil_verdi(v, ventet));
  return ut;
}

// True when a number that from_chars could not hold lies beyond the largest double (rather than below the
// smallest): its decimal magnitude, from the position of its first significant digit and its exponent.
bool for_stort(std::string_view tall) {
  // Treats the number as 0.d... times a power of ten and returns whether that power is positive.
  // `1e400` has one digit before the point, giving 1 + 400 = 401, too large; `1e-400` gives 1 -
  // 400 = -399, too small. The sign is enough because flyttall asks only about numbers already out
  // of range, which lie far from 1 on either side.
  std::size_t e = tall.find_first_of("eE");
  std::string_view mantisse = tall.substr(0, e);
  long long eksponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = tall.substr(e + 1);
    bool negativ = ex.starts_with('-');
    if (ex.starts_with('-') || ex.starts_with('+')) ex.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing the long long; the sign of the sum below
    // still comes out right for a mantissa with fewer digits than the cap.
    for (char c : ex) eksponent = std::min<long long>(eksponent * 10 + (c - '0'), 1'000'000'000);
    if (negativ) eksponent = -eksponent;
  }
  if (mantisse.starts_with('-')) mantisse.remove_prefix(1);
  std::size_t punkt = mantisse.find('.');
  std::string_view heltallsdel = mantisse.substr(0, punkt);
  std::size_t forste = heltallsdel.find_first_not_of('0');
  long long storrelse;
  if (forste != std::string_view::npos) {
    storrelse = static_cast<long long>(heltallsdel.size() - forste);
  } else {
    std::string_view brok = punkt == std::string_view::npos ? std::string_view() : mantisse.substr(punkt + 1);
    // Minus the zeros right after the point: `0.05` gives -1. With no nonzero digit
    // find_first_not_of returns npos, and min replaces it by the length.
    storrelse = -static_cast<long long>(std::min(brok.find_first_not_of('0'), brok.size()));
  }
  return storrelse + eksponent > 0;
}

std::expected<double, std::string> flyttall(const RaJsonVerdi& v) {
  if (v.slag != JsonSlag::tall) return std::unexpected(feil_type(v, "f64"));
  double ut = 0;
  auto [slutt, ec] = std::from_chars(v.tekst.data(), v.tekst.data() + v.tekst.size(), ut);
  // from_chars gives the same code for too large and too small and leaves `ut` unchanged, so the
  // text itself has to tell which it was.
  if (ec == std::errc::result_out_of_range) {
    // Below the smallest double it is as good as zero; beyond the largest it has no value.
    if (for_stort(v.tekst)) return std::unexpected(feil_verdi(v, "f64"));
    return v.tekst.starts_with('-') ? -0.0 : 0.0;
  }
  if (ec != std::errc() || slutt != v.tekst.data() + v.tekst.size())
    return std::unexpected(feil_verdi(v, "f64"));
  return ut;
}

// The value of a required key: missing and bytes payload already decided here.
std::expected<RaJsonVerdi, std::string> pakrevd(const ArgumentPunkt& p) {
  // Both checks must come before the lookup. Such a payload has an empty index, so the page would
  // be told that the key is missing. A null is handed on as a value and left to the decoder.
  if (p.argumenter.er_bytes()) return std::unexpected(bytes_feil(p));
  if (p.argumenter.for_dyp()) return std::unexpected(for_dyp_feil(p));
  auto v = p.argumenter.medlem(p.nokkel);
  if (!v) return std::unexpected(mangler(p));
  return *v;
}

// The value of an optional key: none when missing or null.
std::expected<std::optional<RaJsonVerdi>, std::string> valgfri(const ArgumentPunkt& p) {
  // Without these two checks a bytes or too deep payload would pass for an absent value, and the
  // read would succeed.
  if (p.argumenter.er_bytes()) return std::unexpected(bytes_feil(p));
  if (p.argumenter.for_dyp()) return std::unexpected(for_dyp_feil(p));
  auto v = p.argumenter.medlem(p.nokkel);
  if (!v || v->slag == JsonSlag::null) return std::optional<RaJsonVerdi>();
  return v;
}

template <class T, class Dekoder>
std::expected<T, std::string> les_pakrevd(const ArgumentPunkt& p, Dekoder dekod) {
  auto v = pakrevd(p);
  if (!v) return std::unexpected(std::move(v.error()));
  auto ut = dekod(*v);
  // The error from pakrevd above is already the full text; a decoder's reason is bare and gets the
  // key and command here, once.
  if (!ut) return std::unexpected(feiltekst(p, ut.error()));
  return std::move(*ut);
}

// Reads one pill from an object or a five-element array. Both forms go through `sett`, which takes
// the field's position in FELT, so the order of FELT is also the order of the array form.
std::expected<PillRekt, std::string> pille(const RaJsonVerdi& v) {
  static constexpr const char* VENTET = "struct PillRekt";
  static constexpr const char* FELT[] = {"gruppeId", "x", "y", "w", "h"};
  PillRekt ut;
  // One place behind FELT, since gruppeId is not a double: field 3, w, is stored through
  // tall_felt[2].
  double* tall_felt[] = {&ut.x, &ut.y, &ut.w, &ut.h};
  auto sett = [&](int felt, const RaJsonVerdi& verdi) -> std::optional<std::string> {
    if (felt == 0) {
      auto id = heltall<std::int64_t>(verdi, "i64");
      if (!id) return id.error();
      ut.gruppe_id = *id;
    } else {
      auto tall = flyttall(verdi);
      if (!tall) return tall.error();
      *tall_felt[felt - 1] = *tall;
    }
    return std::nullopt;
  };

  std::optional<std::string> feil;
  if (v.slag == JsonSlag::objekt) {
    bool sett_felt[5] = {};
    for_hvert_medlem(v.tekst, [&](std::string_view literal, const RaJsonVerdi& verdi) {
      // Needed because `sett` returns nullopt on success: a good field after a bad one would
      // otherwise overwrite the first error.
      if (feil) return;
      std::string nokkel = dekod_json_streng(literal);
      for (int i = 0; i < 5; ++i) {
        if (nokkel != FELT[i]) continue;
        if (sett_felt[i]) {
          feil = "duplicate field `" + nokkel + "`";
        } else {
          sett_felt[i] = true;
          feil = sett(i, verdi);
        }
      }
    });
    if (feil) return std::unexpected(*feil);
    for (int i = 0; i < 5; ++i) {
      if (!sett_felt[i]) return std::unexpected("missing field `" + std::string(FELT[i]) + "`");
    }
    return ut;
  }
  if (v.slag == JsonSlag::liste) {
    int antall = 0;
    for_hvert_element(v.tekst, [&](const RaJsonVerdi& verdi) {
      // The bound keeps `sett` from indexing past tall_felt, while the count goes on so that the
      // message can give the true length: seven elements report `invalid length 7`. A bad element
      // among the first five is reported ahead of a wrong length.
      if (!feil && antall < 5) feil = sett(antall, verdi);
      ++antall;
    });
    if (feil) return std::unexpected(*feil);
    if (antall != 5) {
      return std::unexpected("invalid length " + std::to_string(antall) +
                             ", expected struct PillRekt with 5 elements");
    }
    return ut;
  }
  return std::unexpected(feil_type(v, VENTET));
}

}  // namespace

// ---- payload ----

KallArgumenter KallArgumenter::fra_json_tekst(std::string_view tekst) {
  KallArgumenter ut;
  // Members are gathered in a local list and kept only when the whole text is valid. In `{"id":
  // 7,}` the callback has already delivered id when the scan fails, and it must then count as
  // missing.
  std::vector<std::pair<std::string, RaJsonVerdi>> medlemmer;
  bool gyldig = for_hvert_medlem(
      tekst,
      [&](std::string_view literal, const RaJsonVerdi& verdi) {
        medlemmer.emplace_back(dekod_json_streng(literal), verdi);
      },
      &ut.for_dyp_);
  if (gyldig) ut.medlemmer_ = std::move(medlemmer);
  return ut;
}

KallArgumenter KallArgumenter::fra_bytes() {
  KallArgumenter ut;
  ut.bytes_ = true;
  return ut;
}

std::optional<RaJsonVerdi> KallArgumenter::medlem(std::string_view nokkel) const {
  // From the back: the last of a repeated key counts.
  for (auto it = medlemmer_.rbegin(); it != medlemmer_.rend(); ++it) {
    if (it->first == nokkel) return it->second;
  }
  return std::nullopt;
}

std::string dekod_json_streng(std::string_view literal) {
  std::string ut;
  if (literal.size() < 2) return ut;
  std::string_view t = literal.substr(1, literal.size() - 2);
  ut.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c != '\\') {
      ut.push_back(c);
      continue;
    }
    char e = t[++i];
    switch (e) {
      case 'b':
        ut.push_back('\b');
        break;
      case 'f':
        ut.push_back('\f');
        break;
      case 'n':
        ut.push_back('\n');
        break;
      case 'r':
        ut.push_back('\r');
        break;
      case 't':
        ut.push_back('\t');
        break;
      case 'u': {
        std::uint32_t kode = hex4(t.substr(i + 1, 4));
        // Leaves i on the last hex digit; the loop's own step moves past it.
        i += 4;
        if (kode >= 0xD800 && kode <= 0xDBFF && i + 6 < t.size() && t[i + 1] == '\\' && t[i + 2] == 'u') {
          std::uint32_t lav = hex4(t.substr(i + 3, 4));
          if (lav >= 0xDC00 && lav <= 0xDFFF) {
            kode = 0x10000 + ((kode - 0xD800) << 10) + (lav - 0xDC00);
            i += 6;
          }
        }
        if (kode >= 0xD800 && kode <= 0xDFFF) kode = 0xFFFD;  // a surrogate without its other half
        shell::append_utf8(ut, kode);
        break;
      }
      default:  // '"', '\\', '/'
        ut.push_back(e);
        break;
    }
  }
  return ut;
}

// ---- readers ----

std::expected<std::string, std::string> les_tekst(const ArgumentPunkt& p) {
  return les_pakrevd<std::string>(p, [](const RaJsonVerdi& v) -> std::expected<std::string, std::string> {
    if (v.slag != JsonSlag::streng) return std::unexpected(feil_type(v, "a string"));
    return dekod_json_streng(v.tekst);
  });
}

std::expected<std::uint32_t, std::string> les_u32(const ArgumentPunkt& p) {
  return les_pakrevd<std::uint32_t>(p, [](const RaJsonVerdi& v) { return heltall<std::uint32_t>(v, "u32"); });
}

std::expected<std::int64_t, std::string> les_i64(const ArgumentPunkt& p) {
  return les_pakrevd<std::int64_t>(p, [](const RaJsonVerdi& v) { return heltall<std::int64_t>(v, "i64"); });
}

std::expected<std::uint64_t, std::string> les_u64(const ArgumentPunkt& p) {
  return les_pakrevd<std::uint64_t>(p, [](const RaJsonVerdi& v) { return heltall<std::uint64_t>(v, "u64"); });
}

std::expected<std::uint64_t, std::string> les_storrelse(const ArgumentPunkt& p) {
  return les_pakrevd<std::uint64_t>(p,
                                    [](const RaJsonVerdi& v) { return heltall<std::uint64_t>(v, "usize"); });
}

std::expected<double, std::string> les_f64(const ArgumentPunkt& p) {
  return les_pakrevd<double>(p, flyttall);
}

std::expected<bool, std::string> les_bool(const ArgumentPunkt& p) {
  return les_pakrevd<bool>(p, [](const RaJsonVerdi& v) -> std::expected<bool, std::string> {
    if (v.slag != JsonSlag::boolsk) return std::unexpected(feil_type(v, "a boolean"));
    return v.tekst == "true";
  });
}

std::expected<std::optional<std::string>, std::string> les_valgfri_tekst(const ArgumentPunkt& p) {
  auto v = valgfri(p);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return std::optional<std::string>();
  // valgfri returns full error texts, but a type error found here still needs the key and command.
  if ((*v)->slag != JsonSlag::streng) return std::unexpected(feiltekst(p, feil_type(**v, "a string")));
  return std::optional<std::string>(dekod_json_streng((*v)->tekst));
}

std::expected<std::optional<std::int64_t>, std::string> les_valgfri_i64(const ArgumentPunkt& p) {
  auto v = valgfri(p);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return std::optional<std::int64_t>();
  auto tall = heltall<std::int64_t>(**v, "i64");
  if (!tall) return std::unexpected(feiltekst(p, tall.error()));
  return std::optional<std::int64_t>(*tall);
}

std::expected<Innstillinger, std::string> les_innstillinger(const ArgumentPunkt& p) {
  return les_pakrevd<Innstillinger>(p, [](const RaJsonVerdi& v) -> std::expected<Innstillinger, std::string> {
    // The record's text is parsed once more by the strict reader, since the index keeps a member
    // only as a slice. A reason it gives gets the usual prefix in les_pakrevd.
    auto dom = les_json_strengt(v.tekst);
    if (!dom) return std::unexpected(std::move(dom.error()));
    return innstillinger_fra_json(*dom);
  });
}

std::expected<std::vector<PillRekt>, std::string> les_pille_liste(const ArgumentPunkt& p) {
  return les_pakrevd<std::vector<PillRekt>>(
      p, [](const RaJsonVerdi& v) -> std::expected<std::vector<PillRekt>, std::string> {
        if (v.slag != JsonSlag::liste) return std::unexpected(feil_type(v, "a sequence"));
        std::vector<PillRekt> ut;
        std::optional<std::string> feil;
        for_hvert_element(v.tekst, [&](const RaJsonVerdi& element) {
          // The scan cannot be stopped from the callback, so later elements are skipped and the
          // first error stands. One bad element fails the whole list.
          if (feil) return;
          auto rekt = pille(element);
          if (rekt) {
            ut.push_back(*rekt);
          } else {
            feil = std::move(rekt.error());
          }
        });
        if (feil) return std::unexpected(*feil);
        return ut;
      });
}

}  // namespace tarvo
