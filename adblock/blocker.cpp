#include "adblock/blocker.hpp"

#include <algorithm>
#include <charconv>

#include "adblock/filters/fb_network_builder.hpp"
#include "adblock/filters/network.hpp"
#include "adblock/flatbuffers/fatal.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"

namespace adblock {

namespace {

// Lists 2, 3, 4 and 5 are searched with no tags at all.
const TagSet& no_tags() {
  static const TagSet empty;
  return empty;
}

// A signed 32-bit decimal number: an optional '+' or '-', then one or more digits, no overflow.
std::optional<std::int32_t> parse_priority(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const std::string_view unsigned_part = !digits.empty() && digits.front() == '-' ? digits.substr(1) : digits;
  if (unsigned_part.empty() || unsigned_part.front() < '0' || unsigned_part.front() > '9')
    return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

struct RedirectCandidate {
  std::string_view name;
  std::int32_t priority = 0;
};

// "name:priority" when the text after the last ':' is a number; otherwise the whole value, priority 0.
RedirectCandidate read_redirect_value(std::string_view value) {
  const std::size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) {
    if (const auto priority = parse_priority(value.substr(colon + 1)))
      return {value.substr(0, colon), *priority};
  }
  return {value, 0};
}

// The redirect resource of the matching redirect rules: values named by an exception are never chosen; the
// first candidate wins unless a later one has a strictly higher priority.
std::optional<std::string_view> choose_redirect(const std::vector<NetworkRuleHit>& hits) {
  std::vector<std::string_view> excepted;
  for (const NetworkRuleHit& hit : hits) {
    if ((hit.mask & mask::EXCEPTION) != 0 && hit.option_value) excepted.push_back(*hit.option_value);
  }
  std::optional<RedirectCandidate> chosen;
  for (const NetworkRuleHit& hit : hits) {
    if ((hit.mask & mask::EXCEPTION) != 0 || !hit.option_value) continue;
    const std::string_view value = *hit.option_value;
    if (std::find(excepted.begin(), excepted.end(), value) != excepted.end()) continue;
    const RedirectCandidate candidate = read_redirect_value(value);
    if (!chosen || candidate.priority > chosen->priority) chosen = candidate;
  }
  if (!chosen) return std::nullopt;
  return chosen->name;
}

// The URL without the query parameters that the removeparam rules name; nothing when none is removed.
std::optional<std::string> cleaned_url(const Request& request, const NetworkFilterListView& removeparam_rules,
                                       RegexManager& regex_manager, const RequestScreen& screen) {
  const std::string_view url = request.raw_url;
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  const std::size_t hash = url.find('#', question + 1);
  const std::string_view query =
      url.substr(question + 1, hash == std::string_view::npos ? std::string_view::npos : hash - question - 1);
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : url.substr(hash);

  const std::vector<NetworkRuleHit> hits =
      removeparam_rules.find_all(request, no_tags(), regex_manager, &screen);
  if (hits.empty()) return std::nullopt;
  std::vector<QueryParam> params = split_query_params(query);
  bool removed = false;
  for (const NetworkRuleHit& hit : hits) {
    if (!hit.option_value) continue;
    for (QueryParam& param : params) {
      // Only a named parameter with a value, named exactly (case-sensitive).
      if (param.keep && param.name && !param.value.empty() && *param.name == *hit.option_value) {
        param.keep = false;
        removed = true;
      }
    }
  }
  if (!removed) return std::nullopt;
  std::string joined;
  bool first = true;
  for (const QueryParam& param : params) {
    if (!param.keep) continue;
    if (!first) joined += '&';
    first = false;
    if (param.name) {
      joined += *param.name;
      joined += '=';
      joined += param.value;
    } else {
      joined += param.whole;
    }
  }
  std::string result(url.substr(0, question));
  if (!joined.empty()) {
    result += '?';
    result += joined;
  }
  result += fragment;
  return result;
}

}  // namespace

std::vector<QueryParam> split_query_params(std::string_view query) {
  std::vector<QueryParam> params;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = query.find('&', start);
    const std::string_view part =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    QueryParam param;
    param.whole = part;
    if (const std::size_t eq = part.find('='); eq != std::string_view::npos) {
      param.name = part.substr(0, eq);
      param.value = part.substr(eq + 1);
    }
    params.push_back(param);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return params;
}

std::string rule_report(NetworkRuleHit&& hit) {
  if (hit.rule_text) return std::move(*hit.rule_text);
  return rule_report(static_cast<const NetworkRuleHit&>(hit));
}

std::string rule_report(const NetworkRuleHit& hit) {
  if (hit.rule_text) return *hit.rule_text;
  if (hit.mask == 0) return "0";
  std::string bits;
  for (int bit = 31; bit >= 0; --bit) {
    const bool set = ((hit.mask >> bit) & 1u) != 0;
    if (set || !bits.empty()) bits += set ? '1' : '0';
  }
  return bits;
}

Blocker::Blocker(SharedEngineMemory memory, RegexManager::Clock clock,
                 std::vector<std::vector<NetworkListAid::Entry>> aid_entries)
    : memory_(std::move(memory)), regex_(std::make_unique<GuardedRegexManager>(std::move(clock))) {
  const auto* lists = memory_->root().network_rules();
  list_aids_.reserve(lists->size());
  for (flatbuffers::uoffset_t i = 0; i < lists->size(); ++i) {
    list_aids_.emplace_back(*lists->Get(i), i < aid_entries.size() ? std::move(aid_entries[i])
                                                                   : std::vector<NetworkListAid::Entry>{});
  }
  list_views_.reserve(list_aids_.size());
  for (std::size_t i = 0; i < list_aids_.size(); ++i) {
    list_views_.emplace_back(*memory_, adblock::network_list(*memory_, i), &list_aids_[i]);
  }
  const auto keys_of = [&](std::size_t index) {
    return index < lists->size()
               ? uint_view((*lists)[static_cast<flatbuffers::uoffset_t>(index)]->filter_map_index())
               : std::span<const std::uint32_t>{};
  };
  // A tagged rule applies only when its tag is enabled. With no tag enabled and a tag on every rule of the
  // tagged list, that list can never answer, and its lookup and its keys are left out.
  tagged_rules_can_apply_ = !enabled_tags_.empty();
  if (TAGGED_RULES < lists->size()) {
    const auto* tagged = (*lists)[TAGGED_RULES]->filter_map_values();
    for (flatbuffers::uoffset_t i = 0; tagged != nullptr && i < tagged->size(); ++i) {
      if (tagged->Get(i)->tag() == nullptr) tagged_rules_can_apply_ = true;
    }
  }
  side_list_keys_ =
      KeyPresence({keys_of(IMPORTANT_RULES),
                   tagged_rules_can_apply_ ? keys_of(TAGGED_RULES) : std::span<const std::uint32_t>{},
                   keys_of(REDIRECT_RULES), keys_of(REMOVEPARAM_RULES)});
}

const NetworkFilterListView& Blocker::network_list(std::size_t index) const {
  // One view per list of the image: beyond them, the image lookup's stop.
  if (index >= list_views_.size()) fatal("network list index out of range");
  return list_views_[index];
}

NetworkCheckResult Blocker::check(const Request& request, const ResourceStorage& resources,
                                  bool previously_matched, bool force_exception_check) const {
  std::lock_guard lock(regex_->mutex);
  return check_locked(request, resources, previously_matched, force_exception_check, regex_->manager);
}

// noexcept: an exception escaping while the cache is locked (only std::bad_alloc can) would leave the cache
// in an unknown state; it ends the program instead.
NetworkCheckResult Blocker::check_locked(const Request& request, const ResourceStorage& resources,
                                         bool previously_matched, bool force_exception_check,
                                         RegexManager& regex_manager) const noexcept {
  // The cache's clean-up runs at the start of a check, no more than every 30 s.
  regex_manager.tick();
  // Only http, https, ws and wss requests are matched against the rules.
  if (!request.is_supported) return {};
  // What every list lookup below screens its candidates with, made once.
  const RequestScreen screen(request);
  // Whether any of the important, tagged, redirect and removeparam lists may hold one of the request's
  // keys: without, their lookups would find nothing and are left out.
  const bool side_lists = side_list_keys_.any_probe_key_of(request);
  // An important rule decides first, and no exception can undo it.
  std::optional<NetworkRuleHit> blocking;
  if (side_lists)
    blocking = network_list(IMPORTANT_RULES).find_first(request, no_tags(), regex_manager, &screen);
  // Otherwise tagged rules (with the enabled tags), then plain blocking rules.
  if (!blocking && !previously_matched) {
    if (side_lists && tagged_rules_can_apply_)
      blocking = network_list(TAGGED_RULES).find_first(request, enabled_tags_, regex_manager, &screen);
    if (!blocking)
      blocking = network_list(BLOCK_RULES).find_first(request, no_tags(), regex_manager, &screen);
  }
  const bool important = blocking && (blocking->mask & mask::IMPORTANT) != 0;
  // Exceptions are looked up only when something would be blocked (or when asked).
  std::optional<NetworkRuleHit> exception;
  if (!important && (blocking || previously_matched || force_exception_check)) {
    exception = network_list(EXCEPTION_RULES).find_first(request, enabled_tags_, regex_manager, &screen);
  }
  NetworkCheckResult result;
  // Redirects.
  if (side_lists) {
    const std::vector<NetworkRuleHit> redirects =
        network_list(REDIRECT_RULES).find_all(request, no_tags(), regex_manager, &screen);
    if (const std::optional<std::string_view> name = choose_redirect(redirects)) {
      result.redirect_address = resources.redirect_data_url(*name);
    }
  }
  // Tracking parameters, unless an important rule blocks the request anyway.
  result.important_rule = important;
  if (!important && side_lists) {
    result.cleaned_url = cleaned_url(request, network_list(REMOVEPARAM_RULES), regex_manager, screen);
  }
  // The report: the rules that decided, and whether the request is blocked.
  if (exception) result.exception_rule = rule_report(*std::move(exception));
  if (blocking) result.blocking_rule = rule_report(*std::move(blocking));
  result.matched = !exception && (blocking || previously_matched);
  return result;
}

bool Blocker::check_generic_hide(const Request& request) const {
  std::lock_guard lock(regex_->mutex);
  const auto locked = [&]() noexcept {
    regex_->manager.tick();
    const TagSet tags;
    return network_list(GENERICHIDE_RULES).find_first(request, tags, regex_->manager).has_value();
  };
  return locked();
}

}  // namespace adblock
