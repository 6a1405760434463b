// The engine benchmark's request sets (bench/data, written by make_requests.py), read once, in their own
// order or in a seeded shuffled one. Shared by the benchmark and by the program that prints every answer, so
// both see the same requests in the same orders.
#pragma once

#include <cstddef>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvo_bench {

struct RequestLine {
  std::string url;
  std::string page;
  std::string type;
};

inline std::vector<RequestLine> read_request_set(const std::string& name) {
  const std::string path = std::string(TARVO_BENCH_DATA "/") + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<RequestLine> out;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

// The same lines in an order drawn from a fixed seed (Fisher-Yates over the 64-bit Mersenne twister, whose
// output the standard fixes), so every run and every build times the same order.
inline std::vector<RequestLine> shuffled(std::vector<RequestLine> lines) {
  std::mt19937_64 random(20261216);
  for (std::size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[random() % i]);
  return lines;
}

enum class Set { recorded, mixed };
enum class Order { as_loaded, shuffled };

inline const std::vector<RequestLine>& request_set(Set set = Set::recorded, Order order = Order::as_loaded) {
  static const std::vector<RequestLine> recorded = read_request_set("requests.tsv");
  static const std::vector<RequestLine> mixed = read_request_set("requests_mixed.tsv");
  static const std::vector<RequestLine> recorded_shuffled = shuffled(recorded);
  static const std::vector<RequestLine> mixed_shuffled = shuffled(mixed);
  if (set == Set::recorded) return order == Order::as_loaded ? recorded : recorded_shuffled;
  return order == Order::as_loaded ? mixed : mixed_shuffled;
}

}  // namespace tarvo_bench
