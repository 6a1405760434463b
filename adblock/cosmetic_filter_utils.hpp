// Small formats shared by the cosmetic cache builder (which writes them into the image) and the cosmetic
// lookup (which reads them back): the key of a class or id selector, the encoded script entry and the JSON
// text of a procedural rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adblock/filters/cosmetic.hpp"

namespace adblock {

// The key of a selector that begins with '#' or '.': that first character followed by the leading run of
// word characters (Unicode letters, marks, decimal digits, connector punctuation), hyphens and CSS escapes,
// with the escapes resolved (".\31 0px" gives ".10px", "#a\:b" gives "#a:b"). Nothing when no such run
// follows, or when an escape names a value that is not a Unicode scalar value. The key keeps the selector's
// first character and has at least one more. Thread-safe (the expressions are compiled once, on first use).
std::optional<std::string> selector_key(std::string_view selector);

// The scriptlet entry text stored in the image: the call text followed by the permission byte as two
// lower-case hexadecimal digits, high digit first ("abc" with 7 gives "abc07").
// Alias: encode_script_entry.
std::string encode_script_permission(std::string_view script, std::uint8_t permission);

// A stored scriptlet entry split back into call text and permission. An entry shorter than 2 bytes, or whose
// last two characters are not both in "0123456789abcdef", reads as the empty script with permission 0.
struct ScriptEntry {
  std::string_view script;
  std::uint8_t permission = 0;
};
ScriptEntry decode_script_permission(std::string_view entry);

// The compact JSON text (no blanks) of a rule's selector operators and optional action:
// {"selector":[{"type":"css-selector","arg":"..."}],"action":{"type":"style","arg":"..."}}; "action" is left
// out without an action and "remove" carries no "arg". Strings are JSON string literals.
// Alias: the ProceduralRule writer.
std::string procedural_rule_json(const CosmeticFilter& rule);

}  // namespace adblock
