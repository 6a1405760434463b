// Merging like network rules before they are written: rules of one token group that carry exactly the same
// mask and no domain lists (and are neither host-anchored, csp nor redirect rules) become one rule whose
// pattern lists all their pattern texts, so the matcher tries one rule instead of many.
#pragma once

#include <string>
#include <vector>

#include "adblock/filters/network.hpp"

namespace adblock {

// No domain lists and none of ANCHOR_HOST, CSP, REDIRECT (mask & 0x4a00000 == 0).
bool is_optimizable(const NetworkFilter& rule);

// The grouping key: the mask in binary (most significant digit first, no leading zeros), ':', then "true" or
// "false" for WHOLE_REGEX. Two rules share a key exactly when their masks are equal.
std::string group_key(const NetworkFilter& rule);

// The merged rule of a group of two or more: a copy of the first (the base) whose pattern is Empty when any
// member's is, else every member's texts in order; whose rule_text, when the base has one, joins the members'
// texts with " <+> "; id, tag, option_value, hostname and domains stay the base's.
NetworkFilter merge_group(std::vector<NetworkFilter>&& group);

// Optimises one token group (consumed): groups of equal mask are merged, every other rule passes unchanged;
// the result is sorted by id (stable). Runs on the building thread only.
std::vector<NetworkFilter> optimize(std::vector<NetworkFilter> rules);

}  // namespace adblock
