#include "src/faner/fane_hooks.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "embedded_data.hpp"
#include "shell/text.hpp"
#include "src/faner/fane.hpp"
#include "src/faner/fane_hooks_intern.hpp"
#include "src/faner/session.hpp"
#include "src/felles/adresse_grense.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/historikk_db_handle.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/felles/tittel.hpp"
#include "src/skjold/skjold.hpp"

namespace tarvo {

namespace {

// The back/forward position after one navigation call, from the calls alone (the first matching row wins).
void flytt_posisjon(FaneNav& nav) {
  if (!nav.startet) {
    nav.indeks = 0;
    nav.lengde = 1;
    nav.startet = true;
  } else if (nav.retning == -1 && nav.indeks > 0) {
    nav.indeks -= 1;
  } else if (nav.retning == 1 && nav.indeks + 1 < nav.lengde) {
    nav.indeks += 1;
  } else {
    // A new entry: whatever lay ahead of the old position is gone.
    nav.lengde = nav.indeks + 2;
    nav.indeks += 1;
  }
  nav.retning = 0;
}

// Whether `url` is one of the program's own pages (the local origin, without user or port).
bool er_lokal_adresse(const shell::App& app, std::string_view url) {
  const shell::PagePolicy& policy = app.policy();
  if (policy.is_local) return policy.is_local(url);
  const std::string opphav = policy.scheme + "://" + policy.host;
  if (url.size() < opphav.size()) return false;
  for (std::size_t i = 0; i < opphav.size(); ++i) {
    const auto a = static_cast<unsigned char>(url[i]);
    const auto b = static_cast<unsigned char>(opphav[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return url.size() == opphav.size() ||
         std::string_view("/?#").find(url[opphav.size()]) != std::string_view::npos;
}

// The address kept for a tab: its page address (an overlong one in its bounded form), or "" for the new-tab
// page (whose local address stays out of the address bar, the session and the shield commands).
std::string lagret_url(std::string_view url) {
  return er_nyfane_side(url) ? std::string() : kapp_adresse(url);
}

// Sends "fane-oppdatert" {"id", "kanGaFrem", "kanGaTilbake"} from the engine's history to the window's
// chrome; nothing when the shell cannot tell.
void send_motorens_nav_flagg(const shell::App& app, const std::string& vindu, std::uint32_t id,
                             const shell::WebView& webview) {
  const auto flagg = motorens_nav_flagg(webview);
  if (!flagg) return;
  emit_til_chrome(app, vindu, "fane-oppdatert",
                  nlohmann::json{{"id", id}, {"kanGaFrem", flagg->frem}, {"kanGaTilbake", flagg->tilbake}});
}

// The new-tab page's start-up call with the search template and language of the settings now:
// "window.__tarvoInit && window.__tarvoInit({ mal: "…", sprak: "…" });".
std::string nyfane_init_skript(const shell::App& app) {
  std::string mal;
  std::string sprak;
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) {
    mal = sokemal(**vakt);
    sprak = (*vakt)->sprak;
  } else {
    const Innstillinger standard;
    mal = sokemal(standard);
    sprak = standard.sprak;
  }
  return "window.__tarvoInit && window.__tarvoInit({ mal: " + sitert_literal(mal) +
         ", sprak: " + sitert_literal(sprak) + " });";
}

// Hands every tab that shows the new-tab page the settings' search template and language again. That page
// lives in a web-page tab, which may not subscribe to "sprak-endret"; this is how it follows a change.
void send_innstillinger_til_nyfane_sider(const shell::App& app) {
  std::vector<std::string> etiketter;
  if (auto vakt = app.state<Laas<AppState>>()->laas()) {
    for (const auto& [vindu, vs] : (*vakt)->vinduer) {
      for (const auto& [id, adresse] : vs.fane_urler) {
        if (adresse.empty()) etiketter.push_back(fane_etikett(id));
      }
    }
  }
  const std::string skript = nyfane_init_skript(app);
  for (const std::string& etikett : etiketter) {
    const auto webview = app.webview(etikett);
    if (!webview) continue;
    // Only a tab that does show the new-tab page; one that has just left it keeps its new page alone.
    if (const auto url = webview->url(); url && er_nyfane_side(*url)) (void)webview->eval(skript);
  }
}

// `paa_tittel_favicon`: the page `url` of tab `id` finished with the engine's title `tittel` (cut to
// MAKS_TITTEL_TEGN characters) and the result of FERDIG_SKRIPT. Unless that is a JSON string holding JSON
// text, nothing happens. Otherwise: when `logg_historikk` is on, the history database is open (HistorikkDb
// in the managed state) and `url` is not of the program's own origin, the visit is recorded (its outcome
// ignored); then "fane-oppdatert" {"id", "tittel"} goes to the window's chrome. The icon goes its own way
// (paa_ikon_endret). Main thread.
void paa_tittel_favicon(const shell::App& app, const std::string& url, const std::string& vindu,
                        std::uint32_t id, const std::string& tittel_inn, const std::string& resultat) {
  // The script's own JSON text, as a JSON string; anything else reports nothing.
  const nlohmann::json tekst = nlohmann::json::parse(resultat, nullptr, false);
  if (!tekst.is_string()) return;
  const nlohmann::json verdi = nlohmann::json::parse(tekst.get_ref<const std::string&>(), nullptr, false);
  if (verdi.is_discarded()) return;
  const std::string tittel = kapp_tittel(tittel_inn);
  // The visit, when history is kept and its database is open. The program's own pages (the new-tab page
  // among them) are no visits.
  bool logg = false;
  if (auto vakt = app.state<Laas<Innstillinger>>()->laas()) logg = (*vakt)->logg_historikk;
  if (logg && !er_lokal_adresse(app, url)) {
    if (const auto db = app.try_state<HistorikkDb>()) (void)db->logg_besok(url, tittel);
  }
  // The chrome shows the new title.
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"tittel", tittel}});
}

}  // namespace

