#include "src/kommando_ruter.hpp"

#include <array>
#include <cstring>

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

// A name compared with a literal of the same length: a fixed-width compare once inlined.
template <std::size_t N>
bool lik(std::string_view navn, const char (&literal)[N]) {
  return std::memcmp(navn.data(), literal, N - 1) == 0;
}

constexpr std::array<std::string_view, ANTALL_KOMMANDOER> NAVN = {
    "naviger",
    "tilbake",
    "frem",
    "last_paa_nytt",
    "ny_fane",
    "aapne_bokmerke_ny_fane",
    "bytt_fane",
    "lukk_fane",
    "hent_state",
    "nytt_vindu",
    "flytt_fane_til_nytt_vindu",
    "start_fane_drag",
    "gjenapne_lukket_fane",
    "vindu_maks_toggle",
    "hent_versjon",
    "hent_innstillinger",
    "lagre_innstillinger",
    "aapne_innstillinger_fane",
    "aapne_meny_popup",
    "meny_handlingvalgt",
    "hent_blokkert",
    "shield_status",
    "sett_shield",
    "aapne_skjold_panel",
    "hent_downloads",
    "pause_download",
    "fortsett_download",
    "avbryt_download",
    "fjern_download",
    "apne_download",
    "vis_download_i_explorer",
    "apne_downloads_fane",
    "hent_historikk",
    "fjern_historikk",
    "tom_historikk_eldre",
    "historikk_stat",
    "aapne_historikk_fane",
    "hent_grupper",
    "lag_gruppe",
    "fjern_gruppe",
    "omdop_gruppe",
    "legg_til_bokmerke",
    "hent_gruppe_bokmerker",
    "hent_alle_bokmerker",
    "fjern_bokmerke",
    "er_bokmerket",
    "aapne_bokmerker_fane",
    "aapne_bm_dropdown",
    "bm_popup_resize",
    "bm_aapne_url",
    "bm_varsle_endring",
    "aapne_gruppe_meny",
    "bm_lukk_popup",
    "hent_snapshot",
    "aapne_arkiv_fane",
    "oppdater_snapshot",
    "sok_bokmerker",
    "bm_aapne_arkiv",
    "hent_arkiv_bilde",
    "vindu_minimer",
    "vindu_lukk",
    "sjekk_oppdatering",
    "start_oppdatering",
};

}  // namespace

