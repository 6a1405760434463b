#include "adblock/engine.hpp"

#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "adblock/build_threads.hpp"
#include "adblock/cosmetic_filter_cache_builder.hpp"
#include "adblock/filters/fb_builder.hpp"
#include "adblock/filters/fb_network_builder.hpp"
#include "adblock/filters/fb_network_builder_writer.hpp"

namespace adblock {

namespace {

// A generous guess of the image size, so the builder seldom has to grow (and copy) its buffer: the bundled
// lists come to about 96 bytes per rule (its texts, table, vectors and index entries). The buffer is written
// from its end, so room that stays unused is never touched.
std::size_t estimated_image_size(const ParsedPieces& collection) {
  std::size_t size = std::size_t{1} << 16;
  for (const FilterCollection& piece : collection.pieces)
    size += 128 * piece.network.size() + 64 * piece.cosmetic.size();
  return size;
}

// Destroys `spent` on a thread of its own, returned to be joined; here when no thread can be had.
template <typename... Spent>
std::jthread drop_elsewhere(Spent&&... spent) {
  try {
    return std::jthread(
        [... spent = std::move(spent)]() mutable { (..., (spent = std::remove_cvref_t<Spent>{})); });
  } catch (const std::system_error&) {
    return {};  // `spent` is dropped as this call's arguments are
  }
}

}  // namespace

Engine::Engine(Blocker blocker, SharedEngineMemory cosmetic_tables, ResourceStorage resource_store,
               SharedEngineMemory memory)
    : blocker_(std::move(blocker)),
      cosmetic_tables_(std::move(cosmetic_tables)),
      resource_store_(std::move(resource_store)),
      memory_(std::move(memory)) {}

Engine Engine::build(FilterCollection&& collection, bool optimise) {
  ParsedPieces pieces{{}, collection.keep_rule_text};
  pieces.pieces.push_back(std::move(collection));
  return build(std::move(pieces), optimise);
}

Engine Engine::build(ParsedPieces&& collection, bool optimise) {
  // The rules already hold their texts; keep_rule_text is not consulted here.
  std::jthread disposer;  // joined on return
  SharedEngineMemory memory;
  // The lookup aids' entries (mask, host bytes, pair sample), made while writing.
  std::vector<std::vector<NetworkListAid::Entry>> aid_entries;
  {
    // One builder for the whole image, dropped once its block is handed over to the image.
    FlatImageBuilder builder(estimated_image_size(collection));
    // The cosmetic rules are filed on a thread of their own while the network lists are sorted and written;
    // filing writes nothing, so the image is the same as when one follows the other.
    std::optional<CosmeticFilterCacheBuilder> cosmetic;
    NetworkLists lists;
    FbOffset<flatbuffers::Vector<FbOffset<fb::NetworkFilterList>>> network_rules;
    side_by_side(2, [&](std::size_t task) {
      if (task == 1) {
        std::vector<std::vector<CosmeticFilter>> rules;
        rules.reserve(collection.pieces.size());
        for (FilterCollection& piece : collection.pieces) rules.push_back(std::move(piece.cosmetic));
        cosmetic.emplace(CosmeticFilterCacheBuilder::file(std::move(rules)));
        return;
      }
      // The network lists.
      std::vector<std::vector<NetworkFilter>> rules;
      rules.reserve(collection.pieces.size());
      for (FilterCollection& piece : collection.pieces) rules.push_back(std::move(piece.network));
      lists = build_network_lists(std::move(rules), optimise);
      network_rules = write_filter_lists(std::move(lists), builder, &aid_entries);
    });
    // The cosmetic tables: the filed texts, then the tables.
    cosmetic->write_texts(builder);
    const auto cosmetic_filters = std::move(*cosmetic).write(builder);
    // The parsed rules and the filing are spent: ~100,000 rules of a few heap texts each, freed on a thread
    // of their own while the root is written and the Blocker made.
    disposer = drop_elsewhere(std::move(lists), std::move(cosmetic));
    // The root, finished and laid into aligned memory.
    memory = engine_memory_from_buffer(builder.write_engine_root(network_rules, cosmetic_filters));
  }
  // The Blocker over the image and the empty resource storage.
  Blocker blocker(memory, {}, std::move(aid_entries));
  return Engine(std::move(blocker), memory, ResourceStorage::default_storage(), memory);
}

NetworkCheckResult Engine::check_request(const Request& request) const {
  return blocker_.check(request, resource_store_, false, false);
}

}  // namespace adblock
