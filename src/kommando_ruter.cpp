#include "src/kommando_ruter.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <tuple>
#include <utility>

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

// The specs of a row's parameters, made again from the row.
template <class... Spec, std::size_t... I>
std::tuple<Spec...> specs_av(const KommandoRad& rad, std::index_sequence<I...>) {
  return {Spec::fra(rad.parameterplass[I])...};
}

// The wrapper of a row: its parameters' specs, then run as `Kjoring` says.
template <class Kjoring, class... Spec>
bool omslag_for(const KommandoRad& rad, shell::App& app, shell::InvokeRequest& kall) {
  return std::apply([&](const Spec&... spec) { return Kjoring::kjor(app, kall, spec...); },
                    specs_av<Spec...>(rad, std::index_sequence_for<Spec...>{}));
}

// The same reading around a body that takes whatever was read and does nothing with it.
constexpr auto TAR_IMOT = [](auto&&...) {};
template <class... Spec>
bool bare_les_for(const KommandoRad& rad, shell::App& app, shell::InvokeRequest& kall) {
  return std::apply([&](const Spec&... spec) { return synkront(app, kall, TAR_IMOT, spec...); },
                    specs_av<Spec...>(rad, std::index_sequence_for<Spec...>{}));
}

// A row of the table: command `navn`, run as `Kjoring` says, with the parameters `spec`.
template <class Kjoring, class... Spec>
constexpr KommandoRad rad(std::string_view navn, Spec... spec) {
  static_assert(sizeof...(Spec) <= MAKS_KOMMANDOPARAMETRE, "more parameters than a row holds");
  return KommandoRad{.navn = navn,
                     .omslag = &omslag_for<Kjoring, Spec...>,
                     .bare_les = &bare_les_for<Spec...>,
                     .parameterplass = {spec.parameter()...},
                     .antall_parametre = sizeof...(Spec)};
}

