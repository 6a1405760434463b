// The program's one command handler: the page commands by name, each taken to its body through the wrapper
// of src/felles/kommando_innpakning.hpp.
//
// The name is compared byte for byte, case-sensitively, with the 63 command names; a name that is not one
// of them, or whose body is not part of the program yet, is not handled and the shell answers
// "Command {} not found". Two commands (sjekk_oppdatering, start_oppdatering) run as tasks on the worker
// pool and answer when they end; every other one answers before the router returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/handles.hpp"

namespace tarvo {

// The page commands, in the order of the command table.
enum class Kommando : std::uint8_t {
  naviger,
  tilbake,
  frem,
  last_paa_nytt,
  ny_fane,
  aapne_bokmerke_ny_fane,
  bytt_fane,
  lukk_fane,
  hent_state,
  nytt_vindu,
  flytt_fane_til_nytt_vindu,
  start_fane_drag,
  gjenapne_lukket_fane,
  vindu_maks_toggle,
  hent_versjon,
  hent_innstillinger,
  lagre_innstillinger,
  aapne_innstillinger_fane,
  aapne_meny_popup,
  meny_handlingvalgt,
  hent_blokkert,
  shield_status,
  sett_shield,
  aapne_skjold_panel,
  hent_downloads,
  pause_download,
  fortsett_download,
  avbryt_download,
  fjern_download,
  apne_download,
  vis_download_i_explorer,
  apne_downloads_fane,
  hent_historikk,
  fjern_historikk,
  tom_historikk_eldre,
  historikk_stat,
  aapne_historikk_fane,
  hent_grupper,
  lag_gruppe,
  fjern_gruppe,
  omdop_gruppe,
  legg_til_bokmerke,
  hent_gruppe_bokmerker,
  hent_alle_bokmerker,
  fjern_bokmerke,
  er_bokmerket,
  aapne_bokmerker_fane,
  aapne_bm_dropdown,
  bm_popup_resize,
  bm_aapne_url,
  bm_varsle_endring,
  aapne_gruppe_meny,
  bm_lukk_popup,
  hent_snapshot,
  aapne_arkiv_fane,
  oppdater_snapshot,
  sok_bokmerker,
  bm_aapne_arkiv,
  hent_arkiv_bilde,
  vindu_minimer,
  vindu_lukk,
  sjekk_oppdatering,
  start_oppdatering
};
inline constexpr std::size_t ANTALL_KOMMANDOER = 63;

// The command with exactly this name, or none. Switches on the length first (4 to 25 bytes; no command is
// 5, 6 or 8 bytes long), then compares the few names of that length; allocates and hashes nothing.
std::optional<Kommando> finn_kommando(std::string_view navn);
std::string_view kommando_navn(Kommando kommando);

// The command handler the shell calls on the main thread for every own command that passed the access
// check. True when the command is one of ours and built: it has then taken the responder and answers
// exactly once (now, or from its task). False leaves the request untouched.
bool kommando_ruter(shell::App& app, shell::InvokeRequest& kall);

// `hent_versjon`: the program's version as semantic-version text ("0.2.0"), from the Context.
std::string hent_versjon(const shell::App& app);

}  // namespace tarvo
