/*
 * Holds a finished engine image at an 8-byte boundary and reads it in place. FlatMemory either
 * adopts a builder's buffer or copies the bytes behind padding, and EngineMemory then takes the
 * root pointer from that block and indexes its domain hashes for lookup by hash. The spans, the
 * root and the lists returned here all point into the block, so they are valid only while the
 * FlatMemory that owns it lives. A broken layout rule ends in fatal, whereas an absent vector
 * gives an empty view and an unknown hash gives nullopt.
 */
#include "adblock/flatbuffers/unsafe_tools.hpp"

#include <algorithm>
#include <cstring>

namespace adblock {

namespace {

void check_image_alignment(const std::uint8_t* address) {
  if (reinterpret_cast<std::uintptr_t>(address) % MIN_ALIGNMENT != 0) {
    fatal("engine image is not aligned to MIN_ALIGNMENT (8 bytes)");
  }
}

}  // namespace

FlatMemory::FlatMemory(const std::uint8_t* bytes, std::size_t size, ImageByteAllocator allocator)
    : vec_(allocator) {
  // Room for the image and the largest padding, so the block never moves while it is filled.
  vec_.reserve(size + MIN_ALIGNMENT);
  const auto address = reinterpret_cast<std::uintptr_t>(vec_.data());
  const std::size_t misalignment = address % MIN_ALIGNMENT;
  // An address ending 5 bytes past a boundary gives 3 bytes of padding.
  start_ = misalignment == 0 ? 0 : MIN_ALIGNMENT - misalignment;
  // start_ is at most 7, so this stays within the reserved room and the address measured above
  // remains valid.
  vec_.resize(start_ + size);
  std::memset(vec_.data(), 0, start_);
  // An empty image may come with a null `bytes`, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(vec_.data() + start_, bytes, size);
  check_image_alignment(vec_.data() + start_);
}

FlatMemory::FlatMemory(flatbuffers::DetachedBuffer finished) {
  // A null buffer takes the copying branch too and becomes an empty image. In that branch both
  // vectors have skew 0, so the move assignment hands over the block itself and start_ still fits
  // its address.
  if (finished.data() != nullptr && reinterpret_cast<std::uintptr_t>(finished.data()) % MIN_ALIGNMENT == 0) {
    adopted_ = std::move(finished);
  } else {
    *this = FlatMemory(finished.data(), finished.size());
  }
}

std::span<const std::uint8_t> FlatMemory::data() const {
  // A non-null adopted_ marks which of the two stores holds the image; vec_ is empty then.
  if (adopted_.data() != nullptr) {
    check_image_alignment(adopted_.data());
    return {adopted_.data(), adopted_.size()};
  }
  check_image_alignment(vec_.data() + start_);
  return {vec_.data() + start_, vec_.size() - start_};
}

DomainPositionMap::DomainPositionMap(std::span<const std::uint64_t> hashes) {
  entries_.reserve(hashes.size());
  for (std::size_t j = 0; j < hashes.size(); ++j)
    entries_.emplace_back(hashes[j], static_cast<std::uint32_t>(j));
  // By hash, later positions first among equal hashes, so that unique keeps the last position of a repeat
  // (the writer never repeats a hash).
  std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  // Hashes {5, 9, 5, 1} sort to (1,3), (5,2), (5,0), (9,1), and dropping (5,0) leaves 5 at
  // position 2.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 entries_.end());
  if (entries_.empty()) return;
  // About two entries per bucket, at most 2^16 buckets.
  unsigned bits = 1;
  while (bits < 16 && (std::size_t{1} << bits) < entries_.size() / 2) ++bits;
  // bits is at least 1, so the shift is at most 63; shifting a 64-bit hash by 64 would be
  // undefined.
  bucket_shift_ = 64 - bits;
  const std::size_t buckets = std::size_t{1} << bits;
  // The extra last element stays at the entry count, so the last bucket has an end as well.
  bucket_starts_.assign(buckets + 1, static_cast<std::uint32_t>(entries_.size()));
  std::size_t position = 0;
  // One pass suffices because entries_ is sorted. Hashes 10, 20, 30 give two buckets and starts
  // {0, 3, 3}: all in bucket 0, none in bucket 1.
  for (std::size_t b = 0; b < buckets; ++b) {
    while (position < entries_.size() && (entries_[position].first >> bucket_shift_) < b) ++position;
    bucket_starts_[b] = static_cast<std::uint32_t>(position);
  }
}

std::optional<std::uint32_t> DomainPositionMap::find(std::uint64_t hash) const {
  // An empty map still has bucket_shift_ 64, so it must return before the shift.
  if (bucket_starts_.empty()) return std::nullopt;
  const std::size_t bucket = hash >> bucket_shift_;
  const auto begin = entries_.begin() + bucket_starts_[bucket];
  const auto end = entries_.begin() + bucket_starts_[bucket + 1];
  const auto it = std::lower_bound(begin, end, hash,
                                   [](const auto& entry, std::uint64_t key) { return entry.first < key; });
  if (it == end || it->first != hash) return std::nullopt;
  return it->second;
}

EngineMemory::EngineMemory(FlatMemory memory)
    : memory_(std::move(memory)), root_(flatbuffers::GetRoot<fb::EngineRoot>(memory_.data().data())) {
  // The root must be set before this check, and the check must precede the map: ulong_view would
  // turn an absent vector into an empty map without complaint.
  if (root_->unique_domains_hashes() == nullptr) fatal("missing required field unique_domains_hashes");
  domain_position_map_ = DomainPositionMap(ulong_view(root_->unique_domains_hashes()));
}

SharedEngineMemory engine_memory_from_buffer(FlatMemory memory) {
  return std::make_shared<const EngineMemory>(std::move(memory));
}

std::span<const std::uint64_t> ulong_view(const flatbuffers::Vector<std::uint64_t>* vector) {
  if (vector == nullptr || vector->size() == 0) return {};
  const auto* data = vector->data();
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint64_t) != 0) {
    fatal("vector of 64-bit values in the engine image is not 8-aligned");
  }
  return {reinterpret_cast<const std::uint64_t*>(data), vector->size()};
}

std::span<const std::uint32_t> uint_view(const flatbuffers::Vector<std::uint32_t>* vector) {
  if (vector == nullptr || vector->size() == 0) return {};
  const auto* data = vector->data();
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint32_t) != 0) {
    fatal("vector of 32-bit values in the engine image is not 4-aligned");
  }
  return {reinterpret_cast<const std::uint32_t*>(data), vector->size()};
}

const fb::NetworkFilterList& network_list(const EngineMemory& memory, std::size_t index) {
  const auto* lists = memory.root().network_rules();
  if (lists == nullptr) fatal("missing required field network_rules");
  // Checked before the cast, so a large index cannot be narrowed into a valid one.
  if (index >= lists->size()) fatal("network list index out of range");
  return *lists->Get(static_cast<flatbuffers::uoffset_t>(index));
}

}  // namespace adblock
