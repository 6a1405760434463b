#include "adblock/lists.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "adblock/build_threads.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

constexpr LineError line_error(LineError::Kind kind) { return LineError{kind, std::nullopt, std::nullopt}; }

// rule_kinds values other than 1 and 2 read as 0 (all rules).
bool network_excluded(const ListParseOptions& options) {
  return options.rule_kinds == ListParseOptions::KINDS_COSMETIC_ONLY;
}
bool cosmetic_excluded(const ListParseOptions& options) {
  return options.rule_kinds == ListParseOptions::KINDS_NETWORK_ONLY;
}

ParsedLine network_line(std::string_view line, bool keep_rule_text) {
  auto rule = NetworkFilter::parse(line, keep_rule_text);
  if (!rule) return LineError{LineError::Kind::network, std::move(rule.error()), std::nullopt};
  return std::move(*rule);
}

// Splits at runs of Unicode white space; returns at most `limit` + 1 pieces (enough to tell "too many").
std::vector<std::string_view> split_whitespace(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t piece_start = std::string_view::npos;
  while (pos < text.size() && pieces.size() <= limit) {
    const Utf8Char ch = decode_utf8_at(text, pos);
    if (is_unicode_whitespace(ch.code_point)) {
      if (piece_start != std::string_view::npos) {
        pieces.push_back(text.substr(piece_start, pos - piece_start));
        piece_start = std::string_view::npos;
      }
    } else if (piece_start == std::string_view::npos) {
      piece_start = pos;
    }
    pos += ch.length;
  }
  if (piece_start != std::string_view::npos && pieces.size() <= limit)
    pieces.push_back(text.substr(piece_start));
  return pieces;
}

ParsedLine parse_hosts_line(std::string_view line, bool keep_rule_text, const ListParseOptions& options) {
  // A hosts line is a network rule: nothing to take when those are left out, or from a "!" comment.
  if (network_excluded(options) || line.starts_with('!')) return line_error(LineError::Kind::unsupported);
  // A '#' starts a comment.
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
    line = trim_unicode_whitespace(line.substr(0, hash));
    if (line.empty()) return line_error(LineError::Kind::unsupported);
  }
  // "host" or "address host".
  const std::vector<std::string_view> pieces = split_whitespace(line, 2);
  if (pieces.empty() || pieces.size() > 2) return line_error(LineError::Kind::unsupported);
  const std::string_view host = pieces.back();
  // The loopback name is no host to block.
  if (host == "localhost") return line_error(LineError::Kind::unsupported);
  auto rule = NetworkFilter::from_hosts_line(host, keep_rule_text);
  if (!rule) return LineError{LineError::Kind::network, std::move(rule.error()), std::nullopt};
  return std::move(*rule);
}

// A first '#' with a second '#' within the four bytes after it: "##", "#@#", "#?#", "#@?#", "#$#" and the
// like.
bool looks_cosmetic(std::string_view line) {
  const std::size_t first = line.find('#');
  if (first == std::string_view::npos) return false;
  const std::string_view after = line.substr(first + 1, 4);
  return after.find('#') != std::string_view::npos;
}

}  // namespace

ParsedLine parse_list_line(std::string_view input, bool keep_rule_text, const ListParseOptions& options) {
  // Unicode white space around a line is no part of it.
  const std::string_view line = trim_unicode_whitespace(input);
  if (line.empty()) return line_error(LineError::Kind::empty);

  // Hosts-file lines.
  if ((options.line_format & ListParseOptions::FORMAT_HOSTS) != 0) {
    return parse_hosts_line(line, keep_rule_text, options);
  }

  // One byte, or a "!" comment.
  if (line.size() == 1 || line.starts_with('!')) return line_error(LineError::Kind::unsupported);
  // "# comment".
  if (line.starts_with('#') && is_unicode_whitespace(decode_utf8_at(line, 1).code_point)) {
    return line_error(LineError::Kind::unsupported);
  }
  // The list's "[Adblock Plus 2.0]" header.
  if (line.starts_with("[Adblock")) return line_error(LineError::Kind::unsupported);
  // "|…" and "@@|…" are network rules whatever follows.
  if (line.starts_with('|') || line.starts_with("@@|")) {
    if (network_excluded(options)) return line_error(LineError::Kind::unsupported);
    return network_line(line, keep_rule_text);
  }
  // Cosmetic rules.
  if (looks_cosmetic(line)) {
    if (cosmetic_excluded(options)) return line_error(LineError::Kind::unsupported);
    auto rule = CosmeticFilter::parse(line, keep_rule_text, options.permission_bits);
    if (!rule) return LineError{LineError::Kind::cosmetic, std::nullopt, rule.error()};
    return std::move(*rule);
  }
  // HTML filtering ("$$") is not taken.
  if (network_excluded(options) || line.find("$$") != std::string_view::npos) {
    return line_error(LineError::Kind::unsupported);
  }
  // Everything else is a network rule.
  return network_line(line, keep_rule_text);
}

