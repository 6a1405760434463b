// Test support: an engine image holding only the cosmetic tables of a few rule lines (eight empty network
// lists), written through the same FlatImageBuilder path as Engine::build.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "adblock/cosmetic_filter_cache_builder.hpp"
#include "adblock/filters/cosmetic.hpp"
#include "adblock/filters/fb_builder.hpp"
#include "adblock/flatbuffers/unsafe_tools.hpp"

namespace adblock::test_support {

// Parses the lines in order, giving all of them the same permission byte. A line that does not
// parse fails the calling test but does not stop it.
inline std::vector<CosmeticFilter> parse_cosmetic_lines(std::initializer_list<std::string_view> lines,
                                                        std::uint8_t permissions = 0) {
  std::vector<CosmeticFilter> rules;
  for (std::string_view line : lines) {
    auto rule = CosmeticFilter::parse(line, false, permissions);
    EXPECT_TRUE(rule.has_value()) << line;
    // A refused line is left out, so the result can be shorter than the input and later rules move
    // up.
    if (rule) rules.push_back(std::move(*rule));
  }
  return rules;
}

inline SharedEngineMemory cosmetic_image(std::vector<CosmeticFilter> rules) {
  FlatImageBuilder image;
  auto& fbb = image.fbb();
  std::vector<FbOffset<fb::NetworkFilterList>> lists;
  // FlatBuffers wants nested objects finished before the table that refers to them: first the
  // lists, then their vector, and the root last.
  for (int i = 0; i < 8; ++i) {
    lists.push_back(
        write_network_filter_list_table(fbb, fbb.CreateVector(std::vector<std::uint32_t>{}),
                                        fbb.CreateVector(std::vector<FbOffset<fb::FlatNetworkFilter>>{})));
  }
  auto network = fbb.CreateVector(lists);
  auto cosmetic = CosmeticFilterCacheBuilder::build(std::move(rules), image).write(image);
  return engine_memory_from_buffer(image.write_engine_root(network, cosmetic));
}

// Rules made this way have permission 0. For another value, call parse_cosmetic_lines with it and
// pass the result to the overload above.
inline SharedEngineMemory cosmetic_image(std::initializer_list<std::string_view> lines) {
  return cosmetic_image(parse_cosmetic_lines(lines));
}

}  // namespace adblock::test_support
