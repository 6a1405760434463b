// The network side of the engine: for one request, which rule (if any) blocks it, whether an exception
// overrides that, which redirect resource applies and what the URL looks like without its tracking
// parameters. It reads the eight rule lists of the image in place; its only mutable state is the regex cache,
// behind one mutex that every check holds from start to end (checks run one after another).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/flatbuffers/containers.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"
#include "adblock/regex_manager.hpp"
#include "adblock/request.hpp"
#include "adblock/resources/resource_storage.hpp"

namespace adblock {

// The answer for one request. The shield reads only `matched`.
struct NetworkCheckResult {
  std::optional<std::string> redirect_address;  // data address of the chosen redirect resource
  std::optional<std::string> cleaned_url;       // the URL without the parameters removeparam rules name
  std::optional<std::string> exception_rule;    // text of the exception rule that matched
  std::optional<std::string> blocking_rule;     // text of the important, tagged or plain rule that matched
  bool matched = false;                         // block the request
  bool important_rule = false;                  // the blocking rule is an important rule

  bool operator==(const NetworkCheckResult&) const = default;
};

// One part of a query text (between '&'): `name` and `value` when it holds a '=' (split at the first one),
// otherwise only the whole part. `keep` starts true; the caller clears it for parameters it removes.
struct QueryParam {
  std::string_view whole;
  std::optional<std::string_view> name;
  std::string_view value;
  bool keep = true;
};

// Splits a query text (after '?', before '#') at every '&', keeping empty parts. Alias: split_query.
std::vector<QueryParam> split_query_params(std::string_view query);

// How a rule is reported: its text, or, for a rule without one, its mask in base 2.
std::string rule_report(const NetworkRuleHit& hit);
// The same, taking the hit's rule text rather than copying it.
std::string rule_report(NetworkRuleHit&& hit);

class Blocker {
 public:
  // Reads the lists of `memory`; the regex cache starts empty with its clock (injectable for tests) read now.
  // `aid_entries`: per list, the image writer's lookup-aid entry of each index entry, taken over (made from
  // the image when absent).
  explicit Blocker(SharedEngineMemory memory, RegexManager::Clock clock = {},
                   std::vector<std::vector<NetworkListAid::Entry>> aid_entries = {});

  // The network check. Holds the regex-cache lock for its whole run (any thread; calls are serialized). A
  // request that is not supported gives the empty result.
  NetworkCheckResult check(const Request& request, const ResourceStorage& resources, bool previously_matched,
                           bool force_exception_check) const;

  // Whether a generic-hide exception matches the request (the page's document request). Same lock.
  bool check_generic_hide(const Request& request) const;

  // List i of the image (0-7); a larger index stops the program.
  const NetworkFilterListView& network_list(std::size_t index) const;

  const EngineMemory& memory() const { return *memory_; }

 private:
  struct GuardedRegexManager {
    explicit GuardedRegexManager(RegexManager::Clock clock) : manager(std::move(clock)) {}
    std::mutex mutex;
    RegexManager manager;
  };

  NetworkCheckResult check_locked(const Request& request, const ResourceStorage& resources,
                                  bool previously_matched, bool force_exception_check,
                                  RegexManager& regex_manager) const noexcept;

  TagSet enabled_tags_;  // empty; nothing in the program enables a tag
  SharedEngineMemory memory_;
  // Lookup aids over each list's keys, built once here; read-only afterwards.
  std::vector<NetworkListAid> list_aids_;
  // One view per list over the aid above, made once: a check looks up five or six lists.
  std::vector<NetworkFilterListView> list_views_;
  // The keys of the lists a check looks up besides the blocking and exception lists (important, tagged,
  // redirect, removeparam rules; the tagged ones only while they can apply): most requests have none of
  // them, and then skip those lookups.
  KeyPresence side_list_keys_;
  // Whether a rule of the tagged list can ever apply: some tag is enabled, or one of its rules has none.
  bool tagged_rules_can_apply_ = true;
  std::unique_ptr<GuardedRegexManager> regex_;
};

}  // namespace adblock
