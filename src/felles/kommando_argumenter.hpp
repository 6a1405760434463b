// The argument protocol of the page commands: the call's payload indexed by key, and one reader per
// argument type.
//
// A page calls invoke(name, {key: value, ...}); the payload reaches us as the JSON text the page sent (or as
// bytes). We read it ourselves instead of through a DOM so that every reader sees the value exactly as sent:
// 7 and 7.0 differ (an integer argument refuses 7.0), and an integer beyond 64 bits is "invalid value", not
// a float. Each reader gives the value or the full text the page receives:
//   invalid args `{key}` for command `{command}`: {reason}
// where the reason is "command {} missing required key {}", "command {} expected a value for key {} but the
// IPC call used a bytes payload", "invalid payload: nested deeper than 256 levels" (anywhere in the payload,
// read by a parameter or not), "invalid type: {found}, expected {what}" or "invalid value: {found},
// expected {what}".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/felles/innstillinger.hpp"
#include "src/felles/pill_rekt.hpp"

namespace tarvo {

enum class JsonSlag { null, boolsk, tall, streng, liste, objekt };

// One JSON value as it stands in the payload text: its kind and its exact text (a view into the payload).
struct RaJsonVerdi {
  JsonSlag slag = JsonSlag::null;
  std::string_view tekst;
};

// The payload of one call, indexed once by its top-level keys. Holds views into the JSON text it was made
// from; that text must outlive it.
class KallArgumenter {
 public:
  // A JSON text payload. A text that is not a JSON object (or not JSON at all) has no members: every key
  // counts as missing. A payload nested deeper than the scan's limit has none either, and every keyed read
  // fails with the invalid-payload reason. A key given twice counts with its last value.
  static KallArgumenter fra_json_tekst(std::string_view tekst);
  // A bytes payload: every keyed read fails with the bytes-payload reason.
  static KallArgumenter fra_bytes();

  bool er_bytes() const { return bytes_; }
  bool for_dyp() const { return for_dyp_; }
  // The member's value, or none when the key is missing. Keys compare exactly, byte for byte, after the
  // JSON escapes in them are decoded.
  std::optional<RaJsonVerdi> medlem(std::string_view nokkel) const;

 private:
  bool bytes_ = false;
  bool for_dyp_ = false;
  std::vector<std::pair<std::string, RaJsonVerdi>> medlemmer_;
};

// The kinds of a command's parameters: one per reader below, and the two that never come from the payload
// (the calling page's window and the application handle).
enum class ArgSlag : std::uint8_t {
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
  piller,
  vindu,
  app,
};

// One parameter of a command as its row of the command table declares it: its kind and, for a kind read
// from the payload, the key the page gives it under (empty for the window and the application).
struct KommandoParameter {
  ArgSlag slag = ArgSlag::app;
  std::string_view nokkel;
};

// True for the kinds read from the payload under a key.
constexpr bool fra_payload(ArgSlag slag) { return slag != ArgSlag::vindu && slag != ArgSlag::app; }

// What every reader needs: the command's name, the argument's key and the payload.
struct ArgumentPunkt {
  std::string_view kommando;
  std::string_view nokkel;
  const KallArgumenter& argumenter;
};

// Each gives the value, or the full error text for the page (see the top of this file).
std::expected<std::string, std::string> les_tekst(const ArgumentPunkt& punkt);
std::expected<std::uint32_t, std::string> les_u32(const ArgumentPunkt& punkt);
std::expected<std::int64_t, std::string> les_i64(const ArgumentPunkt& punkt);
std::expected<std::uint64_t, std::string> les_u64(const ArgumentPunkt& punkt);
// A non-negative integer used as a count or index: the range of u64.
std::expected<std::uint64_t, std::string> les_storrelse(const ArgumentPunkt& punkt);
// Any JSON number, integers included.
std::expected<double, std::string> les_f64(const ArgumentPunkt& punkt);
std::expected<bool, std::string> les_bool(const ArgumentPunkt& punkt);
// A missing key and null are both absent.
std::expected<std::optional<std::string>, std::string> les_valgfri_tekst(const ArgumentPunkt& punkt);
std::expected<std::optional<std::int64_t>, std::string> les_valgfri_i64(const ArgumentPunkt& punkt);
// The settings record (`nye` of `lagre_innstillinger`): what the settings reader accepts; a key given twice
// inside it refuses it.
std::expected<Innstillinger, std::string> les_innstillinger(const ArgumentPunkt& punkt);
// A JSON array of pill records, each {"gruppeId": i64, "x", "y", "w", "h": numbers} (other keys ignored,
// a key twice refused) or the same five values as an array.
std::expected<std::vector<PillRekt>, std::string> les_pille_liste(const ArgumentPunkt& punkt);

// Decodes a JSON string literal (quotes included) that the payload scan has already checked. A lone UTF-16
// surrogate in a \u escape becomes U+FFFD.
std::string dekod_json_streng(std::string_view literal);

}  // namespace tarvo