void read_header_line(ListMetadata& metadata, std::string_view line) {
  // A header is a comment line "! Key: value".
  if (!line.starts_with("! ")) return;
  // "Key: value", the value untrimmed.
  const std::string_view rest = line.substr(2);
  const std::size_t colon = rest.find(": ");
  if (colon == std::string_view::npos) return;
  const std::string_view key = rest.substr(0, colon);
  const std::string_view value = rest.substr(colon + 2);
  // The first occurrence of each header wins.
  if (key == "Title") {
    if (!metadata.title) metadata.title = std::string(value);
  } else if (key == "Homepage") {
    if (!metadata.homepage) metadata.homepage = std::string(value);
  } else if (key == "Redirect") {
    if (!metadata.redirect_url) metadata.redirect_url = std::string(value);
  } else if (key == "Expires") {
    if (!metadata.expires) metadata.expires = parse_expiry(value);
  }
}

namespace {

// Decimal digits only (no sign), within T's range.
template <typename T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ListExpiry> parse_expiry(std::string_view text) {
  // "amount unit …", split at single spaces.
  const std::size_t first_space = text.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  const std::string_view amount = text.substr(0, first_space);
  const std::string_view after = text.substr(first_space + 1);
  const std::string_view unit = after.substr(0, after.find(' '));
  // Digits only, so "+4" is no amount; units are case-sensitive.
  if (unit == "hour" || unit == "hours") {
    const auto hours = parse_decimal<std::uint16_t>(amount);
    if (hours && *hours >= 1 && *hours <= 336) return ListExpiry::hours(*hours);
  } else if (unit == "day" || unit == "days") {
    const auto days = parse_decimal<std::uint8_t>(amount);
    if (days && *days >= 1 && *days <= 14) return ListExpiry::days(*days);
  }
  return std::nullopt;
}

ListMetadata FilterCollection::add_list(std::string_view text, const ListParseOptions& options) {
  ListMetadata metadata;
  // Room for a rule per line, made once: growing a vector of ~100,000 rules step by step moves them all
  // several times and touches fresh memory each time. Room that stays unused is never touched.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const auto make_room = [lines](auto& rules) {
    const std::size_t needed = rules.size() + lines;
    if (needed > rules.capacity()) {
      // A large array gets one huge page more of room, never touched unless needed, so that the huge pages
      // wholly inside the block reach to the end of what the rules fill wherever the block begins.
      constexpr std::size_t LARGE = std::size_t{1} << 20;
      constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
      std::size_t room = std::max(needed, 2 * rules.capacity());
      if (room * sizeof(rules[0]) >= LARGE) room += HUGE_PAGE / sizeof(rules[0]);
      rules.reserve(room);
      prefer_huge_pages(rules.data(), rules.capacity() * sizeof(rules[0]));
    }
  };
  if (options.rule_kinds != ListParseOptions::KINDS_COSMETIC_ONLY) make_room(network);
  if (options.rule_kinds != ListParseOptions::KINDS_NETWORK_ONLY) make_room(cosmetic);

  std::size_t pos = 0;
  while (pos < text.size()) {
    // Lines end at "\n"; one "\r" before it goes too. A last line without "\n" keeps a final "\r" for the
    // trim.
    const std::size_t newline = text.find('\n', pos);
    std::string_view line;
    if (newline == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, newline - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pos = newline + 1;
    }
    read_header_line(metadata, line);
    ParsedLine parsed = parse_list_line(line, keep_rule_text, options);
    if (auto* network_rule = std::get_if<NetworkFilter>(&parsed)) {
      network.push_back(std::move(*network_rule));
    } else if (auto* cosmetic_rule = std::get_if<CosmeticFilter>(&parsed)) {
      cosmetic.push_back(std::move(*cosmetic_rule));
    }
  }
  return metadata;
}