// The command table: one row per page command, its name, how it runs and its parameters in the order its
// body takes them (each with its key, for those the page gives); the row's wrappers are made from them.
// The rows stand in the order of the command list; a new command is one row here and its body in its
// module. Every command answers before its wrapper returns but these: sok_bokmerker answers from a thread
// of its own, and sjekk_oppdatering and start_oppdatering run as tasks on the worker pool and answer when
// they end.
constexpr KommandoRad RADER[] = {
    rad<Synkront<naviger>>("naviger", arg::Tekst{"input"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<tilbake>>("tilbake", arg::Vindu{}, arg::App{}),
    rad<Synkront<frem>>("frem", arg::Vindu{}, arg::App{}),
    rad<Synkront<last_paa_nytt>>("last_paa_nytt", arg::Vindu{}, arg::App{}),
    rad<Synkront<ny_fane>>("ny_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<aapne_bokmerke_ny_fane>>("aapne_bokmerke_ny_fane", arg::Tekst{"url"}, arg::Vindu{},
                                          arg::App{}),
    rad<Synkront<bytt_fane>>("bytt_fane", arg::U32{"id"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<lukk_fane>>("lukk_fane", arg::U32{"id"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<hent_state>>("hent_state", arg::Vindu{}, arg::App{}),
    rad<Synkront<nytt_vindu>>("nytt_vindu", arg::App{}),
    rad<Synkront<flytt_fane_til_nytt_vindu>>("flytt_fane_til_nytt_vindu", arg::U32{"id"}, arg::App{}),
    rad<Synkront<start_fane_drag>>("start_fane_drag", arg::U32{"id"}, arg::Tekst{"tittel"},
                                   arg::Tekst{"favicon"}, arg::PilleListe{"pille"}, arg::App{}),
    rad<Synkront<gjenapne_lukket_fane>>("gjenapne_lukket_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<vindu_maks_toggle>>("vindu_maks_toggle", arg::Vindu{}),
    rad<Synkront<hent_versjon>>("hent_versjon", arg::App{}),
    rad<Synkront<hent_innstillinger>>("hent_innstillinger", arg::App{}),
    rad<Synkront<lagre_innstillinger_for_sidene>>("lagre_innstillinger", arg::Innstillingsverdi{"nye"},
                                                  arg::App{}),
    rad<Synkront<aapne_innstillinger_fane>>("aapne_innstillinger_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<aapne_meny_popup>>("aapne_meny_popup", arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{},
                                    arg::App{}),
    rad<Synkront<meny_handlingvalgt>>("meny_handlingvalgt", arg::Tekst{"action"}, arg::App{}),
    rad<Synkront<hent_blokkert>>("hent_blokkert", arg::U32{"faneId"}, arg::App{}),
    rad<Synkront<shield_status>>("shield_status", arg::U32{"faneId"}, arg::App{}),
    rad<Synkront<sett_shield>>("sett_shield", arg::U32{"faneId"}, arg::Bool{"av"}, arg::App{}),
    rad<Synkront<aapne_skjold_panel>>("aapne_skjold_panel", arg::F64{"xLokal"}, arg::F64{"yLokal"},
                                      arg::U32{"faneId"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<hent_downloads>>("hent_downloads", arg::App{}),
    rad<Synkront<pause_download>>("pause_download", arg::U64{"id"}, arg::App{}),
    rad<Synkront<fortsett_download>>("fortsett_download", arg::U64{"id"}, arg::App{}),
    rad<Synkront<avbryt_download>>("avbryt_download", arg::U64{"id"}, arg::App{}),
    rad<Synkront<fjern_download>>("fjern_download", arg::U64{"id"}, arg::App{}),
    rad<Synkront<apne_download>>("apne_download", arg::U64{"id"}, arg::App{}),
    rad<Synkront<vis_download_i_explorer>>("vis_download_i_explorer", arg::U64{"id"}, arg::App{}),
    rad<Synkront<apne_downloads_fane>>("apne_downloads_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<hent_historikk>>("hent_historikk", arg::ValgfriTekst{"soke"}, arg::ValgfriI64{"limit"},
                                  arg::App{}),
    rad<Synkront<fjern_historikk>>("fjern_historikk", arg::I64{"id"}, arg::App{}),
    rad<Synkront<tom_historikk_eldre>>("tom_historikk_eldre", arg::I64{"cutoffMs"}, arg::App{}),
    rad<Synkront<historikk_stat>>("historikk_stat", arg::App{}),
    rad<Synkront<aapne_historikk_fane>>("aapne_historikk_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<hent_grupper>>("hent_grupper", arg::App{}),
    rad<Synkront<lag_gruppe>>("lag_gruppe", arg::Tekst{"navn"}, arg::App{}),
    rad<Synkront<fjern_gruppe>>("fjern_gruppe", arg::I64{"id"}, arg::App{}),
    rad<Synkront<omdop_gruppe>>("omdop_gruppe", arg::I64{"id"}, arg::Tekst{"navn"}, arg::App{}),
    rad<Synkront<legg_til_bokmerke>>("legg_til_bokmerke", arg::ValgfriI64{"gruppeId"}, arg::Tekst{"url"},
                                     arg::Tekst{"tittel"}, arg::Tekst{"favicon"}, arg::App{}),
    rad<Synkront<hent_gruppe_bokmerker>>("hent_gruppe_bokmerker", arg::I64{"gruppeId"}, arg::App{}),
    rad<Synkront<hent_alle_bokmerker>>("hent_alle_bokmerker", arg::ValgfriTekst{"soke"}, arg::App{}),
    rad<Synkront<fjern_bokmerke>>("fjern_bokmerke", arg::I64{"id"}, arg::App{}),
    rad<Synkront<er_bokmerket>>("er_bokmerket", arg::Tekst{"url"}, arg::App{}),
    rad<Synkront<aapne_bokmerker_fane>>("aapne_bokmerker_fane", arg::Vindu{}, arg::App{}),
    rad<Synkront<aapne_bm_dropdown>>(
        "aapne_bm_dropdown", arg::I64{"gruppeId"}, arg::Tekst{"navn"}, arg::F64{"xLokal"}, arg::F64{"yLokal"},
        arg::Tekst{"sideUrl"}, arg::Tekst{"sideTittel"}, arg::Tekst{"sideFavicon"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<bm_popup_resize>>("bm_popup_resize", arg::F64{"hoyde"}, arg::App{}),
    rad<Synkront<bm_aapne_url>>("bm_aapne_url", arg::Tekst{"url"}, arg::App{}),
    rad<Synkront<bm_varsle_endring>>("bm_varsle_endring", arg::App{}),
    rad<Synkront<aapne_gruppe_meny>>("aapne_gruppe_meny", arg::I64{"gruppeId"}, arg::Tekst{"navn"},
                                     arg::I64{"antall"}, arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{},
                                     arg::App{}),
    rad<Synkront<bm_lukk_popup>>("bm_lukk_popup", arg::App{}),
    rad<Synkront<hent_snapshot>>("hent_snapshot", arg::I64{"id"}, arg::App{}),
    rad<Synkront<aapne_arkiv_fane>>("aapne_arkiv_fane", arg::I64{"bokmerkeId"}, arg::Vindu{}, arg::App{}),
    rad<Synkront<oppdater_snapshot>>("oppdater_snapshot", arg::I64{"bokmerkeId"}, arg::U32{"faneId"},
                                     arg::App{}),
    rad<Egen<sok_bokmerker_i_bakgrunnen>>("sok_bokmerker", arg::Tekst{"q"}, arg::App{}),
    rad<Synkront<bm_aapne_arkiv>>("bm_aapne_arkiv", arg::I64{"bokmerkeId"}, arg::App{}),
    rad<Synkront<hent_arkiv_bilde>>("hent_arkiv_bilde", arg::I64{"bokmerkeId"}, arg::Storrelse{"n"},
                                    arg::App{}),
    rad<Synkront<vindu_minimer>>("vindu_minimer", arg::Vindu{}),
    rad<Synkront<vindu_lukk>>("vindu_lukk", arg::Vindu{}, arg::App{}),
    rad<Asynkront<sjekk_oppdatering>>("sjekk_oppdatering", arg::App{}),
    rad<Asynkront<start_oppdatering>>("start_oppdatering", arg::App{}),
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
// That every row has its wrappers the row maker sees to, and the table's unit test checks: with the
// null-pointer sanitizers on (the asan build), g++ does not take a function's address for non-null in a
// constant expression, so a static assertion on it would not compile there.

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
  return rad != nullptr && rad->omslag(*rad, app, kall);
}

}  // namespace tarvo
