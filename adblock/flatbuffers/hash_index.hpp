// An open-addressing hash table with text keys whose slot array is written into the engine image slot for
// slot, so that a key can be found in the written vectors by the same hashing and probing as in memory.
//
// Layout (fixed, because the slots reach the image): capacity a power of two, at least 4, starting at 4;
// after every insertion 2 * len <= capacity. Home slot = fx_hash(key) & (capacity - 1); probe sequence
// s, s+1, s+3, s+6, s+10, ... (the k-th step adds k), masked. Growing doubles the capacity and re-places the
// old occupied slots in old slot order 0..capacity-1. A free slot holds the empty key (keys are never empty)
// and the value type's empty value.
//
// Used by the cosmetic cache builder only, on the thread that builds the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adblock {

// FxHash of the bytes, 8-byte little-endian words first, then one 4-, 2- and 1-byte tail as available, and
// finished by one separate step with 0xff (not part of the byte stream: "a" is step(0x61), step(0xff)).
std::uint64_t fx_hash(std::string_view bytes);

// The value of a set-form index: carries nothing.
struct HashIndexNoValue {
  bool operator==(const HashIndexNoValue&) const = default;
};

template <class V>
class HashIndex {
 public:
  static constexpr std::size_t INITIAL_CAPACITY = 4;

  // An index of 4 free slots and len 0.
  HashIndex() : keys_(INITIAL_CAPACITY), values_(INITIAL_CAPACITY) {}

  // The slot holding `key`, or nothing. The empty key is never stored, so it is never found.
  std::optional<std::size_t> find(std::string_view key) const {
    if (key.empty()) return std::nullopt;
    return find_in(keys_, key);
  }

  // Set form: stores `key` unless it is already present (then nothing changes). Returns true when stored.
  // `key` must not be empty.
  bool insert(std::string key) {
    if (find(key)) return false;
    store_new(std::move(key), V{});
    return true;
  }

  // Map form: the value stored under `key`, for the caller to change in place. When the key is present the
  // given key and value are discarded. The reference is valid until the next insertion. `key` must not be
  // empty.
  V& get_or_insert(std::string key, V value) {
    if (auto slot = find(key)) return values_[*slot];
    return values_[store_new(std::move(key), std::move(value))];
  }

  std::size_t len() const { return len_; }
  std::size_t capacity() const { return keys_.size(); }
  // One entry per slot; "" marks a free slot.
  const std::vector<std::string>& keys() const { return keys_; }
  // One entry per slot; a free slot holds V{}.
  const std::vector<V>& values() const { return values_; }

  // The probe sequence over the written form: the slot of `key` in a key vector of power-of-two length, or
  // nothing. Works on any random-access sequence of string-like elements (in memory or in the image).
  template <class Keys>
  static std::optional<std::size_t> find_in(const Keys& keys, std::string_view key) {
    if (keys.size() == 0) return std::nullopt;  // not a written index: every index has at least 4 slots
    const std::size_t mask = static_cast<std::size_t>(keys.size()) - 1;
    std::size_t slot = static_cast<std::size_t>(fx_hash(key)) & mask;
    for (std::size_t step = 1;; ++step) {
      std::string_view here = slot_text(keys[slot]);
      if (here.empty()) return std::nullopt;
      if (here == key) return slot;
      slot = (slot + step) & mask;
    }
  }

 private:
  static std::string_view slot_text(const std::string& s) { return s; }
  template <class S>
  static std::string_view slot_text(const S* s) {
    return s == nullptr ? std::string_view{} : std::string_view(s->c_str(), s->size());
  }

  static std::size_t first_free(const std::vector<std::string>& keys, std::string_view key) {
    const std::size_t mask = keys.size() - 1;
    std::size_t slot = static_cast<std::size_t>(fx_hash(key)) & mask;
    for (std::size_t step = 1; !keys[slot].empty(); ++step) slot = (slot + step) & mask;
    return slot;
  }

  // Places a key known to be absent, grows when the table is more than half full, and returns the key's slot
  // after any growth.
  std::size_t store_new(std::string key, V value) {
    std::size_t slot = first_free(keys_, key);
    keys_[slot] = std::move(key);
    values_[slot] = std::move(value);
    ++len_;
    if (2 * len_ > keys_.size()) slot = grow(slot);
    return slot;
  }

  // Doubles the capacity and re-places the occupied slots in old slot order. Returns the new slot of the
  // key that sat at `tracked`.
  std::size_t grow(std::size_t tracked) {
    std::vector<std::string> keys(keys_.size() * 2);
    std::vector<V> values(keys_.size() * 2);
    std::size_t tracked_new = 0;
    for (std::size_t old = 0; old < keys_.size(); ++old) {
      if (keys_[old].empty()) continue;
      std::size_t slot = first_free(keys, keys_[old]);
      keys[slot] = std::move(keys_[old]);
      values[slot] = std::move(values_[old]);
      if (old == tracked) tracked_new = slot;
    }
    keys_ = std::move(keys);
    values_ = std::move(values);
    return tracked_new;
  }

  std::vector<std::string> keys_;
  std::vector<V> values_;
  std::size_t len_ = 0;
};

using HashIndexSet = HashIndex<HashIndexNoValue>;

}  // namespace adblock
