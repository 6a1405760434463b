// The filter engine as the program sees it: built once at start-up from the parsed filter lists, then asked
// about every network request of every web-page tab (check_request) and, per loaded page, for its cosmetic
// resources. All rules live in one read-only image (EngineMemory); the only state that changes after the
// build is the Blocker's regex cache behind its lock. Shared by reference across threads.
#pragma once

#include <string_view>

#include "adblock/blocker.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"
#include "adblock/resources/resource_storage.hpp"

namespace adblock {

struct CosmeticResources;

class Engine {
 public:
  // Sorts the collection's network rules into the eight lists (merging like rules when `optimise`), files its
  // cosmetic rules, writes everything into one image and makes the Blocker over it, with the empty resource
  // storage. Consumes the collection; has no error result (a broken image invariant stops the program).
  static Engine build(FilterCollection&& collection, bool optimise);
  // The same for rules in the pieces they were parsed in (parse_lists_in_pieces), read where they are: the
  // image is the one the joined collection would give.
  static Engine build(ParsedPieces&& pieces, bool optimise);

  // The network check of one request: Blocker::check with the engine's resource storage and both flags false.
  // Any thread; checks are serialized by the Blocker's lock.
  NetworkCheckResult check_request(const Request& request) const;

  // The cosmetic lookup of one page address (defined with the cosmetic lookup).
  CosmeticResources cosmetic_resources_for_url(std::string_view page_url) const;

  const Blocker& blocker() const { return blocker_; }
  // The image the cosmetic lookup reads its tables from.
  const EngineMemory& cosmetic_tables() const { return *cosmetic_tables_; }
  const ResourceStorage& resource_store() const { return resource_store_; }
  const EngineMemory& memory() const { return *memory_; }

 private:
  Engine(Blocker blocker, SharedEngineMemory cosmetic_tables, ResourceStorage resource_store,
         SharedEngineMemory memory);

  Blocker blocker_;
  SharedEngineMemory cosmetic_tables_;
  ResourceStorage resource_store_;
  SharedEngineMemory memory_;
};

}  // namespace adblock
