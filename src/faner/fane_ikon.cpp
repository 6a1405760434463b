#include "src/faner/fane_ikon.hpp"

#include <nlohmann/json.hpp>

#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/ikon.hpp"

namespace tarvo {

void paa_ikon_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     const std::vector<std::uint8_t>& png) {
  nlohmann::json favicon = nullptr;
  if (auto adresse = ikon_data_adresse(png)) favicon = std::move(*adresse);
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"favicon", std::move(favicon)}, {"id", id}});
}

}  // namespace tarvo
