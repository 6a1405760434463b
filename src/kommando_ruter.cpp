#include "src/kommando_ruter.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "kontekst/kontekst.hpp"
#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/arkiv_cmd.hpp"
#include "src/bibliotek/bokmerker_cmd.hpp"
#include "src/bibliotek/historikk_cmd.hpp"
#include "src/bibliotek/snapshot.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/fane_drag.hpp"
#include "src/faner/fane_hooks.hpp"
#include "src/faner/intern_side.hpp"
#include "src/faner/meny.hpp"
#include "src/faner/nedlasting.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/kommando_innpakning.hpp"
#include "src/felles/updater.hpp"
#include "src/skjold/skjold.hpp"

namespace tarvo {
namespace {

// The command table: one row per page command, its name and its wrapper, which reads the command's
// arguments in the order its body takes them and answers with the body's result. The rows stand in the
// order of the command list; a new command is one row here and its body in its module. Every command
// answers before its wrapper returns but these: sok_bokmerker answers from a thread of its own, and
// sjekk_oppdatering and start_oppdatering run as tasks on the worker pool and answer when they end.
constexpr KommandoRad RADER[] = {
    {"naviger",
     [](auto& app, auto& kall) {
       return synkront(app, kall, naviger, arg::Tekst{"input"}, arg::Vindu{}, arg::App{});
     }},
    {"tilbake", [](auto& app, auto& kall) { return synkront(app, kall, tilbake, arg::Vindu{}, arg::App{}); }},
    {"frem", [](auto& app, auto& kall) { return synkront(app, kall, frem, arg::Vindu{}, arg::App{}); }},
    {"last_paa_nytt",
     [](auto& app, auto& kall) { return synkront(app, kall, last_paa_nytt, arg::Vindu{}, arg::App{}); }},
    {"ny_fane", [](auto& app, auto& kall) { return synkront(app, kall, ny_fane, arg::Vindu{}, arg::App{}); }},
    {"aapne_bokmerke_ny_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_bokmerke_ny_fane, arg::Tekst{"url"}, arg::Vindu{}, arg::App{});
     }},
    {"bytt_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, bytt_fane, arg::U32{"id"}, arg::Vindu{}, arg::App{});
     }},
    {"lukk_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, lukk_fane, arg::U32{"id"}, arg::Vindu{}, arg::App{});
     }},
    {"hent_state",
     [](auto& app, auto& kall) { return synkront(app, kall, hent_state, arg::Vindu{}, arg::App{}); }},
    {"nytt_vindu", [](auto& app, auto& kall) { return synkront(app, kall, nytt_vindu, arg::App{}); }},
    {"flytt_fane_til_nytt_vindu",
     [](auto& app, auto& kall) {
       return synkront(app, kall, flytt_fane_til_nytt_vindu, arg::U32{"id"}, arg::App{});
     }},
    {"start_fane_drag",
     [](auto& app, auto& kall) {
       return synkront(app, kall, start_fane_drag, arg::U32{"id"}, arg::Tekst{"tittel"},
                       arg::Tekst{"favicon"}, arg::PilleListe{"pille"}, arg::App{});
     }},
    {"gjenapne_lukket_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, gjenapne_lukket_fane, arg::Vindu{}, arg::App{});
     }},
    {"vindu_maks_toggle",
     [](auto& app, auto& kall) { return synkront(app, kall, vindu_maks_toggle, arg::Vindu{}); }},
    {"hent_versjon", [](auto& app, auto& kall) { return synkront(app, kall, hent_versjon, arg::App{}); }},
    {"hent_innstillinger",
     [](auto& app, auto& kall) { return synkront(app, kall, hent_innstillinger, arg::App{}); }},
    {"lagre_innstillinger",
     [](auto& app, auto& kall) {
       return synkront(app, kall, lagre_innstillinger_for_sidene, arg::Innstillingsverdi{"nye"}, arg::App{});
     }},
    {"aapne_innstillinger_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_innstillinger_fane, arg::Vindu{}, arg::App{});
     }},
    {"aapne_meny_popup",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_meny_popup, arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{},
                       arg::App{});
     }},
    {"meny_handlingvalgt",
     [](auto& app, auto& kall) {
       return synkront(app, kall, meny_handlingvalgt, arg::Tekst{"action"}, arg::App{});
     }},
    {"hent_blokkert",
     [](auto& app, auto& kall) {
       return synkront(app, kall, hent_blokkert, arg::U32{"faneId"}, arg::App{});
     }},
    {"shield_status",
     [](auto& app, auto& kall) {
       return synkront(app, kall, shield_status, arg::U32{"faneId"}, arg::App{});
     }},
    {"sett_shield",
     [](auto& app, auto& kall) {
       return synkront(app, kall, sett_shield, arg::U32{"faneId"}, arg::Bool{"av"}, arg::App{});
     }},
    {"aapne_skjold_panel",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_skjold_panel, arg::F64{"xLokal"}, arg::F64{"yLokal"},
                       arg::U32{"faneId"}, arg::Vindu{}, arg::App{});
     }},
    {"hent_downloads", [](auto& app, auto& kall) { return synkront(app, kall, hent_downloads, arg::App{}); }},
    {"pause_download",
     [](auto& app, auto& kall) { return synkront(app, kall, pause_download, arg::U64{"id"}, arg::App{}); }},
    {"fortsett_download",
     [](auto& app, auto& kall) {
       return synkront(app, kall, fortsett_download, arg::U64{"id"}, arg::App{});
     }},
    {"avbryt_download",
     [](auto& app, auto& kall) { return synkront(app, kall, avbryt_download, arg::U64{"id"}, arg::App{}); }},
    {"fjern_download",
     [](auto& app, auto& kall) { return synkront(app, kall, fjern_download, arg::U64{"id"}, arg::App{}); }},
    {"apne_download",
     [](auto& app, auto& kall) { return synkront(app, kall, apne_download, arg::U64{"id"}, arg::App{}); }},
    {"vis_download_i_explorer",
     [](auto& app, auto& kall) {
       return synkront(app, kall, vis_download_i_explorer, arg::U64{"id"}, arg::App{});
     }},
    {"apne_downloads_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, apne_downloads_fane, arg::Vindu{}, arg::App{});
     }},
    {"hent_historikk",
     [](auto& app, auto& kall) {
       return synkront(app, kall, hent_historikk, arg::ValgfriTekst{"soke"}, arg::ValgfriI64{"limit"},
                       arg::App{});
     }},
    {"fjern_historikk",
     [](auto& app, auto& kall) { return synkront(app, kall, fjern_historikk, arg::I64{"id"}, arg::App{}); }},
    {"tom_historikk_eldre",
     [](auto& app, auto& kall) {
       return synkront(app, kall, tom_historikk_eldre, arg::I64{"cutoffMs"}, arg::App{});
     }},
    {"historikk_stat", [](auto& app, auto& kall) { return synkront(app, kall, historikk_stat, arg::App{}); }},
    {"aapne_historikk_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_historikk_fane, arg::Vindu{}, arg::App{});
     }},
    {"hent_grupper", [](auto& app, auto& kall) { return synkront(app, kall, hent_grupper, arg::App{}); }},
    {"lag_gruppe",
     [](auto& app, auto& kall) { return synkront(app, kall, lag_gruppe, arg::Tekst{"navn"}, arg::App{}); }},
    {"fjern_gruppe",
     [](auto& app, auto& kall) { return synkront(app, kall, fjern_gruppe, arg::I64{"id"}, arg::App{}); }},
    {"omdop_gruppe",
     [](auto& app, auto& kall) {
       return synkront(app, kall, omdop_gruppe, arg::I64{"id"}, arg::Tekst{"navn"}, arg::App{});
     }},
    {"legg_til_bokmerke",
     [](auto& app, auto& kall) {
       return synkront(app, kall, legg_til_bokmerke, arg::ValgfriI64{"gruppeId"}, arg::Tekst{"url"},
                       arg::Tekst{"tittel"}, arg::Tekst{"favicon"}, arg::App{});
     }},
    {"hent_gruppe_bokmerker",
     [](auto& app, auto& kall) {
       return synkront(app, kall, hent_gruppe_bokmerker, arg::I64{"gruppeId"}, arg::App{});
     }},
    {"hent_alle_bokmerker",
     [](auto& app, auto& kall) {
       return synkront(app, kall, hent_alle_bokmerker, arg::ValgfriTekst{"soke"}, arg::App{});
     }},
    {"fjern_bokmerke",
     [](auto& app, auto& kall) { return synkront(app, kall, fjern_bokmerke, arg::I64{"id"}, arg::App{}); }},
    {"er_bokmerket",
     [](auto& app, auto& kall) { return synkront(app, kall, er_bokmerket, arg::Tekst{"url"}, arg::App{}); }},
    {"aapne_bokmerker_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_bokmerker_fane, arg::Vindu{}, arg::App{});
     }},
    {"aapne_bm_dropdown",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_bm_dropdown, arg::I64{"gruppeId"}, arg::Tekst{"navn"},
                       arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Tekst{"sideUrl"},
                       arg::Tekst{"sideTittel"}, arg::Tekst{"sideFavicon"}, arg::Vindu{}, arg::App{});
     }},
    {"bm_popup_resize",
     [](auto& app, auto& kall) {
       return synkront(app, kall, bm_popup_resize, arg::F64{"hoyde"}, arg::App{});
     }},
    {"bm_aapne_url",
     [](auto& app, auto& kall) { return synkront(app, kall, bm_aapne_url, arg::Tekst{"url"}, arg::App{}); }},
    {"bm_varsle_endring",
     [](auto& app, auto& kall) { return synkront(app, kall, bm_varsle_endring, arg::App{}); }},
    {"aapne_gruppe_meny",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_gruppe_meny, arg::I64{"gruppeId"}, arg::Tekst{"navn"},
                       arg::I64{"antall"}, arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{}, arg::App{});
     }},
    {"bm_lukk_popup", [](auto& app, auto& kall) { return synkront(app, kall, bm_lukk_popup, arg::App{}); }},
    {"hent_snapshot",
     [](auto& app, auto& kall) { return synkront(app, kall, hent_snapshot, arg::I64{"id"}, arg::App{}); }},
    {"aapne_arkiv_fane",
     [](auto& app, auto& kall) {
       return synkront(app, kall, aapne_arkiv_fane, arg::I64{"bokmerkeId"}, arg::Vindu{}, arg::App{});
     }},
    {"oppdater_snapshot",
     [](auto& app, auto& kall) {
       return synkront(app, kall, oppdater_snapshot, arg::I64{"bokmerkeId"}, arg::U32{"faneId"}, arg::App{});
     }},
    {"sok_bokmerker", [](auto& app, auto& kall) { return sok_bokmerker_i_bakgrunnen(app, kall); }},
    {"bm_aapne_arkiv",
     [](auto& app, auto& kall) {
       return synkront(app, kall, bm_aapne_arkiv, arg::I64{"bokmerkeId"}, arg::App{});
     }},
    {"hent_arkiv_bilde",
     [](auto& app, auto& kall) {
       return synkront(app, kall, hent_arkiv_bilde, arg::I64{"bokmerkeId"}, arg::Storrelse{"n"}, arg::App{});
     }},
    {"vindu_minimer", [](auto& app, auto& kall) { return synkront(app, kall, vindu_minimer, arg::Vindu{}); }},
    {"vindu_lukk", [](auto& app, auto& kall) { return synkront(app, kall, vindu_lukk, arg::Vindu{}); }},
    {"sjekk_oppdatering",
     [](auto& app, auto& kall) { return asynkront(app, kall, sjekk_oppdatering, arg::App{}); }},
    {"start_oppdatering",
     [](auto& app, auto& kall) { return asynkront(app, kall, start_oppdatering, arg::App{}); }},
};

