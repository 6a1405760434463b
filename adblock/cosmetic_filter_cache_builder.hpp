// Filing the parsed cosmetic rules into the tables of the engine image.
//
// Generic rules go by the class or id their selector starts with (simple set when the key is the whole
// selector, complex map otherwise) or, for any other selector, into misc_generic_selectors, the one generic
// table the page lookup reads. Hostname-specific rules go under the engine hash of every hostname and entity
// they name, with one of six kinds. The builder lives only inside Engine::build: created empty, filled by
// file() in one pass (on a thread of its own while the network lists are written), its texts written by
// write_texts(), consumed by write(). One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "adblock/filters/cosmetic.hpp"
#include "adblock/filters/fb_builder.hpp"
#include "adblock/flatbuffers/hash_index.hpp"

namespace adblock {

// What a hostname-specific rule does for one hash. The values are fixed (0-5).
enum class HostnameRuleKind : std::uint8_t {
  Hide = 0,              // selector text -> hostname_hide
  Unhide = 1,            // selector text -> hostname_rules[h].unhide
  InjectScript = 2,      // scriptlet entry text (call text + permission digits) -> hostname_inject_script
  UninjectScript = 3,    // call text -> hostname_rules[h].uninject_script ("" = every script)
  Procedural = 4,        // procedural rule JSON -> hostname_rules[h].procedural
  UnhideProcedural = 5,  // procedural rule JSON -> hostname_rules[h].unhide_procedural
};

// Hide <-> Unhide, InjectScript <-> UninjectScript, Procedural <-> UnhideProcedural.
HostnameRuleKind negation(HostnameRuleKind kind);

// A kind with the text it stores. For the two script kinds `text` is the call text and `permissions` the
// rule's permission byte; the InjectScript entry text is made from both when it is stored.
struct HostnameRule {
  HostnameRuleKind kind = HostnameRuleKind::Hide;
  std::string text;
  std::uint8_t permissions = 0;
};

// The four lists of one hash, as string indexes into the builder's cosmetic string list.
struct HostnameRuleLists {
  std::vector<std::uint32_t> unhide;
  std::vector<std::uint32_t> uninject_script;
  std::vector<std::uint32_t> procedural;
  std::vector<std::uint32_t> unhide_procedural;
};

struct CosmeticFilterCacheBuilder {
  // Entry of the two hostname multimaps: (hash, string index).
  using HashedString = std::pair<std::uint64_t, std::uint32_t>;

  HashIndexSet simple_class_rules;                          // class names without '.'
  HashIndexSet simple_id_rules;                             // id names without '#'
  HashIndex<std::vector<std::string>> complex_class_rules;  // class name -> full selectors, rule order
  HashIndex<std::vector<std::string>> complex_id_rules;     // id name -> full selectors
  std::vector<HashedString> hostname_hide;                  // in filing order
  std::vector<HashedString> hostname_inject_script;         // in filing order
  std::unordered_set<std::string> misc_generic_selectors;   // every other generic selector, once
  std::unordered_map<std::uint64_t, HostnameRuleLists> hostname_rules;
  // The texts of the hostname-specific rules in filing order (the string indexes above count in it), until
  // write_texts writes them into the image.
  std::vector<std::string> texts;
  // Where write_texts put the first text in the image's cosmetic string list.
  std::size_t text_base = 0;

  // Files every rule, in order, consuming the list, without writing anything: needs no image, so it can run
  // while other parts of the image are written. Cannot fail.
  static CosmeticFilterCacheBuilder file(std::vector<CosmeticFilter> rules);
  // The same for rules in pieces, filed piece after piece.
  static CosmeticFilterCacheBuilder file(std::vector<std::vector<CosmeticFilter>> pieces);

  // Writes the filed texts into the image, in filing order, as its cosmetic strings.
  void write_texts(FlatImageBuilder& image);

  // file() then write_texts(): the texts are in the image as the rules were filed one after another. Cannot
  // fail.
  static CosmeticFilterCacheBuilder build(std::vector<CosmeticFilter> rules, FlatImageBuilder& image);

  // Files one generic rule by its selector. Records that carry the exception or scriptlet flag or an action
  // are dropped: their selector is not a hiding selector, and a location made only of empty parts (",#@#x")
  // leaves such a record without hashes.
  void add_generic_rule(CosmeticFilter rule);

  // Files `rule` under every hash of `first` then `second`. The text is kept once, at the first hash, and
  // shared by the rest; no hashes, no text. Nothing is de-duplicated.
  void store_hostname_rule(std::span<const std::uint64_t> first, std::span<const std::uint64_t> second,
                           const HostnameRule& rule);

  // Writes all thirteen tables and returns the CosmeticFilterTables offset; the texts must be written
  // (write_texts) first. The builder is spent afterwards.
  // The image is the same for the same input whatever order the hash set and map iterate in.
  FbOffset<fb::CosmeticFilterTables> write(FlatImageBuilder& image) &&;
};

}  // namespace adblock