std::optional<MotorNavFlagg> motorens_nav_flagg(const shell::WebView& webview) {
  const auto tilbake = webview.can_go_back();
  const auto frem = webview.can_go_forward();
  if (!tilbake || !frem) return std::nullopt;
  return MotorNavFlagg{*tilbake, *frem};
}

bool paa_navigasjon(const shell::App& app, const std::string& vindu, std::uint32_t id,
                    const std::string& url) {
  const auto laas = app.state<Laas<AppState>>();
  // Position and flags.
  bool kan_ga_tilbake = false;
  bool kan_ga_frem = false;
  if (auto vakt = laas->laas()) {
    const auto it = (*vakt)->vinduer.find(vindu);
    if (it != (*vakt)->vinduer.end()) {
      const auto nav = it->second.fane_nav.find(id);
      if (nav != it->second.fane_nav.end()) {
        flytt_posisjon(nav->second);
        kan_ga_tilbake = nav->second.indeks != 0;
        kan_ga_frem = nav->second.indeks + 1 < nav->second.lengde;
      }
    }
  }
  // The shield's view of the tab: the address being loaded (its requests come before it commits),
  // nothing blocked yet.
  if (auto vakt = app.state<FaneUrlKart>()->laas()) (**vakt)[id] = kapp_adresse(url);
  if (auto vakt = app.state<BlokkertTellingKart>()->laas()) (**vakt)[id] = 0;
  if (auto vakt = app.state<BlokkertListeKart>()->laas()) (**vakt)[id].clear();
  // The chrome hears the history flags and the reset count; the address only once it is shown.
  emit_til_chrome(
      app, vindu, "fane-oppdatert",
      nlohmann::json{
          {"blokkertAntall", 0}, {"id", id}, {"kanGaFrem", kan_ga_frem}, {"kanGaTilbake", kan_ga_tilbake}});
  return true;
}

