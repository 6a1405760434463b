// Test support: engines built from a few inline list lines through the public path (add_list →
// Engine::build), and requests made with Request::parse.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"

namespace adblock::testing {

inline FilterCollection collection_of(std::initializer_list<std::string_view> lines) {
  FilterCollection collection(true);
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  collection.add_list(text, ListParseOptions{});
  return collection;
}

inline Engine engine_of(std::initializer_list<std::string_view> lines, bool optimise = true) {
  return Engine::build(collection_of(lines), optimise);
}

inline Request request_of(std::string_view url, std::string_view source, std::string_view type) {
  auto request = Request::parse(url, source, type);
  EXPECT_TRUE(request.has_value()) << url;
  if (!request) return Request{};
  return *std::move(request);
}

}  // namespace adblock::testing
