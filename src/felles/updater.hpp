// The update commands: whether a newer release is offered, and downloading and installing it with progress
// events. Both run as tasks on the worker pool (they wait on the network) and use the shell's update
// facility, which reads its manifest address, trusted authorities and public key from the Context.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace tarvo {

inline constexpr const char* INGEN_OPPDATERING = "ingen oppdatering tilgjengelig";
inline constexpr const char* OPPDATERER_IKKE = "the updater is not set up";
inline constexpr const char* PROGRESS_HENDELSE = "oppdatering-progress";
inline constexpr const char* INSTALLERER_HENDELSE = "oppdatering-installerer";

// The answer of sjekk_oppdatering when a release is offered: {"versjon", "naavarende"} in this order.
struct OppdateringInfo {
  std::string versjon;     // the offered version
  std::string naavarende;  // the running version
};
void to_json(nlohmann::ordered_json& j, const OppdateringInfo& info);

// The payload of "oppdatering-progress": {"mottatt", "total"} in this order; total 0 when the server
// announced no length.
struct OppdateringProgress {
  std::uint64_t mottatt = 0;
  std::uint64_t total = 0;
};
std::string progress_json(const OppdateringProgress& progress);

// Asks the facility whether a newer release is offered: its info, null when none is, or the facility's error
// text (also OPPDATERER_IKKE when no facility is registered). Blocks on the network: workers only.
std::expected<std::optional<OppdateringInfo>, std::string> sjekk_oppdatering(shell::App& app);

// Checks again, then downloads the offered release, sending "oppdatering-progress" to every web view for each
// received piece and "oppdatering-installerer" once the download is complete, and has the facility verify
// and start the installer, after which the program ends (exit code 0) through the shell. Errors:
// INGEN_OPPDATERING when nothing is offered, else the facility's text. Workers only.
std::expected<void, std::string> start_oppdatering(shell::App& app);

}  // namespace tarvo
