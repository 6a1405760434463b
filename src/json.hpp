// Small JSON helpers shared by the program's modules: compact writing that never throws on text from the
// web, a JSON string literal for one text, and a strict reader that refuses a repeated key.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarvo {

// A command result that its body has already written as JSON text; the router answers it unchanged.
struct JsonTekst {
  std::string tekst;
};

// Compact JSON ("{"a":1}"). Text that is not valid UTF-8 (page titles and addresses come from the web) is
// written with U+FFFD in place of the bad bytes instead of failing.
std::string kompakt_json(const nlohmann::json& verdi);
std::string kompakt_json(const nlohmann::ordered_json& verdi);

// `tekst` as a JSON string literal, quotes included.
std::string json_streng(std::string_view tekst);

// Parses one JSON value, refusing what nlohmann would let through silently: a key given twice in one object
// (nlohmann keeps the last), a leading byte-order mark, and anything but JSON white space after the value.
// The error is a short reason: "duplicate field `{key}`", or the parser's own message.
std::expected<nlohmann::json, std::string> les_json_strengt(std::string_view tekst);

}  // namespace tarvo
