// Feeds one filter-list line through the list reader in both line formats, and the tokens of every network
// rule it yields, checking what must hold for any input: no crash, no undefined behaviour, a rule's id and
// text come from the trimmed line, and a rule's tokens fit the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adblock/lists.hpp"
#include "adblock/utils.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void parse_one(std::string_view line, const adblock::ListParseOptions& options) {
  const adblock::ParsedLine parsed = adblock::parse_list_line(line, true, options);
  if (const auto* rule = std::get_if<adblock::NetworkFilter>(&parsed)) {
    check(rule->rule_text.has_value());
    if ((options.line_format & adblock::ListParseOptions::FORMAT_HOSTS) == 0) {
      const std::string_view trimmed = adblock::trim_unicode_whitespace(line);
      check(*rule->rule_text == trimmed);
      check(rule->id == adblock::seahash(trimmed));
    }
    adblock::TokenBuffer buffer;
    const adblock::RuleTokens tokens = rule->tokens(buffer);
    check(tokens.hashes.size() <= adblock::TokenBuffer::CAPACITY);
  } else if (const auto* cosmetic = std::get_if<adblock::CosmeticFilter>(&parsed)) {
    check(!cosmetic->selector.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  parse_one(line, {});
  parse_one(line, {adblock::ListParseOptions::FORMAT_HOSTS, 0, 0});
  return 0;
}
