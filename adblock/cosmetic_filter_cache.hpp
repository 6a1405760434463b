// The cosmetic lookup: what the shield puts into one page, read in place from the image's cosmetic tables
// by the hashes of the page's host, domain and entity forms.
//
// Only misc_generic_selectors and the six hostname fields are read. The class and id tables serve a lookup by
// the classes and ids found in a page, which this program never makes: generic rules whose selector begins
// with '.' or '#' are stored but never reach hide_selectors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/flatbuffers/engine_generated.h"

namespace adblock {

class ResourceStorage;

// A set of owned texts without repeats. All texts live in one owned buffer and the set is kept in byte order,
// so a page answer of several hundred selectors costs two allocations instead of two per selector, and it
// fills in one pass from the image's sorted generic list. Iteration yields views into the set, valid while
// the set lives unchanged. Consumers may rely on no particular order.
class TextSet {
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return {base_ + it_->offset, it_->length}; }
    std::string_view operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { return ++it_, *this; }
    const_iterator operator++(int) { return {base_, it_++}; }
    const_iterator& operator--() { return --it_, *this; }
    const_iterator operator--(int) { return {base_, it_--}; }
    const_iterator& operator+=(difference_type n) { return it_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return it_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.it_ - b.it_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

   private:
    friend class TextSet;
    const_iterator(const char* base, std::vector<Entry>::const_iterator it) : base_(base), it_(it) {}
    const char* base_ = nullptr;
    std::vector<Entry>::const_iterator it_;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  TextSet() = default;
  // Any order; repeats are dropped.
  TextSet(std::initializer_list<std::string_view> texts);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return {storage_.data(), entries_.begin()}; }
  const_iterator end() const { return {storage_.data(), entries_.end()}; }
  bool contains(std::string_view text) const;

  // Adds `text` unless present; true when added. Linear in the set's size (the lookup fills in bulk).
  bool insert(std::string_view text);
  // Removes `text`; true when it was present. Its bytes stay in the buffer until the set is dropped.
  bool erase(std::string_view text);

  // Bulk filling: room for `count` texts of `bytes` bytes in all, then texts in strictly ascending byte
  // order.
  void reserve(std::size_t count, std::size_t bytes);
  // `text` must sort after every text already held (checked: false and nothing added otherwise).
  bool append_ascending(std::string_view text);

  friend bool operator==(const TextSet& a, const TextSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::string storage_;
  std::vector<Entry> entries_;  // ascending by text
};

// The cosmetic answer for one page, owned by the caller. The sets hold no repeats; their iteration order is
// unspecified and no consumer may rely on it.
struct CosmeticResources {
  TextSet hide_selectors;         // selectors whose elements are hidden on the page
  TextSet procedural_rules;       // procedural rule JSON texts that apply to the page
  TextSet unhide_selectors;       // every selector an exception rule of the page names
  std::string inject_script;      // "" when nothing applies
  bool generic_hide_off = false;  // generic cosmetic rules are off for this page

  // Three empty sets, no script, generic hiding on.
  static CosmeticResources empty() { return {}; }
  bool operator==(const CosmeticResources&) const = default;
};

struct CosmeticFilterCache {
  // The page answer for `hostname` (the host part of the page address as the engine's URL parser gives it;
  // empty gives exactly the generic selectors). `tables` is the cosmetic_filters table of an image that
  // outlives the call; `resources` assembles the scriptlets. Reads immutable data only: lock-free, any
  // thread.
  static CosmeticResources resources_for_hostname(const fb::CosmeticFilterTables& tables,
                                                  const ResourceStorage& resources, std::string_view hostname,
                                                  bool generic_hide_off);
};

}  // namespace adblock
