#include "src/skjold/adblock_com.hpp"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "adblock/request.hpp"
#include "adblock/utils.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/logg.hpp"
#include "src/skjold/adblock_com_intern.hpp"

namespace tarvo {

namespace {

// A broken count lock means a holder failed half-way through a count: the counts can no longer be trusted
// and the program stops.
[[noreturn]] void intern_feil(std::string_view melding) {
  logg_linje(melding);
  std::abort();
}

// `laas_telling`.
BlokkertTellingKart::Vakt laas_telling(std::expected<BlokkertTellingKart::Vakt, std::string> resultat) {
  if (!resultat) intern_feil("telling-mutex");
  return std::move(*resultat);
}

std::string id_prefiks(std::uint32_t fane_id) { return "[adblock-com][" + std::to_string(fane_id) + "] "; }

// The settings say the shield is off for the page's site. Settings that are missing or broken count as on:
// the request then goes to the engine. The list itself is read afresh for every request.
bool shield_av_for_side(const AdblockKontekst& k, const std::string& side) {
  if (side.empty()) return false;
  AdblockKontekst::SideMinne& minne = k.side_minne;
  if (minne.side != side) {
    minne.domene = utled_domene(side);
    minne.side = side;
  }
  if (!minne.domene || !k.innstillinger) return false;
  return er_shield_av(*minne.domene, *k.innstillinger) == ShieldAvSvar::listet;
}

// Counts the block and records its host for the tab. Gives the new count.
std::uint32_t tell_blokkering(const AdblockKontekst& k, const std::string& adresse) {
  std::uint32_t antall = 0;
  {
    auto vakt = laas_telling(k.telling->laas());
    antall = ++(*vakt)[k.fane_id];
  }
  // The host for the list: the whole address when it has none.
  std::string vert = adresse;
  if (const auto tolket = parse_url(adresse)) {
    if (auto v = url_vert(*tolket)) vert = std::move(*v);
  }
  if (auto vakt = k.liste->laas()) {
    std::vector<std::string>& liste = (**vakt)[k.fane_id];
    if (liste.size() < MAKS_BLOKKERTE_VERTER) liste.push_back(std::move(vert));
  }
  return antall;
}

void send_telling(const shell::App& app, const std::string& maal, std::uint32_t fane_id,
                  std::uint32_t antall) {
  // Keys in byte order, as the chrome page expects of every tab payload.
  (void)app.emit_to(
      maal, "fane-oppdatert",
      "{\"blokkertAntall\":" + std::to_string(antall) + ",\"id\":" + std::to_string(fane_id) + "}");
}

// The new count to the chrome: the first block after a quiet while at once, those that follow within the
// interval together at its end, with the count as it stands then. A page that blocks thousands of requests
// within a second (one of thousands of frames) would otherwise send the chrome an event for each, and keep
// both the main thread and the chrome's page busy with them.
void meld_telling(const AdblockKontekst& k, std::uint32_t antall) {
  AdblockKontekst::TellingUt& ut = *k.telling_ut;
  if (ut.venter) return;  // the waiting send reads the count when it goes
  const auto naa = std::chrono::steady_clock::now();
  if (!ut.aapen_til || naa >= *ut.aapen_til) {
    ut.aapen_til = naa + TELLING_INTERVALL;
    send_telling(k.app, k.maal, k.fane_id, antall);
    return;
  }
  ut.venter = true;
  k.app.post_main_after(
      std::chrono::ceil<std::chrono::milliseconds>(*ut.aapen_til - naa),
      [app = k.app, maal = k.maal, fane_id = k.fane_id, telling = k.telling, ut = k.telling_ut] {
        ut->venter = false;
        ut->aapen_til = std::chrono::steady_clock::now() + TELLING_INTERVALL;
        std::uint32_t naa_antall = 0;
        {
          auto vakt = laas_telling(telling->laas());
          const auto it = vakt->find(fane_id);
          if (it != vakt->end()) naa_antall = it->second;
        }
        send_telling(app, maal, fane_id, naa_antall);
      });
}

}  // namespace

std::string_view ressurs_type_tekst(int verdi) {
  for (const RessursKontekstRad& rad : RESSURS_KONTEKST_TABELL) {
    if (rad.verdi == verdi) return rad.type;
  }
  return "other";
}

std::string_view ressurs_type_tekst(shell::ResourceContext kontekst) {
  return ressurs_type_tekst(static_cast<int>(kontekst));
}

std::optional<std::string> url_vert(const Url& url) {
  if (url.host.empty()) return std::nullopt;
  return url.host;
}

std::optional<std::string> utled_domene(std::string_view adresse) {
  const auto tolket = parse_url(adresse);
  if (!tolket) return std::nullopt;
  std::optional<std::string> vert = url_vert(*tolket);
  if (!vert) return std::nullopt;
  // No domain from the lookup (address literals, names without a dot, a host that is a public suffix):
  // the offset is 0 and the whole host is the site.
  return vert->substr(adblock::registrable_domain_offset(*vert));
}

ShieldAvSvar er_shield_av(std::string_view domene, Laas<Innstillinger>& innstillinger) {
  auto vakt = innstillinger.laas();
  if (!vakt) return ShieldAvSvar::laas_forgiftet;
  for (const std::string& av : (*vakt)->shield_av) {
    if (av == domene) return ShieldAvSvar::listet;
  }
  return ShieldAvSvar::ikke_listet;
}

std::string blokkert_logglinje(std::uint32_t fane_id, std::string_view type, std::string_view adresse) {
  std::string linje = "[adblock][" + std::to_string(fane_id) + "] [";
  linje.append(type);
  if (type.size() < 8) linje.append(8 - type.size(), ' ');
  linje.append("] ");
  linje.append(kutt_ved_tegngrense(adresse, LOGG_ADRESSE_MAKS));
  return linje;
}

shell::Result<void> paa_ressurs_forespurt(const AdblockKontekst& k, shell::WebResourceRequest& foresporsel) {
  // The address; a failure goes back to the engine.
  shell::Result<std::string> adresse = foresporsel.uri();
  if (!adresse) return std::unexpected(adresse.error());
  // The type; an unreadable context is "other".
  const shell::Result<shell::ResourceContext> kontekst = foresporsel.context();
  const std::string_view type = ressurs_type_tekst(kontekst ? static_cast<int>(*kontekst) : 0);
  // The tab's page.
  std::string side;
  if (auto vakt = k.fane_urler->laas()) {
    const auto it = (*vakt)->find(k.fane_id);
    if (it != (*vakt)->end()) side = it->second;
  }
  // Page and frame documents are never blocked.
  if (type == "document") return {};
  // The user switched the shield off for this site.
  if (shield_av_for_side(k, side)) return {};
  // The engine; an address it cannot parse passes.
  const auto request = adblock::Request::parse(*adresse, side, type);
  if (!request) return {};
  if (!k.motor->check_request(*request).matched) return {};
  // Blocked.
  if (auto svar = foresporsel.respond(BLOKKERT_STATUS, BLOKKERT_GRUNN, ""); !svar) {
    return std::unexpected(svar.error());
  }
  // Counted and listed for the tab's shield panel.
  meld_telling(k, tell_blokkering(k, *adresse));
  logg_linje(blokkert_logglinje(k.fane_id, type, *adresse));
  return {};
}

void koble_web_resource_requested(shell::NativeWebView& native, AdblockKontekst kontekst) {
  const std::uint32_t fane_id = kontekst.fane_id;
  // Every address and every resource kind: the engine filters nothing by itself.
  auto lagt_til =
      native.add_web_resource_requested([k = std::move(kontekst)](shell::WebResourceRequest& foresporsel) {
        return paa_ressurs_forespurt(k, foresporsel);
      });
  if (!lagt_til) logg_linje(id_prefiks(fane_id) + "add_WebResourceRequested: " + lagt_til.error().text);
}

void registrer_adblock_com(const shell::WebView& webview, std::uint32_t fane_id,
                           std::shared_ptr<FaneUrlKart> fane_urler,
                           std::shared_ptr<const adblock::Engine> motor,
                           std::shared_ptr<BlokkertTellingKart> telling,
                           std::shared_ptr<BlokkertListeKart> liste, const shell::App& app,
                           std::string_view vindu) {
  AdblockKontekst kontekst{app,
                           chrome_etikett(vindu),
                           std::move(fane_urler),
                           std::move(motor),
                           std::move(telling),
                           std::move(liste),
                           fane_id,
                           app.try_state<Laas<Innstillinger>>()};
  // A refusal means the web view is gone: nothing to shield.
  (void)webview.with_native([k = std::move(kontekst)](shell::NativeWebView& native) mutable {
    koble_web_resource_requested(native, std::move(k));
  });
}

void registrer_adblock_com(const shell::App& app, const shell::WebView& webview, std::uint32_t fane_id,
                           std::string_view vindu) {
  auto fane_urler = app.try_state<FaneUrlKart>();
  auto motor = app.try_state<adblock::Engine>();
  auto telling = app.try_state<BlokkertTellingKart>();
  auto liste = app.try_state<BlokkertListeKart>();
  // An application without a filter engine (a test harness of the tab code) has tabs without a shield.
  if (!fane_urler || !motor || !telling || !liste) return;
  registrer_adblock_com(webview, fane_id, std::move(fane_urler), std::move(motor), std::move(telling),
                        std::move(liste), app, vindu);
}

}  // namespace tarvo
