// Feeds one page address through the cosmetic lookup of the engine the program builds at start-up (the
// three bundled lists, built once per process before the first input), and through the cosmetic script
// the page-load hook evaluates. The same text is also looked up as a bare host name. Checks what must hold
// for any input: no crash, no undefined behaviour, no selector both hidden and excepted, nothing at all for
// an address that does not parse, and a script exactly when there is something to put into the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "adblock/cosmetic_filter_cache.hpp"
#include "adblock/engine.hpp"
#include "adblock/request.hpp"
#include "src/lib.hpp"
#include "src/skjold/kosmetisk_skript.hpp"

namespace {

std::shared_ptr<adblock::Engine> motor;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_resources(const adblock::CosmeticResources& r) {
  for (std::string_view selector : r.hide_selectors) check(!r.unhide_selectors.contains(selector));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto lister = tarvo::innebygde_lister();
  motor = tarvo::bygg_motor(lister);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view side_url(reinterpret_cast<const char*>(data), size);
  const adblock::CosmeticResources ressurser = motor->cosmetic_resources_for_url(side_url);
  check_resources(ressurser);
  if (!adblock::Request::parse(side_url, side_url, "document"))
    check(ressurser == adblock::CosmeticResources{});

  const std::string skript = tarvo::kosmetisk_skript(*motor, side_url);
  check(skript.empty() == (ressurser.hide_selectors.empty() && ressurser.inject_script.empty()));

  // The host-name lookup itself, with the generic selectors off so that only what the text names is found.
  check_resources(adblock::CosmeticFilterCache::resources_for_hostname(
      *motor->cosmetic_tables().root().cosmetic_filters(), motor->resource_store(), side_url, true));
  return 0;
}
