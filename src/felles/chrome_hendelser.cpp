#include "src/felles/chrome_hendelser.hpp"

#include <utility>

#include "src/felles/json.hpp"

namespace tarvo {

std::string chrome_etikett(std::string_view vindu) {
  std::string etikett(vindu);
  etikett.append("-chrome");
  return etikett;
}

void emit_til_chrome(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                     nlohmann::json payload) {
  // The result is dropped on purpose: nobody waits for the chrome page to hear it.
  (void)app.emit_to(chrome_etikett(vindu), hendelse, kompakt_json(payload));
}

void emit_til_chrome_tekst(const shell::App& app, std::string_view vindu, std::string_view hendelse,
                           std::string_view tekst) {
  (void)app.emit_to(chrome_etikett(vindu), hendelse, json_streng(tekst));
}

}  // namespace tarvo
