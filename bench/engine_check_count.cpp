// A steady measure of the per-request check: Request::parse + Engine::check_request over every request of
// each set in each order of the engine benchmark, with the instructions counted by callgrind rather than
// timed, so that the figure does not move with the load of the machine. scripts/check_instructions.sh runs it
// under valgrind and prints the instructions per request.
//
// For each set and order: one pass that is not counted (it compiles the regexes the set needs and fills the
// per-thread page caches, as the timed benchmark's untimed pass does), then one counted pass, its counts
// dumped under the set's name. Outside valgrind the callgrind requests do nothing and the program just prints
// the request and block counts.
#include <cstdio>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"
#include "bench/request_sets.hpp"
#include "embedded_data.hpp"

namespace {

using tarvo_bench::Order;
using tarvo_bench::request_set;
using tarvo_bench::RequestLine;
using tarvo_bench::Set;

// Parses and checks every line; the number blocked, so that nothing can be left out.
[[gnu::noinline]] std::size_t check_all(const adblock::Engine& engine,
                                        const std::vector<RequestLine>& lines) {
  std::size_t blocked = 0;
  for (const RequestLine& line : lines) {
    auto request = adblock::Request::parse(line.url, line.page, line.type);
    if (request && engine.check_request(*request).matched) ++blocked;
  }
  return blocked;
}

}  // namespace

int main() {
  adblock::FilterCollection collection(true);
  for (std::string_view list : {tarvo::data::norsk_liste, tarvo::data::easylist, tarvo::data::easyprivacy})
    collection.add_list(list, adblock::ListParseOptions{});
  const adblock::Engine engine = adblock::Engine::build(std::move(collection), true);

  struct Run {
    const char* name;
    Set set;
    Order order;
  };
  for (const Run& run :
       {Run{"recorded", Set::recorded, Order::as_loaded},
        Run{"recorded_shuffled", Set::recorded, Order::shuffled}, Run{"mixed", Set::mixed, Order::as_loaded},
        Run{"mixed_shuffled", Set::mixed, Order::shuffled}}) {
    const std::vector<RequestLine>& lines = request_set(run.set, run.order);
    const std::size_t warm = check_all(engine, lines);
    CALLGRIND_TOGGLE_COLLECT;
    const std::size_t blocked = check_all(engine, lines);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(run.name);
    std::printf("%s %zu requests %zu blocked%s\n", run.name, lines.size(), blocked,
                warm == blocked ? "" : " (the uncounted pass blocked a different number)");
  }
  return 0;
}
