#include "adblock/regex_manager.hpp"

#include <re2/filtered_re2.h>
#include <time.h>

#include <algorithm>
#include <numeric>

#include "adblock/filters/network.hpp"
#include "adblock/filters/network_matchers.hpp"
#include "adblock/utils.hpp"

namespace adblock {

namespace {

// What "^" stands for in a rule pattern: one character that cannot be part of a URL word.
constexpr std::string_view SEPARATOR_CLASS = R"((?:[^\w\d\._%-]))";
constexpr std::string_view SEPARATOR_OR_END = R"((?:[^\w\d\._%-]|$))";

RE2::Options regex_options() {
  RE2::Options options;
  options.set_log_errors(false);  // the engine writes nothing; a bad pattern simply never matches
  return options;
}

bool is_regex_special(char c) {
  switch (c) {
    case '|':
    case '.':
    case '$':
    case '+':
    case '?':
    case '{':
    case '}':
    case '(':
    case ')':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

}  // namespace

CompiledRegex CompiledRegex::expression(const std::string& pattern) {
  auto regex = std::make_shared<RE2>(pattern, regex_options());
  if (!regex->ok()) return invalid();
  CompiledRegex compiled(Kind::Expression);
  compiled.single_ = std::move(regex);
  return compiled;
}

CompiledRegex CompiledRegex::expression_set(const std::vector<std::string>& patterns) {
  auto set = std::make_shared<RE2::Set>(regex_options(), RE2::UNANCHORED);
  auto members = std::make_shared<std::vector<std::unique_ptr<RE2>>>();
  for (const std::string& pattern : patterns) {
    if (set->Add(pattern, nullptr) < 0) return invalid();
    members->push_back(std::make_unique<RE2>(pattern, regex_options()));
  }
  if (!set->Compile()) return invalid();
  CompiledRegex compiled(Kind::ExpressionSet);
  compiled.set_ = std::move(set);
  compiled.members_ = std::move(members);
  return compiled;
}

std::vector<std::string> necessary_literals(const std::string& pattern) {
  // The prefilter's literals are lower-cased by Unicode rules, while the URL is lowered only from A to Z: a
  // pattern that can name a character beyond ASCII, or fold case itself, is left unscreened.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (static_cast<unsigned char>(c) >= 0x80) return {};
    if (c == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 'x') return {};
    if (c == '(' && i + 2 < pattern.size() && pattern[i + 1] == '?' && pattern[i + 2] != ':') return {};
  }
  re2::FilteredRE2 filter;
  int id = 0;
  if (filter.Add(pattern, regex_options(), &id) != RE2::NoError) return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::vector<int> present(atoms.size());
  std::iota(present.begin(), present.end(), 0);
  std::vector<int> potential;
  filter.AllPotentials(present, &potential);
  if (potential.empty()) return {};
  // The filter is an and/or tree over the literals: one whose absence alone fails it is needed by every
  // match (with fewer literals present it fails all the more).
  std::vector<std::string> needed;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    std::vector<int> others;
    others.reserve(atoms.size());
    for (std::size_t j = 0; j < atoms.size(); ++j) {
      if (j != i) others.push_back(static_cast<int>(j));
    }
    filter.AllPotentials(others, &potential);
    if (potential.empty() && is_ascii(atoms[i]) && !atoms[i].empty()) needed.push_back(atoms[i]);
  }
  return needed;
}

void CompiledRegex::require_literals(const std::vector<std::string>& patterns) {
  if (kind_ != Kind::Expression && kind_ != Kind::ExpressionSet) return;
  auto required = std::make_shared<std::vector<Required>>();
  for (const std::string& pattern : patterns) {
    std::vector<std::string> needed = necessary_literals(pattern);
    if (needed.empty()) return;  // this one can match anything: no screen for the whole
    required->push_back({UrlPairSet::sample_of_all(needed), std::move(needed)});
  }
  required_ = std::move(required);
}

bool CompiledRegex::is_match(std::string_view text, const UrlPairSet* text_pairs) const {
  if (required_) {
    const auto holds_all = [text, text_pairs](const Required& required) {
      if (text_pairs != nullptr && !text_pairs->has_all(required.pairs)) return false;
      const std::vector<std::string>& literals = required.literals;
      return std::all_of(literals.begin(), literals.end(), [text](const std::string& literal) {
        return network_matchers::find_bytes(text, literal) != std::string_view::npos;
      });
    };
    if (std::none_of(required_->begin(), required_->end(), holds_all)) return false;
  }
  switch (kind_) {
    case Kind::MatchesAll:
      return true;
    case Kind::Invalid:
      return false;
    case Kind::Expression:
      return RE2::PartialMatch(text, *single_);
    case Kind::ExpressionSet: {
      RE2::Set::ErrorInfo error{};
      if (set_->Match(text, nullptr, &error)) return true;
      // A set whose DFA ran out of memory answers false without having looked: ask its members one by one.
      if (error.kind == RE2::Set::kOutOfMemory) {
        for (const auto& member : *members_) {
          if (RE2::PartialMatch(text, *member)) return true;
        }
      }
      return false;
    }
  }
  return false;
}

std::string pattern_to_regex_text(std::string_view pattern, bool end_anchor, bool start_anchor) {
  // Four replacements, each over the text as the previous one left it, done by hand: a rewrite string would
  // read the backslashes of the separator class as its own escapes.
  std::string escaped;
  escaped.reserve(pattern.size() * 2);
  for (char c : pattern) {
    if (is_regex_special(c)) escaped += '\\';
    escaped += c;
  }
  std::string starred;
  starred.reserve(escaped.size() + 8);
  for (char c : escaped) {
    if (c == '*') {
      starred += ".*";
    } else {
      starred += c;
    }
  }
  std::string separated;
  separated.reserve(starred.size() + 32);
  for (std::size_t i = 0; i < starred.size(); ++i) {
    // "^" and the character after it (any but a line feed, as "." reads it), without overlap.
    if (starred[i] == '^' && i + 1 < starred.size() && starred[i + 1] != '\n') {
      separated += SEPARATOR_CLASS;
      separated += starred[i + 1];
      ++i;
    } else {
      separated += starred[i];
    }
  }
  if (!separated.empty() && separated.back() == '^') {
    separated.pop_back();
    separated += SEPARATOR_OR_END;
  }
  std::string result;
  result.reserve(separated.size() + 2);
  if (start_anchor) result += '^';
  result += separated;
  if (end_anchor) result += '$';
  return result;
}

std::string whole_regex_text(std::string_view pattern) {
  const std::string_view inner =
      pattern.size() >= 2 ? pattern.substr(1, pattern.size() - 2) : std::string_view{};
  const auto replace_all = [](std::string_view text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
      } else {
        out += text[i++];
      }
    }
    return out;
  };
  return replace_all(replace_all(inner, "\\/", '/'), "\\:", ':');
}

