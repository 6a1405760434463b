// Feeds one page call (a command name and its payload) through the router's argument readers the way the
// router's wrapper reads them: the payload indexed once, then the keyed parameters of the command's row in
// the router's table, in order, stopping at the first that fails. Every reader is then also run on every
// member the payload holds. Checks what must hold for any input: no crash, no undefined behaviour, every
// failure is the full error text for the page, and every value read is the one the payload text says.
// fuzz_kommando_kall sends the same calls through the shell's command path.
//
// Input: the command name, then '\n' and the JSON payload. An input without '\n' is a call with a bytes
// payload.
#include "src/felles/kommando_argumenter.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/kommando_lesing.hpp"
#include "src/felles/json.hpp"
#include "src/kommando_ruter.hpp"

using namespace kommando_lesing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t skille = input.find('\n');
  const std::string_view navn = input.substr(0, skille);
  const bool bytes = skille == std::string_view::npos;
  const std::string_view payload = bytes ? std::string_view{} : input.substr(skille + 1);

  // The router's name lookup agrees with the command table.
  const tarvo::KommandoRad* kommando = tarvo::finn_kommando(navn);
  if (kommando) check(kommando->navn == navn);

  const KallArgumenter argumenter =
      bytes ? KallArgumenter::fra_bytes() : KallArgumenter::fra_json_tekst(payload);

  // The command's own parameters, as its row declares them, in order, up to the first failure; an unknown
  // name reads nothing.
  if (kommando) {
    for (const tarvo::KommandoParameter& p : kommando->parametre()) {
      if (!tarvo::fra_payload(p.slag)) continue;
      if (les(p.slag, ArgumentPunkt{navn, p.nokkel, argumenter})) break;
    }
  }

  // Every reader on every member of the payload, under this command name.
  if (!bytes) {
    std::vector<std::string> nokler;
    const bool objekt = [&] {
      // The members' keys, decoded, found by reading the payload as a strict object; the index's own view of
      // them is private.
      auto dom = tarvo::les_json_strengt(payload);
      if (!dom || !dom->is_object()) return false;
      for (const auto& [nokkel, verdi] : dom->items()) nokler.push_back(nokkel);
      return true;
    }();
    if (objekt) {
      for (const std::string& nokkel : nokler) {
        for (ArgSlag slag : ALLE_SLAG) les(slag, ArgumentPunkt{navn, nokkel, argumenter});
      }
    }
  }
  for (ArgSlag slag : ALLE_SLAG) les(slag, ArgumentPunkt{navn, "x", argumenter});
  return 0;
}
