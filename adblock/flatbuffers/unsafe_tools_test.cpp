#include "adblock/flatbuffers/unsafe_tools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "adblock/filters/fb_builder.hpp"

namespace adblock {
namespace {

std::vector<std::uint8_t> sample_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

TEST(FlatMemory, ImageStartsOnEightByteBoundaryWhateverTheBlockAddress) {
  const std::vector<std::uint8_t> bytes = sample_bytes(40);
  for (std::size_t skew = 0; skew < 8; ++skew) {
    const FlatMemory memory(bytes.data(), bytes.size(), ImageByteAllocator(skew));
    const auto data = memory.data();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.data()) % MIN_ALIGNMENT, 0u) << "skew " << skew;
    EXPECT_EQ(memory.start(), skew == 0 ? 0u : MIN_ALIGNMENT - skew) << "skew " << skew;
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), bytes) << "skew " << skew;
  }
}

// A flatbuffers allocator whose blocks start `skew` bytes past a 16-byte boundary.
class SkewedAllocator : public flatbuffers::Allocator {
 public:
  explicit SkewedAllocator(std::size_t skew) : skew_(skew) {}
  std::uint8_t* allocate(std::size_t size) override { return new std::uint8_t[size + skew_] + skew_; }
  void deallocate(std::uint8_t* p, std::size_t) override { delete[](p - skew_); }

 private:
  std::size_t skew_;
};

// A finished builder's buffer is taken over in place when its image is 8-aligned, and copied to an aligned
// block when it is not; the bytes are the same either way.
TEST(FlatMemory, FinishedBufferTakenOverWhenAlignedCopiedWhenNot) {
  for (const std::size_t skew : {0u, 4u}) {
    SkewedAllocator allocator(skew);
    flatbuffers::FlatBufferBuilder fbb(64, &allocator);
    fbb.Finish(fbb.CreateVector(std::vector<std::uint64_t>{1, 2, 3}));
    const std::vector<std::uint8_t> expected(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
    const std::uint8_t* written_at = fbb.GetBufferPointer();
    const bool aligned = reinterpret_cast<std::uintptr_t>(written_at) % MIN_ALIGNMENT == 0;
    ASSERT_EQ(aligned, skew == 0);
    const FlatMemory memory(fbb.Release());
    const auto data = memory.data();
    EXPECT_EQ(data.data() == written_at, aligned) << "skew " << skew;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.data()) % MIN_ALIGNMENT, 0u) << "skew " << skew;
    EXPECT_EQ(memory.size(), expected.size()) << "skew " << skew;
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), expected) << "skew " << skew;
  }
}

TEST(FlatMemory, EmptyImageStaysAligned) {
  const FlatMemory memory(nullptr, 0, ImageByteAllocator(5));
  EXPECT_EQ(memory.data().size(), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data().data()) % MIN_ALIGNMENT, 0u);
}

// An image whose EngineRoot carries the given domain hashes and eight empty lists.
SharedEngineMemory image_with_domains(const std::vector<std::uint64_t>& hashes, std::size_t skew = 0) {
  FlatImageBuilder builder;
  for (std::uint64_t hash : hashes) builder.register_domain(hash);
  auto& fbb = builder.fbb();
  std::vector<FbOffset<fb::NetworkFilterList>> lists;
  for (int i = 0; i < 8; ++i) {
    lists.push_back(
        write_network_filter_list_table(fbb, fbb.CreateVector(std::vector<std::uint32_t>{}),
                                        fbb.CreateVector(std::vector<FbOffset<fb::FlatNetworkFilter>>{})));
  }
  const auto network = fbb.CreateVector(lists);
  const auto cosmetic = write_empty_cosmetic_filter_tables(builder);
  FlatMemory finished = builder.write_engine_root(network, cosmetic);
  if (skew == 0) return engine_memory_from_buffer(std::move(finished));
  // Re-lay the same bytes into a misaligned block: the readers must not care.
  const auto bytes = finished.data();
  return engine_memory_from_buffer(FlatMemory(bytes.data(), bytes.size(), ImageByteAllocator(skew)));
}