void paa_adresse_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                        const shell::WebView& webview, const std::string& url) {
  // The address the chrome shows: empty for the new-tab page. Everything the program keeps of it is
  // bounded, however long an address the page gave itself.
  const std::string bundet = kapp_adresse(url);
  const std::string lagret = er_nyfane_side(url) ? std::string() : bundet;
  bool kan_ga_tilbake = false;
  bool kan_ga_frem = false;
  if (auto vakt = app.state<Laas<AppState>>()->laas()) {
    const auto it = (*vakt)->vinduer.find(vindu);
    if (it != (*vakt)->vinduer.end()) {
      it->second.fane_urler[id] = lagret;
      if (const auto nav = it->second.fane_nav.find(id); nav != it->second.fane_nav.end()) {
        kan_ga_tilbake = nav->second.indeks != 0;
        kan_ga_frem = nav->second.indeks + 1 < nav->second.lengde;
      }
    }
  }
  if (auto vakt = app.state<FaneUrlKart>()->laas()) (**vakt)[id] = bundet;
  // The engine's history where it can tell: it knows what the page's own moves added.
  if (const auto motor = motorens_nav_flagg(webview)) {
    kan_ga_tilbake = motor->tilbake;
    kan_ga_frem = motor->frem;
  }
  emit_til_chrome(
      app, vindu, "fane-oppdatert",
      nlohmann::json{
          {"id", id}, {"kanGaFrem", kan_ga_frem}, {"kanGaTilbake", kan_ga_tilbake}, {"url", lagret}});
  lagre_session(app);
}

std::string_view tittel_demper_skript() { return data::tittel_demper; }

void paa_side_krasjet(const shell::App& app, const std::string& vindu, std::uint32_t id, FaneMinne& minne) {
  minne.krasjet = true;
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"krasjet", true}});
}

void paa_side_lastet(const shell::App& app, const std::string& vindu, std::uint32_t id,
                     shell::WebView& webview, const std::string& url, shell::PageLoadEvent hendelse,
                     std::shared_ptr<FaneMinne> minne) {
  if (hendelse == shell::PageLoadEvent::started) {
    // From the new document on, the engine's own history is right; it corrects what the navigation hook
    // counted (a reload or a redirect is no step back).
    send_motorens_nav_flagg(app, vindu, id, webview);
    if (minne) minne->dokument_siden_navigasjon = true;
  }
  // A page shows again where the process had died (a load after the crash has a process again).
  if (minne && minne->krasjet) {
    minne->krasjet = false;
    emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"krasjet", false}});
  }
  // The shield's part: the consent script, then the page's cosmetic style sheet.
  skjold_paa_side_lastet(app, webview, kapp_adresse(url));
  // The new-tab page gets the search template and language of the settings at every load.
  if (er_nyfane_side(url)) (void)webview.eval(nyfane_init_skript(app));
  // Once the page is there: its title, for the tab strip and the history. A navigation that
  // made no document (answered with no content, stopped, turned into a download) ends too, with the old
  // page still shown: that is no visit. The engine may tell of a download after the load's end, so that is
  // asked only once the script has answered.
  if (hendelse != shell::PageLoadEvent::finished) return;
  if (minne && !minne->dokument_siden_navigasjon) {
    // The shield's view goes back to the page still shown.
    if (const auto vist = webview.url(); vist && !vist->empty()) {
      if (auto vakt = app.state<FaneUrlKart>()->laas()) (**vakt)[id] = kapp_adresse(*vist);
    }
    return;
  }
  // The title as the engine has it at the end of this load, carried with its own answer for a tab that has
  // moved on by then. A tab still showing this page reports the title the engine has when the answer comes:
  // the page may have retitled itself meanwhile (the new-tab page takes the interface's language just
  // after its load), and that newer title has reached the chrome already, so an older one sent now would
  // stay in the tab strip.
  std::string tittel = webview.title().value_or("");
  auto svar = [app, url, vindu, id, minne, etikett = webview.label(),
               tittel = std::move(tittel)](std::string resultat) {
    if (minne && minne->var_nedlasting(url)) return;
    std::string naa = tittel;
    if (const auto visning = app.webview(etikett)) {
      if (const auto vist = visning->url(); vist && *vist == url) {
        if (auto t = visning->title()) naa = std::move(*t);
      }
    }
    paa_tittel_favicon(app, url, vindu, id, naa, resultat);
  };
  (void)webview.eval_isolated_with_result(std::string(FERDIG_SKRIPT), std::move(svar));
}

