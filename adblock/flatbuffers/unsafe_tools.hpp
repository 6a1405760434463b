// The finished engine image in memory and the typed views through which the engine reads it in place.
//
// FlatMemory is the aligned block; EngineMemory (alias SharedFlatData) is the shared object around it that
// the Blocker and the cosmetic lookup hold. The image is read without a verifier: it never leaves this
// process and is only read by the code that wrote it, so the checks here are assertions of our own
// invariants: the block starts on an 8-byte boundary, vectors of 64-bit values are 8-aligned, vectors of
// 32-bit values 4-aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "adblock/flatbuffers/engine_generated.h"
#include "adblock/flatbuffers/fatal.hpp"

static_assert(FLATBUFFERS_LITTLEENDIAN, "the typed views read FlatBuffers scalars in place");

namespace adblock {

// Alignment of the first byte of the image in memory; the largest scalar in the image is 8 bytes.
inline constexpr std::size_t MIN_ALIGNMENT = 8;

// Byte allocator for FlatMemory. With skew 0 (always, outside tests) it hands out ordinary 16-aligned blocks;
// a test can give a skew to receive a block whose address is `skew` bytes past a 16-byte boundary, so the
// padding path of FlatMemory runs.
class ImageByteAllocator {
 public:
  using value_type = std::uint8_t;

  ImageByteAllocator() = default;
  explicit ImageByteAllocator(std::size_t skew) : skew_(skew) {}
  // Only bytes are ever allocated; vector asks for its own element type.
  template <typename U>
  struct rebind {
    static_assert(std::is_same_v<U, std::uint8_t>);
    using other = ImageByteAllocator;
  };

  std::uint8_t* allocate(std::size_t n) {
    auto* raw = static_cast<std::uint8_t*>(::operator new (n + skew_, std::align_val_t{16}));
    return raw + skew_;
  }
  void deallocate(std::uint8_t* p, std::size_t n) noexcept {
    ::operator delete (p - skew_, n + skew_, std::align_val_t{16});
  }
  // Growing the vector without a value leaves the bytes as they are (FlatMemory writes every byte itself
  // right after), so that filling the image is one memcpy rather than a byte-by-byte loop.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  std::size_t skew() const { return skew_; }
  bool operator==(const ImageByteAllocator& other) const { return skew_ == other.skew_; }

 private:
  std::size_t skew_ = 0;
};

// The finished image, copied into a block that starts on a MIN_ALIGNMENT boundary.
// Invariant: data() is a multiple of MIN_ALIGNMENT. Immutable after construction.
class FlatMemory {
 public:
  // Copies the `size` finished bytes at `bytes` into a block of size + 8 bytes, behind 0 to 7 zero bytes so
  // that the first image byte is 8-aligned. `allocator` is for tests that force a misaligned block.
  FlatMemory(const std::uint8_t* bytes, std::size_t size, ImageByteAllocator allocator = {});
  // Takes over a finished builder's buffer as it is when its image starts on an 8-byte boundary (as the
  // builder's own block does), so the image is not copied; otherwise copies it as above.
  explicit FlatMemory(flatbuffers::DetachedBuffer finished);

  FlatMemory(FlatMemory&&) noexcept = default;
  FlatMemory& operator=(FlatMemory&&) noexcept = default;
  FlatMemory(const FlatMemory&) = delete;
  FlatMemory& operator=(const FlatMemory&) = delete;

  // The image bytes (the block from `start` on). Asserts the alignment (fatal, naming MIN_ALIGNMENT).
  std::span<const std::uint8_t> data() const;
  // The number of padding bytes in front of the image (0 to 7).
  std::size_t start() const { return start_; }
  std::size_t size() const { return adopted_.data() != nullptr ? adopted_.size() : vec_.size() - start_; }

 private:
  std::vector<std::uint8_t, ImageByteAllocator> vec_;
  std::size_t start_ = 0;
  flatbuffers::DetachedBuffer adopted_;  // a builder's buffer taken over, when not empty
};

// Map from each hash of unique_domains_hashes to its position: one sorted vector (a few thousand entries),
// so the engine keeps no node allocations scattered over the heap. A hash given twice keeps its last
// position.
class DomainPositionMap {
 public:
  DomainPositionMap() = default;
  explicit DomainPositionMap(std::span<const std::uint64_t> hashes);

  std::optional<std::uint32_t> find(std::uint64_t hash) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries_;  // ascending by hash, unique
  // Where the entries whose hash has each value of the top bits start (2^(64 - bucket_shift_) + 1 of them),
  // so a lookup (a few per check) searches a couple of entries instead of the whole vector. Empty: no
  // entries.
  unsigned bucket_shift_ = 64;
  std::vector<std::uint32_t> bucket_starts_;
};

// The image shared by the Blocker and the cosmetic lookup: the memory block and the map from each hash of
// unique_domains_hashes to its position (alias SharedFlatData). Shared by reference
// count, immutable, readable from any thread without locks.
class EngineMemory {
 public:
  explicit EngineMemory(FlatMemory memory);

  const FlatMemory& memory() const { return memory_; }
  // The root table; read from the first 4 bytes of data().
  const fb::EngineRoot& root() const { return *root_; }
  // Position of a domain hash in unique_domains_hashes, or nothing for a hash no rule names.
  const DomainPositionMap& domain_position_map() const { return domain_position_map_; }

 private:
  FlatMemory memory_;
  const fb::EngineRoot* root_;
  DomainPositionMap domain_position_map_;
};

using SharedEngineMemory = std::shared_ptr<const EngineMemory>;

// Wraps the finished memory for shared reading; builds domain_position_map once (alias: SharedFlatData::new).
SharedEngineMemory engine_memory_from_buffer(FlatMemory memory);

// Typed read-only views of vectors inside the image, taken in place. An absent vector gives an empty view.
// The element data of a non-empty vector must lie on its natural boundary (fatal otherwise); an empty vector
// has no element data to align.
std::span<const std::uint64_t> ulong_view(const flatbuffers::Vector<std::uint64_t>* vector);
std::span<const std::uint32_t> uint_view(const flatbuffers::Vector<std::uint32_t>* vector);

// List i of network_rules. i at or beyond the vector's length is fatal (the engine uses 0 to 7 only).
const fb::NetworkFilterList& network_list(const EngineMemory& memory, std::size_t index);

}  // namespace adblock