TEST(EngineMemory, DomainPositionMapFollowsRegistryOrder) {
  const SharedEngineMemory memory = image_with_domains({30, 10, 20, 10});
  const auto hashes = ulong_view(memory->root().unique_domains_hashes());
  EXPECT_EQ(std::vector<std::uint64_t>(hashes.begin(), hashes.end()),
            (std::vector<std::uint64_t>{30, 10, 20}));
  EXPECT_EQ(memory->domain_position_map().size(), 3u);
  EXPECT_EQ(memory->domain_position_map().find(30), 0u);
  EXPECT_EQ(memory->domain_position_map().find(10), 1u);
  EXPECT_EQ(memory->domain_position_map().find(20), 2u);
  EXPECT_FALSE(memory->domain_position_map().find(40).has_value());
}

TEST(DomainPositionMap, RepeatedHashKeepsItsLastPosition) {
  const std::vector<std::uint64_t> hashes = {5, 9, 5, 1};
  const DomainPositionMap map(hashes);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.find(5), 2u);
  EXPECT_EQ(map.find(9), 1u);
  EXPECT_EQ(map.find(1), 3u);
}

// Enough hashes that lookups go through the buckets of the top bits: every hash is found at its position,
// including the smallest and largest values, and the neighbours of each hash are not.
TEST(DomainPositionMap, FindsEveryHashOfALargeSpreadSet) {
  std::vector<std::uint64_t> hashes = {0, ~std::uint64_t{0}};
  for (std::uint64_t i = 1; i <= 5000; ++i) hashes.push_back(i * 0x9e3779b97f4a7c15ull);
  const DomainPositionMap map(hashes);
  ASSERT_EQ(map.size(), hashes.size());
  for (std::size_t j = 0; j < hashes.size(); ++j) {
    ASSERT_EQ(map.find(hashes[j]), static_cast<std::uint32_t>(j)) << hashes[j];
    if (j >= 2) {
      EXPECT_FALSE(map.find(hashes[j] + 1).has_value());
      EXPECT_FALSE(map.find(hashes[j] - 1).has_value());
    }
  }
  EXPECT_FALSE(DomainPositionMap(std::span<const std::uint64_t>{}).find(0).has_value());
}

TEST(EngineMemory, UlongVectorsAreEightAlignedInAMisalignedBlock) {
  for (std::size_t skew : {0u, 1u, 3u, 7u}) {
    const SharedEngineMemory memory = image_with_domains({1, 2, 3}, skew);
    const auto* vector = memory->root().unique_domains_hashes();
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(vector->data()) % 8, 0u) << "skew " << skew;
    EXPECT_EQ(ulong_view(vector).size(), 3u);
    // The finished length is a multiple of the largest alignment used.
    EXPECT_EQ(memory->memory().size() % 8, 0u);
  }
}

TEST(EngineMemory, AbsentVectorsReadAsEmptyViews) {
  EXPECT_TRUE(ulong_view(nullptr).empty());
  EXPECT_TRUE(uint_view(nullptr).empty());
}

TEST(EngineMemoryDeathTest, ListIndexBeyondTheEightListsIsFatal) {
  const SharedEngineMemory memory = image_with_domains({});
  EXPECT_EQ(&network_list(*memory, 7), memory->root().network_rules()->Get(7));
  EXPECT_DEATH(network_list(*memory, 8), "network list index out of range");
}

TEST(FatalHandler, FlatBuffersSizeGuardHasTheEngineWording) {
  // The expression text that FlatBuffers' vector_downward::ensure_space asserts.
  EXPECT_EQ(flatbuffers_assertion_message("size() < FLATBUFFERS_MAX_BUFFER_SIZE"),
            "cannot grow buffer beyond 2 gigabytes");
  EXPECT_EQ(flatbuffers_assertion_message("i < size()"), "flatbuffers assertion failed: i < size()");
}

TEST(FatalHandlerDeathTest, FlatBuffersAssertionsStopTheProgramInEveryBuild) {
  // Out-of-range element read through the FlatBuffers reader: fatal even where NDEBUG removed `assert`.
  const SharedEngineMemory memory = image_with_domains({});
  EXPECT_DEATH(memory->root().network_rules()->Get(8), "flatbuffers assertion failed");
  EXPECT_DEATH(FLATBUFFERS_ASSERT(1 + 1 == 3), "flatbuffers assertion failed: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace adblock
