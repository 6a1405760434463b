// Small JSON helpers shared by the program's modules: compact writing that never throws on text from the
// web, a JSON string literal for one text, and a strict reader that refuses a repeated key.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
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

// What a record read from a file knows: its members by name, each with what is known of its value (an
// array stands for its elements, which are read against the same members). Unknown members are ignored
// whatever they hold; a repeated key counts only among the known members.
struct KjentMedlem;
struct KjenteMedlemmer {
  std::span<const KjentMedlem> medlemmer{};
};
struct KjentMedlem {
  std::string_view navn;
  KjenteMedlemmer verdi{};
};

// Parses one JSON value, refusing what nlohmann would let through silently: a key given twice in one object
// (nlohmann keeps the last), a leading byte-order mark, a NUL byte anywhere (nlohmann takes it for the end
// of the input), and anything but JSON white space after the value.
// With `kjente`, a repeated key is refused only where `kjente` names it (the value's top level is read
// against `kjente`), so a file's unknown members stay ignored however they are written; without, in every
// object. The error is a short reason: "duplicate field `{key}`", or the parser's own message.
std::expected<nlohmann::json, std::string> les_json_strengt(std::string_view tekst,
                                                            const KjenteMedlemmer* kjente = nullptr);

}  // namespace tarvo