// The rows sorted by name at compile time, for the binary search of finn_kommando.
constexpr auto TABELL = [] {
  std::array<KommandoRad, std::size(RADER)> t{};
  std::copy(std::begin(RADER), std::end(RADER), t.begin());
  std::sort(t.begin(), t.end(), [](const KommandoRad& a, const KommandoRad& b) { return a.navn < b.navn; });
  return t;
}();

static_assert(std::adjacent_find(TABELL.begin(), TABELL.end(),
                                 [](const KommandoRad& a, const KommandoRad& b) {
                                   return a.navn == b.navn;
                                 }) == TABELL.end(),
              "two rows of the command table carry one name");
static_assert(std::none_of(TABELL.begin(), TABELL.end(), [](const KommandoRad& r) { return r.navn.empty(); }),
              "every row of the command table has a name");
// That every row has a wrapper is checked by the table's unit test, not here: with the null-pointer
// sanitizers on (the asan build), g++ does not take a function's address for non-null in a constant
// expression, so a static assertion on it would not compile there.

}  // namespace

std::span<const KommandoRad> kommando_tabell() { return TABELL; }

const KommandoRad* finn_kommando(std::string_view navn) {
  const auto* rad = std::lower_bound(TABELL.begin(), TABELL.end(), navn,
                                     [](const KommandoRad& r, std::string_view n) { return r.navn < n; });
  if (rad == TABELL.end() || rad->navn != navn) return nullptr;
  return rad;
}

std::string hent_versjon(const shell::App& app) { return app.context().package.version.to_string(); }

bool kommando_ruter(shell::App& app, shell::InvokeRequest& kall) {
  const KommandoRad* rad = finn_kommando(kall.command);
  return rad != nullptr && rad->omslag(app, kall);
}

}  // namespace tarvo
