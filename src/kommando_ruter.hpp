// The program's one command handler: the page commands by name, each taken to its body through the wrapper
// of src/felles/kommando_innpakning.hpp.
//
// The name is looked up in the command table, one row per page command (63 of them), byte for byte and
// case-sensitively; a name that is not in it is not handled and the shell answers "Command {} not found".
// Two commands (sjekk_oppdatering, start_oppdatering) run as tasks on the worker pool and answer when they
// end, and sok_bokmerker answers from a thread of its own; every other one answers before the router
// returns.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/handles.hpp"

namespace tarvo {

// One row of the command table: a page command's name and its wrapper, which reads the command's arguments
// from the request, calls the command's body and answers through the request's responder. The wrapper
// returns true once it has taken the responder (it then answers exactly once, now or from a task).
using KommandoOmslag = bool (*)(shell::App& app, shell::InvokeRequest& kall);
struct KommandoRad {
  std::string_view navn;
  KommandoOmslag omslag = nullptr;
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