std::expected<void, std::string> lagre_innstillinger_for_sidene(Innstillinger nye, shell::App& app) {
  auto r = lagre_innstillinger(std::move(nye), app);
  if (r) send_innstillinger_til_nyfane_sider(app);
  return r;
}

void FaneMinne::husk_nedlasting(std::string url) {
  if (nedlastinger.size() >= MAKS) nedlastinger.erase(nedlastinger.begin());
  nedlastinger.push_back(std::move(url));
}

bool FaneMinne::var_nedlasting(std::string_view url) {
  const auto it = std::find(nedlastinger.begin(), nedlastinger.end(), url);
  if (it == nedlastinger.end()) return false;
  nedlastinger.erase(it);
  return true;
}

void paa_nedlasting_i_fane(const shell::App& app, const std::string& vindu, std::uint32_t id,
                           const shell::WebView& webview, const std::string& url, FaneMinne& minne) {
  minne.husk_nedlasting(url);
  // The page the tab still shows; a download never commits.
  const std::string vist = webview.url().value_or("");
  const std::string lagret_vist = lagret_url(vist);
  // The shield's view had the download's address since the navigation began.
  if (auto vakt = app.state<FaneUrlKart>()->laas()) {
    const auto it = (**vakt).find(id);
    if (it != (**vakt).end() && it->second == kapp_adresse(url) && !vist.empty())
      it->second = kapp_adresse(vist);
  }
  bool tilbake = false;
  if (auto vakt = app.state<Laas<AppState>>()->laas()) {
    const auto it = (*vakt)->vinduer.find(vindu);
    if (it != (*vakt)->vinduer.end()) {
      const auto adresse = it->second.fane_urler.find(id);
      if (adresse != it->second.fane_urler.end() && adresse->second == lagret_url(url) &&
          adresse->second != lagret_vist) {
        adresse->second = lagret_vist;
        tilbake = true;
      }
    }
  }
  if (!tilbake) return;
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"url", lagret_vist}});
  send_motorens_nav_flagg(app, vindu, id, webview);
  lagre_session(app);
}

void paa_tittel_endret(const shell::App& app, const std::string& vindu, std::uint32_t id,
                       const std::string& tittel) {
  emit_til_chrome(app, vindu, "fane-oppdatert", nlohmann::json{{"id", id}, {"tittel", kapp_tittel(tittel)}});
}

std::string sitert_literal(std::string_view tekst) {
  std::string ut = "\"";
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    const auto b = static_cast<unsigned char>(tekst[i]);
    switch (b) {
      case '"':
        ut += "\\\"";
        continue;
      case '\\':
        ut += "\\\\";
        continue;
      case '\t':
        ut += "\\t";
        continue;
      case '\r':
        ut += "\\r";
        continue;
      case '\n':
        ut += "\\n";
        continue;
      case '\0':
        ut += "\\0";
        continue;
      default:
        break;
    }
    if (b < 0x20 || b == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", b);
      ut += buf;
    } else if (char32_t kode = 0; shell::utf8_decode(tekst.substr(i), kode) == 2 && kode <= 0x9F) {
      // C1 controls (U+0080..U+009F).
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(kode));
      ut += buf;
      ++i;
    } else {
      ut.push_back(static_cast<char>(b));
    }
  }
  ut.push_back('"');
  return ut;
}

}  // namespace tarvo
