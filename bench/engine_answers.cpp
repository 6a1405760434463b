// Prints everything the filter engine answers for the benchmark's request sets, so that two builds can be
// compared byte for byte: a speed change must leave the image and every answer as they were.
//
//   engine_answers > before.txt   (on the old build)
//   engine_answers > after.txt    (on the new one)
//   cmp before.txt after.txt
//
// First the image's size and SeaHash, then, for each request set in its own and in the benchmark's shuffled
// order, one line per request: every field of the parsed request and of the check result. The requests are
// checked in the set's order on one thread, as the benchmark does, so answers that depend on what the thread
// saw before (its page cache) are exercised in the same way.
#include <cstdio>
#include <string>
#include <vector>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"
#include "adblock/utils.hpp"
#include "bench/request_sets.hpp"
#include "embedded_data.hpp"

namespace {

using tarvo_bench::Order;
using tarvo_bench::request_set;
using tarvo_bench::RequestLine;
using tarvo_bench::Set;

std::string text_of(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "-"; }

void print_answers(const adblock::Engine& engine, const char* name, const std::vector<RequestLine>& lines) {
  std::printf("== %s (%zu requests)\n", name, lines.size());
  for (const RequestLine& line : lines) {
    const auto request = adblock::Request::parse(line.url, line.page, line.type);
    if (!request) {
      std::printf("bad url\n");
      continue;
    }
    std::string tokens;
    for (std::uint64_t token : request->tokens) tokens += std::to_string(token) + ",";
    std::string source = "-";
    if (request->source_hostname_hashes) {
      source.clear();
      for (std::uint64_t hash : *request->source_hostname_hashes) source += std::to_string(hash) + ",";
    }
    const adblock::NetworkCheckResult result = engine.check_request(*request);
    const auto text = [](std::string_view view) { return std::string(view); };
    std::printf("%s %s %s %s [%s] [%s] %d%d%d%d %d | %s %s %s %s %d%d\n", text(request->url).c_str(),
                text(request->hostname).c_str(), text(request->url_lower).c_str(),
                text(request->raw_url).c_str(), tokens.c_str(), source.c_str(), request->is_http,
                request->is_https, request->is_supported, request->is_third_party,
                static_cast<int>(request->request_type), text_of(result.redirect_address).c_str(),
                text_of(result.cleaned_url).c_str(), text_of(result.exception_rule).c_str(),
                text_of(result.blocking_rule).c_str(), result.matched, result.important_rule);
  }
}

}  // namespace

int main() {
  adblock::FilterCollection collection(true);
  for (std::string_view list : {tarvo::data::norsk_liste, tarvo::data::easylist, tarvo::data::easyprivacy})
    collection.add_list(list, adblock::ListParseOptions{});
  const adblock::Engine engine = adblock::Engine::build(std::move(collection), true);
  const auto& image = engine.memory().memory().data();
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  std::printf("image %zu bytes, seahash %016llx\n", bytes.size(),
              static_cast<unsigned long long>(adblock::seahash(bytes)));
  print_answers(engine, "recorded", request_set(Set::recorded, Order::as_loaded));
  print_answers(engine, "recorded, shuffled", request_set(Set::recorded, Order::shuffled));
  print_answers(engine, "mixed", request_set(Set::mixed, Order::as_loaded));
  print_answers(engine, "mixed, shuffled", request_set(Set::mixed, Order::shuffled));
  return 0;
}
