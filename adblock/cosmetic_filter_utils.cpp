#include "adblock/cosmetic_filter_utils.hpp"

#include <re2/re2.h>

#include <array>

#include "adblock/resources/resource_storage.hpp"

namespace adblock {

namespace {

// RE2's \w is ASCII-only; the key's word characters are the Unicode ones (letters, marks, decimal digits,
// connector punctuation).
#define TARVO_WORD_CLASS R"(\p{L}\p{M}\p{Nd}\p{Pc})"

const RE2& key_plain() {
  static const RE2 re(R"(^[#.][)" TARVO_WORD_CLASS R"(\\-]+)");
  return re;
}

const RE2& key_escaped() {
  static const RE2 re(R"(^[#.](?:\\[0-9A-Fa-f]+ |\\.|[)" TARVO_WORD_CLASS R"(]|-)+)");
  return re;
}

const RE2& one_escape() {
  static const RE2 re(R"(\\([0-9A-Fa-f]+ |.))");
  return re;
}

#undef TARVO_WORD_CLASS

std::optional<std::string_view> match_start(const RE2& re, std::string_view text) {
  re2::StringPiece whole;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_START, &whole, 1)) {
    return std::nullopt;
  }
  return std::string_view(whole.data(), whole.size());
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// Number of UTF-8 characters in a valid UTF-8 text (continuation bytes are not counted).
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xc0) != 0x80;
  return n;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of an escape's hexadecimal digits (the trailing blank already dropped), or nothing when the
// value does not fit in 32 bits or is not a Unicode scalar value.
std::optional<std::uint32_t> escape_code_point(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 16 + static_cast<std::uint64_t>(hex_value(c));
    if (v > 0xffffffffULL) return std::nullopt;
  }
  if (v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

void append_json_string(std::string& out, std::string_view text) { out += quote_script_arg(text); }

// key_plain() for selectors whose run ends at an ASCII byte (nearly all): the same match without RE2. In
// ASCII the class holds exactly A-Z, a-z, 0-9, '_' (the one ASCII connector punctuation), '\' and '-'.
// Nothing when the run reaches a non-ASCII byte, where only RE2 knows whether it goes on.
std::optional<std::optional<std::string_view>> ascii_key_plain(std::string_view selector) {
  if (selector.empty() || (selector.front() != '#' && selector.front() != '.')) {
    return std::optional<std::string_view>();
  }
  std::size_t end = 1;
  while (end < selector.size()) {
    const auto ch = static_cast<unsigned char>(selector[end]);
    if (ch >= 0x80) return std::nullopt;
    const bool in_class = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == '_' || ch == '\\' || ch == '-';
    if (!in_class) break;
    ++end;
  }
  if (end == 1) return std::optional<std::string_view>();
  return std::optional<std::string_view>(selector.substr(0, end));
}

}  // namespace

std::optional<std::string> selector_key(std::string_view selector) {
  // Leading run of word characters, backslashes and hyphens after the '#' or '.'.
  const auto fast = ascii_key_plain(selector);
  const std::optional<std::string_view> plain = fast ? *fast : match_start(key_plain(), selector);
  if (!plain) return std::nullopt;
  // Without a backslash the run is the key.
  if (plain->find('\\') == std::string_view::npos) return std::string(*plain);
  // With escapes: the run of escapes, word characters and hyphens.
  auto escaped = match_start(key_escaped(), selector);
  if (!escaped) return std::nullopt;
  // Resolve each escape, left to right, without overlap.
  std::string key;
  std::string_view text = *escaped;
  std::size_t pos = 0;
  const re2::StringPiece piece(text.data(), text.size());
  std::array<re2::StringPiece, 2> groups;
  while (pos < text.size() &&
         one_escape().Match(piece, pos, text.size(), RE2::UNANCHORED, groups.data(), groups.size())) {
    const std::size_t at = static_cast<std::size_t>(groups[0].data() - text.data());
    key.append(text.substr(pos, at - pos));
    const std::string_view captured(groups[1].data(), groups[1].size());
    if (utf8_length(captured) == 1) {
      key.append(captured);
    } else {
      auto cp = escape_code_point(captured.substr(0, captured.size() - 1));  // drop the blank
      if (!cp) return std::nullopt;
      append_utf8(key, *cp);
    }
    pos = at + groups[0].size();
  }
  key.append(text.substr(pos));
  return key;
}

std::string encode_script_permission(std::string_view script, std::uint8_t permission) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(script.size() + 2);
  out.append(script);
  out.push_back(DIGITS[permission >> 4]);
  out.push_back(DIGITS[permission & 0xf]);
  return out;
}

ScriptEntry decode_script_permission(std::string_view entry) {
  auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (entry.size() < 2) return {};
  const char hi = entry[entry.size() - 2];
  const char lo = entry[entry.size() - 1];
  if (!lower_hex(hi) || !lower_hex(lo)) return {};
  return {entry.substr(0, entry.size() - 2), static_cast<std::uint8_t>(hex_value(hi) * 16 + hex_value(lo))};
}

std::string procedural_rule_json(const CosmeticFilter& rule) {
  std::string out = R"({"selector":[)";
  for (std::size_t i = 0; i < rule.selector.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += R"({"type":)";
    append_json_string(out, CosmeticFilterOperator::name(rule.selector[i].kind));
    out += R"(,"arg":)";
    append_json_string(out, rule.selector[i].arg);
    out.push_back('}');
  }
  out.push_back(']');
  if (rule.action) {
    out += R"(,"action":{"type":)";
    append_json_string(out, CosmeticFilterAction::name(rule.action->kind));
    if (rule.action->kind != CosmeticFilterAction::Kind::Remove) {
      out += R"(,"arg":)";
      append_json_string(out, rule.action->arg);
    }
    out.push_back('}');
  }
  out.push_back('}');
  return out;
}

}  // namespace adblock