CompiledRegex pattern_to_regex(std::span<const std::string_view> patterns, bool end_anchor, bool start_anchor,
                               bool whole_regex) {
  if (patterns.empty()) return CompiledRegex::matches_all();
  std::vector<std::string> texts;
  texts.reserve(patterns.size());
  for (std::string_view pattern : patterns) {
    if (pattern.empty()) return CompiledRegex::matches_all();
    texts.push_back(whole_regex ? whole_regex_text(pattern)
                                : pattern_to_regex_text(pattern, end_anchor, start_anchor));
  }
  if (texts.size() == 1) return CompiledRegex::expression(texts.front());
  return CompiledRegex::expression_set(texts);
}

namespace {

// The steady clock read at its coarse resolution (a few milliseconds): every check reads the clock, and the
// clean-up only counts tens of seconds. Linux's coarse monotonic clock is the steady clock's own, in ticks.
std::chrono::steady_clock::time_point coarse_steady_now() {
#if defined(CLOCK_MONOTONIC_COARSE)
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
  }
#endif
  return std::chrono::steady_clock::now();
}

}  // namespace

RegexManager::RegexManager(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(coarse_steady_now)), now_(clock_()), last_cleanup_(now_) {}

void RegexManager::tick() {
  now_ = clock_();
  if (CLEANUP_INTERVAL.count() == 0) return;
  if (now_ - last_cleanup_ < CLEANUP_INTERVAL) return;
  last_cleanup_ = now_;
  for (auto& [key, entry] : entries_) {
    if (now_ - entry.last_used >= DISCARD_AFTER) entry.regex.reset();
  }
}

bool RegexManager::is_match(std::uint32_t rule_mask, std::uint64_t key, std::string_view text,
                            const std::function<std::vector<std::string_view>()>& patterns,
                            const UrlPairSet* text_pairs) {
  const auto compile = [&] {
    ++compiled_count_;
    const std::vector<std::string_view> texts = patterns();
    CompiledRegex compiled =
        pattern_to_regex(texts, (rule_mask & mask::ANCHOR_END) != 0, (rule_mask & mask::ANCHOR_START) != 0,
                         (rule_mask & mask::WHOLE_REGEX) != 0);
    // A "/.../" rule without match-case is tested against the lower-cased URL: screen it by its literals.
    if ((rule_mask & mask::WHOLE_REGEX) != 0 && (rule_mask & mask::CASE_SENSITIVE) == 0) {
      std::vector<std::string> expressions;
      expressions.reserve(texts.size());
      for (std::string_view text : texts) expressions.push_back(whole_regex_text(text));
      compiled.require_literals(expressions);
    }
    return compiled;
  };
  auto [it, inserted] = entries_.try_emplace(key);
  RegexEntry& entry = it->second;
  entry.last_used = now_;
  if (inserted) {
    entry.use_count = 1;
    entry.regex = compile();
  } else {
    ++entry.use_count;
    if (!entry.regex) entry.regex = compile();
  }
  return entry.regex->is_match(text, text_pairs);
}

const RegexEntry* RegexManager::entry(std::uint64_t key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace adblock