std::optional<Kommando> finn_kommando(std::string_view navn) {
  switch (navn.size()) {
    case 4:
      if (lik(navn, "frem")) return Kommando::frem;
      return std::nullopt;
    case 7:
      if (lik(navn, "naviger")) return Kommando::naviger;
      if (lik(navn, "tilbake")) return Kommando::tilbake;
      if (lik(navn, "ny_fane")) return Kommando::ny_fane;
      return std::nullopt;
    case 9:
      if (lik(navn, "bytt_fane")) return Kommando::bytt_fane;
      if (lik(navn, "lukk_fane")) return Kommando::lukk_fane;
      return std::nullopt;
    case 10:
      if (lik(navn, "hent_state")) return Kommando::hent_state;
      if (lik(navn, "nytt_vindu")) return Kommando::nytt_vindu;
      if (lik(navn, "lag_gruppe")) return Kommando::lag_gruppe;
      if (lik(navn, "vindu_lukk")) return Kommando::vindu_lukk;
      return std::nullopt;
    case 11:
      if (lik(navn, "sett_shield")) return Kommando::sett_shield;
      return std::nullopt;
    case 12:
      if (lik(navn, "hent_versjon")) return Kommando::hent_versjon;
      if (lik(navn, "hent_grupper")) return Kommando::hent_grupper;
      if (lik(navn, "fjern_gruppe")) return Kommando::fjern_gruppe;
      if (lik(navn, "omdop_gruppe")) return Kommando::omdop_gruppe;
      if (lik(navn, "er_bokmerket")) return Kommando::er_bokmerket;
      if (lik(navn, "bm_aapne_url")) return Kommando::bm_aapne_url;
      return std::nullopt;
    case 13:
      if (lik(navn, "last_paa_nytt")) return Kommando::last_paa_nytt;
      if (lik(navn, "hent_blokkert")) return Kommando::hent_blokkert;
      if (lik(navn, "shield_status")) return Kommando::shield_status;
      if (lik(navn, "apne_download")) return Kommando::apne_download;
      if (lik(navn, "bm_lukk_popup")) return Kommando::bm_lukk_popup;
      if (lik(navn, "hent_snapshot")) return Kommando::hent_snapshot;
      if (lik(navn, "sok_bokmerker")) return Kommando::sok_bokmerker;
      if (lik(navn, "vindu_minimer")) return Kommando::vindu_minimer;
      return std::nullopt;
    case 14:
      if (lik(navn, "hent_downloads")) return Kommando::hent_downloads;
      if (lik(navn, "pause_download")) return Kommando::pause_download;
      if (lik(navn, "fjern_download")) return Kommando::fjern_download;
      if (lik(navn, "hent_historikk")) return Kommando::hent_historikk;
      if (lik(navn, "historikk_stat")) return Kommando::historikk_stat;
      if (lik(navn, "fjern_bokmerke")) return Kommando::fjern_bokmerke;
      if (lik(navn, "bm_aapne_arkiv")) return Kommando::bm_aapne_arkiv;
      return std::nullopt;
    case 15:
      if (lik(navn, "start_fane_drag")) return Kommando::start_fane_drag;
      if (lik(navn, "avbryt_download")) return Kommando::avbryt_download;
      if (lik(navn, "fjern_historikk")) return Kommando::fjern_historikk;
      if (lik(navn, "bm_popup_resize")) return Kommando::bm_popup_resize;
      return std::nullopt;
    case 16:
      if (lik(navn, "aapne_meny_popup")) return Kommando::aapne_meny_popup;
      if (lik(navn, "aapne_arkiv_fane")) return Kommando::aapne_arkiv_fane;
      if (lik(navn, "hent_arkiv_bilde")) return Kommando::hent_arkiv_bilde;
      return std::nullopt;
    case 17:
      if (lik(navn, "vindu_maks_toggle")) return Kommando::vindu_maks_toggle;
      if (lik(navn, "fortsett_download")) return Kommando::fortsett_download;
      if (lik(navn, "legg_til_bokmerke")) return Kommando::legg_til_bokmerke;
      if (lik(navn, "aapne_bm_dropdown")) return Kommando::aapne_bm_dropdown;
      if (lik(navn, "bm_varsle_endring")) return Kommando::bm_varsle_endring;
      if (lik(navn, "aapne_gruppe_meny")) return Kommando::aapne_gruppe_meny;
      if (lik(navn, "oppdater_snapshot")) return Kommando::oppdater_snapshot;
      if (lik(navn, "sjekk_oppdatering")) return Kommando::sjekk_oppdatering;
      if (lik(navn, "start_oppdatering")) return Kommando::start_oppdatering;
      return std::nullopt;
    case 18:
      if (lik(navn, "hent_innstillinger")) return Kommando::hent_innstillinger;
      if (lik(navn, "meny_handlingvalgt")) return Kommando::meny_handlingvalgt;
      if (lik(navn, "aapne_skjold_panel")) return Kommando::aapne_skjold_panel;
      return std::nullopt;
    case 19:
      if (lik(navn, "lagre_innstillinger")) return Kommando::lagre_innstillinger;
      if (lik(navn, "apne_downloads_fane")) return Kommando::apne_downloads_fane;
      if (lik(navn, "tom_historikk_eldre")) return Kommando::tom_historikk_eldre;
      if (lik(navn, "hent_alle_bokmerker")) return Kommando::hent_alle_bokmerker;
      return std::nullopt;
    case 20:
      if (lik(navn, "gjenapne_lukket_fane")) return Kommando::gjenapne_lukket_fane;
      if (lik(navn, "aapne_historikk_fane")) return Kommando::aapne_historikk_fane;
      if (lik(navn, "aapne_bokmerker_fane")) return Kommando::aapne_bokmerker_fane;
      return std::nullopt;
    case 21:
      if (lik(navn, "hent_gruppe_bokmerker")) return Kommando::hent_gruppe_bokmerker;
      return std::nullopt;
    case 22:
      if (lik(navn, "aapne_bokmerke_ny_fane")) return Kommando::aapne_bokmerke_ny_fane;
      return std::nullopt;
    case 23:
      if (lik(navn, "vis_download_i_explorer")) return Kommando::vis_download_i_explorer;
      return std::nullopt;
    case 24:
      if (lik(navn, "aapne_innstillinger_fane")) return Kommando::aapne_innstillinger_fane;
      return std::nullopt;
    case 25:
      if (lik(navn, "flytt_fane_til_nytt_vindu")) return Kommando::flytt_fane_til_nytt_vindu;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string_view kommando_navn(Kommando kommando) { return NAVN[static_cast<std::size_t>(kommando)]; }

std::string hent_versjon(const shell::App& app) { return app.context().package.version.to_string(); }

bool kommando_ruter(shell::App& app, shell::InvokeRequest& kall) {
  std::optional<Kommando> kommando = finn_kommando(kall.command);
  if (!kommando) return false;

  // One case per command, in the order of the command table.
  switch (*kommando) {
    case Kommando::naviger:  // src/faner/fane.hpp
      return synkront(app, kall, naviger, arg::Tekst{"input"}, arg::Vindu{}, arg::App{});
    case Kommando::tilbake:  // src/faner/fane.hpp
      return synkront(app, kall, tilbake, arg::Vindu{}, arg::App{});
    case Kommando::frem:  // src/faner/fane.hpp
      return synkront(app, kall, frem, arg::Vindu{}, arg::App{});
    case Kommando::last_paa_nytt:  // src/faner/fane.hpp
      return synkront(app, kall, last_paa_nytt, arg::Vindu{}, arg::App{});
    case Kommando::ny_fane:  // src/faner/fane.hpp
      return synkront(app, kall, ny_fane, arg::Vindu{}, arg::App{});
    case Kommando::aapne_bokmerke_ny_fane:  // src/faner/fane.hpp
      return synkront(app, kall, aapne_bokmerke_ny_fane, arg::Tekst{"url"}, arg::Vindu{}, arg::App{});
    case Kommando::bytt_fane:  // src/faner/fane.hpp
      return synkront(app, kall, bytt_fane, arg::U32{"id"}, arg::Vindu{}, arg::App{});
    case Kommando::lukk_fane:  // src/faner/fane.hpp
      return synkront(app, kall, lukk_fane, arg::U32{"id"}, arg::Vindu{}, arg::App{});
    case Kommando::hent_state:  // src/faner/fane.hpp
      return synkront(app, kall, hent_state, arg::Vindu{}, arg::App{});
    case Kommando::nytt_vindu:  // src/faner/vindu.hpp
      return synkront(app, kall, nytt_vindu, arg::App{});
    case Kommando::flytt_fane_til_nytt_vindu:  // src/faner/fane_drag.hpp
      return synkront(app, kall, flytt_fane_til_nytt_vindu, arg::U32{"id"}, arg::App{});
    case Kommando::start_fane_drag:  // src/faner/fane_drag.hpp
      return synkront(app, kall, start_fane_drag, arg::U32{"id"}, arg::Tekst{"tittel"}, arg::Tekst{"favicon"},
                      arg::PilleListe{"pille"}, arg::App{});
    case Kommando::gjenapne_lukket_fane:  // src/faner/fane.hpp
      return synkront(app, kall, gjenapne_lukket_fane, arg::Vindu{}, arg::App{});
    case Kommando::vindu_maks_toggle:  // src/faner/vindu.hpp
      return synkront(app, kall, vindu_maks_toggle, arg::Vindu{});
    case Kommando::hent_versjon:
      return synkront(app, kall, hent_versjon, arg::App{});
    case Kommando::hent_innstillinger:  // src/felles/innstillinger.hpp
      return synkront(app, kall, hent_innstillinger, arg::App{});
    case Kommando::lagre_innstillinger:  // src/faner/fane_hooks.hpp (over src/felles/innstillinger.hpp)
      return synkront(app, kall, lagre_innstillinger_for_sidene, arg::Innstillingsverdi{"nye"}, arg::App{});
    case Kommando::aapne_innstillinger_fane:  // src/faner/intern_side.hpp
      return synkront(app, kall, aapne_innstillinger_fane, arg::Vindu{}, arg::App{});
    case Kommando::aapne_meny_popup:  // src/faner/meny.hpp
      return synkront(app, kall, aapne_meny_popup, arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{},
                      arg::App{});
    case Kommando::meny_handlingvalgt:  // src/faner/meny.hpp
      return synkront(app, kall, meny_handlingvalgt, arg::Tekst{"action"}, arg::App{});
    case Kommando::hent_blokkert:  // src/skjold/skjold.hpp
      return synkront(app, kall, hent_blokkert, arg::U32{"faneId"}, arg::App{});
    case Kommando::shield_status:  // src/skjold/skjold.hpp
      return synkront(app, kall, shield_status, arg::U32{"faneId"}, arg::App{});
    case Kommando::sett_shield:  // src/skjold/skjold.hpp
      return synkront(app, kall, sett_shield, arg::U32{"faneId"}, arg::Bool{"av"}, arg::App{});
    case Kommando::aapne_skjold_panel:  // src/skjold/skjold.hpp
      return synkront(app, kall, aapne_skjold_panel, arg::F64{"xLokal"}, arg::F64{"yLokal"},
                      arg::U32{"faneId"}, arg::Vindu{}, arg::App{});
    case Kommando::hent_downloads:  // src/faner/nedlasting.hpp
      return synkront(app, kall, hent_downloads, arg::App{});
    case Kommando::pause_download:  // src/faner/nedlasting.hpp
      return synkront(app, kall, pause_download, arg::U64{"id"}, arg::App{});
    case Kommando::fortsett_download:  // src/faner/nedlasting.hpp
      return synkront(app, kall, fortsett_download, arg::U64{"id"}, arg::App{});
    case Kommando::avbryt_download:  // src/faner/nedlasting.hpp
      return synkront(app, kall, avbryt_download, arg::U64{"id"}, arg::App{});
    case Kommando::fjern_download:  // src/faner/nedlasting.hpp
      return synkront(app, kall, fjern_download, arg::U64{"id"}, arg::App{});
    case Kommando::apne_download:  // src/faner/nedlasting.hpp
      return synkront(app, kall, apne_download, arg::U64{"id"}, arg::App{});
    case Kommando::vis_download_i_explorer:  // src/faner/nedlasting.hpp
      return synkront(app, kall, vis_download_i_explorer, arg::U64{"id"}, arg::App{});
    case Kommando::apne_downloads_fane:  // src/faner/nedlasting.hpp
      return synkront(app, kall, apne_downloads_fane, arg::Vindu{}, arg::App{});
    case Kommando::hent_historikk:  // src/bibliotek/historikk_cmd.hpp
      return synkront(app, kall, hent_historikk, arg::ValgfriTekst{"soke"}, arg::ValgfriI64{"limit"},
                      arg::App{});
    case Kommando::fjern_historikk:  // src/bibliotek/historikk_cmd.hpp
      return synkront(app, kall, fjern_historikk, arg::I64{"id"}, arg::App{});
    case Kommando::tom_historikk_eldre:  // src/bibliotek/historikk_cmd.hpp
      return synkront(app, kall, tom_historikk_eldre, arg::I64{"cutoffMs"}, arg::App{});
    case Kommando::historikk_stat:  // src/bibliotek/historikk_cmd.hpp
      return synkront(app, kall, historikk_stat, arg::App{});
    case Kommando::aapne_historikk_fane:  // src/faner/intern_side.hpp
      return synkront(app, kall, aapne_historikk_fane, arg::Vindu{}, arg::App{});
    case Kommando::hent_grupper:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, hent_grupper, arg::App{});
    case Kommando::lag_gruppe:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, lag_gruppe, arg::Tekst{"navn"}, arg::App{});
    case Kommando::fjern_gruppe:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, fjern_gruppe, arg::I64{"id"}, arg::App{});
    case Kommando::omdop_gruppe:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, omdop_gruppe, arg::I64{"id"}, arg::Tekst{"navn"}, arg::App{});
    case Kommando::legg_til_bokmerke:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, legg_til_bokmerke, arg::ValgfriI64{"gruppeId"}, arg::Tekst{"url"},
                      arg::Tekst{"tittel"}, arg::Tekst{"favicon"}, arg::App{});
    case Kommando::hent_gruppe_bokmerker:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, hent_gruppe_bokmerker, arg::I64{"gruppeId"}, arg::App{});
    case Kommando::hent_alle_bokmerker:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, hent_alle_bokmerker, arg::ValgfriTekst{"soke"}, arg::App{});
    case Kommando::fjern_bokmerke:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, fjern_bokmerke, arg::I64{"id"}, arg::App{});
    case Kommando::er_bokmerket:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, er_bokmerket, arg::Tekst{"url"}, arg::App{});
    case Kommando::aapne_bokmerker_fane:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, aapne_bokmerker_fane, arg::Vindu{}, arg::App{});
    case Kommando::aapne_bm_dropdown:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, aapne_bm_dropdown, arg::I64{"gruppeId"}, arg::Tekst{"navn"},
                      arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Tekst{"sideUrl"}, arg::Tekst{"sideTittel"},
                      arg::Tekst{"sideFavicon"}, arg::Vindu{}, arg::App{});
    case Kommando::bm_popup_resize:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, bm_popup_resize, arg::F64{"hoyde"}, arg::App{});
    case Kommando::bm_aapne_url:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, bm_aapne_url, arg::Tekst{"url"}, arg::App{});
    case Kommando::bm_varsle_endring:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, bm_varsle_endring, arg::App{});
    case Kommando::aapne_gruppe_meny:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, aapne_gruppe_meny, arg::I64{"gruppeId"}, arg::Tekst{"navn"},
                      arg::I64{"antall"}, arg::F64{"xLokal"}, arg::F64{"yLokal"}, arg::Vindu{}, arg::App{});
    case Kommando::bm_lukk_popup:  // src/bibliotek/bokmerker_cmd.hpp
      return synkront(app, kall, bm_lukk_popup, arg::App{});
    case Kommando::hent_snapshot:  // src/bibliotek/arkiv_cmd.hpp
      return synkront(app, kall, hent_snapshot, arg::I64{"id"}, arg::App{});
    case Kommando::aapne_arkiv_fane:  // src/bibliotek/arkiv_cmd.hpp
      return synkront(app, kall, aapne_arkiv_fane, arg::I64{"bokmerkeId"}, arg::Vindu{}, arg::App{});
    case Kommando::oppdater_snapshot:  // src/bibliotek/snapshot.hpp
      return synkront(app, kall, oppdater_snapshot, arg::I64{"bokmerkeId"}, arg::U32{"faneId"}, arg::App{});
    case Kommando::sok_bokmerker:  // src/bibliotek/bokmerker_cmd.hpp; answered from a thread of its own
      return sok_bokmerker_i_bakgrunnen(app, kall);
    case Kommando::bm_aapne_arkiv:  // src/bibliotek/arkiv_cmd.hpp
      return synkront(app, kall, bm_aapne_arkiv, arg::I64{"bokmerkeId"}, arg::App{});
    case Kommando::hent_arkiv_bilde:  // src/bibliotek/arkiv_bilder.hpp
      return synkront(app, kall, hent_arkiv_bilde, arg::I64{"bokmerkeId"}, arg::Storrelse{"n"}, arg::App{});
    case Kommando::vindu_minimer:  // src/faner/vindu.hpp
      return synkront(app, kall, vindu_minimer, arg::Vindu{});
    case Kommando::vindu_lukk:  // src/faner/vindu.hpp
      return synkront(app, kall, vindu_lukk, arg::Vindu{});
    case Kommando::sjekk_oppdatering:  // src/felles/updater.hpp
      return asynkront(app, kall, sjekk_oppdatering, arg::App{});
    case Kommando::start_oppdatering:  // src/felles/updater.hpp
      return asynkront(app, kall, start_oppdatering, arg::App{});
  }
  return false;
}

}  // namespace tarvo
