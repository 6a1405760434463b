// Feeds one settings-file text through the settings reader (what start-up does with innstillinger.json).
// Checks what must hold for any input: no crash, no undefined behaviour, and a record once read is written
// and read back unchanged, in the file form and in the reply form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/felles/innstillinger.hpp"
#include "src/felles/json.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tekst(reinterpret_cast<const char*>(data), size);
  const std::optional<tarvo::Innstillinger> inn = tarvo::tolk_innstillinger_fil(tekst);
  if (!inn) return 0;
  const std::string fil = tarvo::innstillinger_fil_tekst(*inn);
  check(tarvo::tolk_innstillinger_fil(fil) == *inn);
  const auto svar = tarvo::les_json_strengt(tarvo::innstillinger_svar_tekst(*inn));
  check(svar.has_value());
  const auto fra_svar = tarvo::innstillinger_fra_json(*svar);
  check(fra_svar.has_value() && *fra_svar == *inn);
  // The rules that turn settings into addresses take any record.
  (void)tarvo::sokemal(*inn);
  (void)tarvo::adresse_til_url(inn->sok_egendefinert, *inn);
  return 0;
}
