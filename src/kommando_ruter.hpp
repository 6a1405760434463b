// The program's one command handler: the page commands by name, each taken to its body through the wrapper
// of src/felles/kommando_innpakning.hpp.
//
// The name is looked up in the command table, one row per page command (63 of them), byte for byte and
// case-sensitively; a name that is not in it is not handled and the shell answers "Command {} not found".
// Two commands (sjekk_oppdatering, start_oppdatering) run as tasks on the worker pool and answer when they
// end, and sok_bokmerker answers from a thread of its own; every other one answers before the router
// returns.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/handles.hpp"
#include "src/felles/kommando_argumenter.hpp"

namespace tarvo {

struct KommandoRad;

// A row's wrapper: reads the command's arguments from the request as the row's parameters say, calls the
// command's body and answers through the request's responder. Returns true once it has taken the
// responder (it then answers exactly once, now or from a task).
using KommandoOmslag = bool (*)(const KommandoRad& rad, shell::App& app, shell::InvokeRequest& kall);

// The most parameters one command takes, the window and the application included.
inline constexpr std::size_t MAKS_KOMMANDOPARAMETRE = 10;

// One row of the command table: a page command's name, its parameters (kind and key, in the order its
// body takes them and its wrapper reads them) and two wrappers made from the same parameters: `omslag`,
// around the command's body, which the router calls; and `bare_les`, around a body that takes the
// arguments read and does nothing with them (it answers null), for the checks that a page's call is read
// as the row says, which must not carry the command out.
struct KommandoRad {
  std::string_view navn;
  KommandoOmslag omslag = nullptr;
  KommandoOmslag bare_les = nullptr;
  std::array<KommandoParameter, MAKS_KOMMANDOPARAMETRE> parameterplass{};
  std::size_t antall_parametre = 0;

  std::span<const KommandoParameter> parametre() const { return {parameterplass.data(), antall_parametre}; }
};

// The command table: every page command, one row each, sorted by name (byte order).
std::span<const KommandoRad> kommando_tabell();

// The row whose name is exactly `navn` (byte for byte, case-sensitive), or null. A binary search of the
// sorted table; allocates and hashes nothing.
const KommandoRad* finn_kommando(std::string_view navn);

// The command handler the shell calls on the main thread for every own command that passed the access
// check. True when the command is one of ours and built: it has then taken the responder and answers
// exactly once (now, or from its task). False leaves the request untouched.
bool kommando_ruter(shell::App& app, shell::InvokeRequest& kall);

// `hent_versjon`: the program's version as semantic-version text ("0.2.0"), from the Context.
std::string hent_versjon(const shell::App& app);

}  // namespace tarvo