void FilterCollection::append(FilterCollection&& later) {
  const auto move_behind = [](auto& rules, auto& more) {
    if (rules.empty() && rules.capacity() < more.size()) {
      rules = std::move(more);
    } else {
      rules.insert(rules.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    more.clear();
  };
  move_behind(network, later.network);
  move_behind(cosmetic, later.cosmetic);
}

namespace {

// The texts cut at line ends into pieces of about `target` bytes each, in order: every piece is whole lines
// of one text, and a text's last piece ends where the text does (so its last line keeps its "\r" rule).
std::vector<std::string_view> cut_into_pieces(std::span<const std::string_view> texts, std::size_t target) {
  std::vector<std::string_view> pieces;
  for (std::string_view text : texts) {
    while (text.size() > target + target / 2) {
      const std::size_t newline = text.find('\n', target);
      if (newline == std::string_view::npos || newline + 1 == text.size()) break;
      pieces.push_back(text.substr(0, newline + 1));
      text.remove_prefix(newline + 1);
    }
    pieces.push_back(text);
  }
  return pieces;
}

// Lines are parsed each on its own, so the texts are cut at line ends into pieces, two a thread (a thread
// slowed down by the machine then holds up the others less), parsed side by side.
std::vector<std::string_view> pieces_for_threads(std::span<const std::string_view> texts) {
  std::size_t total = 0;
  for (std::string_view text : texts) total += text.size();
  const std::size_t piece_bytes = std::max<std::size_t>(total / (2 * build_thread_count()) + 1, 1 << 16);
  return cut_into_pieces(texts, piece_bytes);
}

}  // namespace

FilterCollection parse_lists(std::span<const std::string_view> texts, bool keep_rule_text,
                             const ListParseOptions& options) {
  FilterCollection result(keep_rule_text);
  if (texts.empty()) return result;
  std::size_t lines = 0;
  for (std::string_view text : texts) lines += static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
  const std::vector<std::string_view> pieces = pieces_for_threads(texts);

  // The first piece is parsed straight into the result, which has room for every line, so no rule of it is
  // ever moved; each later piece into a collection of its own, which is moved behind the pieces before it
  // as soon as those are all in, by whichever thread finds it ready, while the other threads parse on.
  if (options.rule_kinds != ListParseOptions::KINDS_COSMETIC_ONLY) result.network.reserve(lines);
  if (options.rule_kinds != ListParseOptions::KINDS_NETWORK_ONLY) result.cosmetic.reserve(lines);
  std::vector<FilterCollection> later(pieces.size(), FilterCollection(keep_rule_text));
  std::mutex joining;
  std::vector<char> parsed(pieces.size(), 0);  // guarded by `joining`
  std::size_t joined = 0;                      // pieces in the result; guarded by `joining`
  bool joiner = false;                         // a thread is moving pieces in; guarded by `joining`
  for_each_side_by_side(pieces.size(), [&](std::size_t i) {
    (void)(i == 0 ? result : later[i]).add_list(pieces[i], options);
    std::unique_lock lock(joining);
    parsed[i] = 1;
    if (joiner) return;
    joiner = true;
    while (joined < pieces.size() && parsed[joined] != 0) {
      const std::size_t next = joined;
      lock.unlock();
      if (next > 0) {
        result.append(std::move(later[next]));
        later[next] = FilterCollection(keep_rule_text);  // its emptied vectors are freed here, meanwhile
      }
      lock.lock();
      joined = next + 1;
    }
    joiner = false;
  });
  return result;
}

ParsedPieces parse_lists_in_pieces(std::span<const std::string_view> texts, bool keep_rule_text,
                                   const ListParseOptions& options) {
  ParsedPieces result{{}, keep_rule_text};
  if (texts.empty()) return result;
  const std::vector<std::string_view> pieces = pieces_for_threads(texts);
  result.pieces.assign(pieces.size(), FilterCollection(keep_rule_text));
  for_each_side_by_side(pieces.size(), [&](std::size_t i) {
    // The rules' texts and domain lists take up to about four times their lines' bytes of the thread's
    // arena (measured on the bundled lists); room made and not used is never touched.
    reserve_arena_room(pieces[i].size() * 4);
    (void)result.pieces[i].add_list(pieces[i], options);
  });
  return result;
}

FilterCollection ParsedPieces::join() && {
  FilterCollection result(keep_rule_text);
  std::size_t network = 0;
  std::size_t cosmetic = 0;
  for (const FilterCollection& piece : pieces) {
    network += piece.network.size();
    cosmetic += piece.cosmetic.size();
  }
  result.network.reserve(network);
  result.cosmetic.reserve(cosmetic);
  for (FilterCollection& piece : pieces) result.append(std::move(piece));
  return result;
}

}  // namespace adblock
