#include "src/faner/fane_drag.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "src/faner/fane.hpp"
#include "src/faner/fane_drag_intern.hpp"
#include "src/felles/ikon.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/logg.hpp"
#include "src/felles/pill_dropp_handle.hpp"
#include "src/felles/popup.hpp"
#include "src/felles/state.hpp"
#include "src/felles/url.hpp"

namespace tarvo {

namespace {

std::unexpected<std::string> feil(std::string tekst) { return std::unexpected(std::move(tekst)); }

std::atomic<std::size_t> g_aktive_sporinger{0};

// The tab as the move and the drag find it: its window, its web-view label, and the labels of every window.
struct FunnetFane {
  std::string vindu;
  std::string etikett;
  std::vector<std::string> alle_vinduer;
};

// The checks both commands make, in their order, with each command's own wording for the last two.
std::expected<FunnetFane, std::string> finn_flyttbar_fane(const shell::App& app, std::uint32_t id,
                                                          std::string_view ikke_nettside,
                                                          std::string_view eneste) {
  auto vakt = app.state<Laas<AppState>>()->laas();
  if (!vakt) return feil(vakt.error());
  FunnetFane funnet;
  std::size_t antall = 0;
  bool fant = false;
  for (const auto& [etikett, vs] : (*vakt)->vinduer) {
    const auto it = vs.fane_etiketter.find(id);
    if (it == vs.fane_etiketter.end()) continue;
    funnet.vindu = etikett;
    funnet.etikett = it->second;
    antall = vs.fane_etiketter.size();
    fant = true;
    break;
  }
  if (!fant) return feil("fane finnes ikke");
  if (!funnet.etikett.starts_with("fane-")) return feil(std::string(ikke_nettside));
  if (antall < 2) return feil(std::string(eneste));
  for (const auto& [etikett, vs] : (*vakt)->vinduer) funnet.alle_vinduer.push_back(etikett);
  return funnet;
}

// The tab's live address (not the registry's), read from its web view. A tab made a moment ago (a link
// that opened it) has committed nothing yet: the address it was asked to load stands in. The new-tab page
// moves as the new-tab page, never as the local address it is served under (a tab cannot open that). The
// address leaves without its user name and password: it becomes another window's tab or a bookmark.
std::expected<std::string, std::string> live_adresse(const shell::App& app, const std::string& etikett) {
  const auto webview = app.webview(etikett);
  if (!webview) return feil("fant ingen URL for fanen");
  auto url = webview_url(*webview);
  if (url && url->empty()) {
    if (auto bedt = webview->requested_url()) url = std::move(*bedt);
  }
  if (!url || url->empty()) return feil("fant ingen URL for fanen");
  if (er_nyfane_side(*url)) return std::string(NYFANE_ADRESSE);
  return uten_brukerinfo(*url);
}

std::int32_t metter(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The window of ours under the cursor (its top-level window), as the desktop reports it.
shell::NativeWindowId vindu_under(const shell::App& app, shell::PhysicalPoint punkt) {
  return app.top_level_at(punkt);
}

// Closes the ghost when one is there; errors dropped.
void lukk_ghost(const shell::App& app) {
  if (const auto ghost = app.window(DRAG_GHOST)) (void)ghost->close();
}

}  // namespace

PillSkjermRekt pill_paa_skjermen(const PillRekt& pill, const VinduPosisjon& vindu) {
  const double px = vindu.x;
  const double py = vindu.y;
  const double s = vindu.skala;
  return {pill.gruppe_id, px + pill.x * s, py + pill.y * s, px + (pill.x + pill.w) * s,
          py + (pill.y + pill.h) * s};
}

std::optional<std::int64_t> pill_under(const std::vector<PillSkjermRekt>& pille, double x, double y) {
  for (const PillSkjermRekt& p : pille) {
    if (p.inneholder(x, y)) return p.gruppe_id;
  }
  return std::nullopt;
}

std::string ghost_adresse(std::string_view tittel, std::string_view favicon) {
  return "drag-ghost.html?t=" + prosent_kod(tittel) + "&f=" + prosent_kod(favicon);
}

bool over_drop_maal(const DragSporing& d, shell::NativeWindowId under, double x, double y) {
  if (under == shell::NativeWindowId::none) return false;
  if (under == d.kilde_hwnd) return pill_under(d.pille, x, y).has_value();
  return std::find(d.andre_vinduer.begin(), d.andre_vinduer.end(), under) != d.andre_vinduer.end();
}

SlippHandling slipp_handling(const std::optional<std::string>& maal, std::string_view kilde,
                             const std::optional<VinduPosisjon>& kilde_posisjon, double y) {
  // Over the desktop, another program or a popup of ours: torn off where it was dropped.
  if (!maal) return SlippHandling::riv_av;
  if (*maal != kilde) return SlippHandling::flytt;
  // Over its own window: the page area tears it off, the chrome cancels. Without the window's position
  // the two cannot be told apart, and nothing happens.
  if (!kilde_posisjon) return SlippHandling::ingenting;
  if (y >= static_cast<double>(kilde_posisjon->y) + CHROME_HOYDE * kilde_posisjon->skala) {
    return SlippHandling::riv_av;
  }
  return SlippHandling::ingenting;
}

SkjermPunkt riv_av_posisjon(double x, double y) {
  return {std::max(x - RIV_AV_FORSKYVNING.x, 0.0), std::max(y - RIV_AV_FORSKYVNING.y, 0.0)};
}

// ---- Moving to a new window ----

std::expected<void, std::string> flytt_fane_til_nytt_vindu(std::uint32_t id, shell::App& app) {
  const auto funnet = finn_flyttbar_fane(app, id, "kan bare flytte vanlige nettsidefaner",
                                         "kan ikke flytte den eneste fanen i vinduet");
  if (!funnet) return std::unexpected(funnet.error());
  auto url = live_adresse(app, funnet->etikett);
  if (!url) return std::unexpected(url.error());
  app.spawn([app, url = std::move(*url), vindu = funnet->vindu, id] {
    flytt_fane_til_nytt_vindu_oppgave(app, url, vindu, id);
  });
  return {};
}

void flytt_fane_til_nytt_vindu_oppgave(const shell::App& app, const std::string& url,
                                       const std::string& vindu, std::uint32_t id) {
  if (auto r = aapne_nytt_vindu(app, url, std::nullopt); !r) {
    logg_linje("[flytt-fane] kunne ikke åpne nytt vindu: " + r.error());
    return;
  }
  if (auto r = lukk_fane_i(app, vindu, id); !r) {
    logg_linje("[flytt-fane] kunne ikke lukke originalfane: " + r.error());
  }
}

// ---- Starting a drag ----

std::expected<void, std::string> start_fane_drag(std::uint32_t id, std::string tittel, std::string favicon,
                                                 std::vector<PillRekt> pille, shell::App& app) {
  const auto funnet = finn_flyttbar_fane(app, id, "kan bare dra vanlige nettsidefaner",
                                         "kan ikke dra den eneste fanen i vinduet");
  if (!funnet) return std::unexpected(funnet.error());
  auto url = live_adresse(app, funnet->etikett);
  if (!url) return std::unexpected(url.error());

  DragSporing d{.app = app,
                .fane_id = id,
                .vindu = funnet->vindu,
                .url = std::move(*url),
                .tittel = std::move(tittel),
                // The ghost and a bookmark made by dropping the tab on a pill show only an icon the program
                // made; a page-named address never reaches a page.
                .favicon = vist_ikon(favicon),
                .pille = {},
                .andre_vinduer = {},
                .kilde_hwnd = shell::NativeWindowId::none,
                .ferdig = std::make_shared<std::atomic<bool>>(false)};
  const auto kilde = app.window(funnet->vindu);
  if (kilde) d.kilde_hwnd = vindu_hwnd(*kilde).value_or(shell::NativeWindowId::none);
  for (const std::string& etikett : funnet->alle_vinduer) {
    if (etikett == funnet->vindu) continue;
    const auto vindu = app.window(etikett);
    if (!vindu) continue;
    if (const auto hwnd = vindu_hwnd(*vindu)) d.andre_vinduer.push_back(*hwnd);
  }
  // The pills on the screen; without the window's position there are no pill targets.
  if (kilde) {
    if (const auto posisjon = vindu_posisjon_og_skala(*kilde)) {
      for (const PillRekt& p : pille) d.pille.push_back(pill_paa_skjermen(p, *posisjon));
    }
  }
  start_drag_sporing(std::move(d));
  return {};
}

void start_drag_sporing(DragSporing d) {
  const shell::App app = d.app;
  const std::string adresse = ghost_adresse(d.tittel, d.favicon);
  std::shared_ptr<const std::atomic<bool>> ferdig = d.ferdig;
  ++g_aktive_sporinger;
  try {
    std::thread(drag_sporing_traad, std::move(d)).detach();
  } catch (const std::system_error& e) {
    --g_aktive_sporinger;
    logg_linje(std::string("[drag] kunne ikke starte sporingen: ") + e.what());
    return;
  }
  app.spawn([app, adresse, ferdig] { lag_drag_ghost(app, adresse, ferdig); });
}

void lag_drag_ghost(const shell::App& app, const std::string& adresse,
                    std::shared_ptr<const std::atomic<bool>> ferdig) {
  // One ghost at a time: one left from an earlier drag goes first.
  lukk_ghost(app);
  const auto ghost =
      app.build_window(popup_spek(DRAG_GHOST, "Drag", GHOST_STORRELSE, std::nullopt, adresse,
                                  {.gjennomsiktig = true, .fokus = false, .mus_gjennom = true}));
  if (!ghost) {
    logg_linje("[ghost] build feilet: " + ghost.error().text);
    return;
  }
  // Mouse input, and the question which window lies under the cursor, pass through it.
  (void)ghost->set_ignore_cursor_events(true);
  // A drag that ended before its ghost was built would leave it standing; this one window goes.
  if (ferdig && ferdig->load()) (void)ghost->close();
}

std::string glod_skript(bool paa) {
  return std::string("window.settMaal&&(window.settMaal(") + (paa ? "true" : "false") + "),true)";
}

std::size_t aktive_drag_sporinger() { return g_aktive_sporinger.load(); }

void drag_sporing_traad(DragSporing d) {
  const shell::App& app = d.app;
  int runde = 0;
  bool vist = false;
  bool sist_maal = false;
  // What the ghost page has taken of the glow (it starts without), and how many answers are awaited.
  struct Glod {
    std::atomic<int> tatt{0};
    std::atomic<int> venter{0};
  };
  const auto glod = std::make_shared<Glod>();
  while (app.left_button_down()) {
    if (++runde > DRAG_MAKS_RUNDER) break;
    if (const auto markor = app.cursor_position()) {
      const double x = markor->x;
      const double y = markor->y;
      const bool over_maal = over_drop_maal(d, vindu_under(app, *markor), x, y);
      if (const auto ghost = app.window(DRAG_GHOST)) {
        (void)ghost->set_position({metter(std::int64_t{markor->x} + GHOST_FORSKYVNING.x),
                                   metter(std::int64_t{markor->y} + GHOST_FORSKYVNING.y)});
        if (!vist) (void)ghost->show();
        // The glow goes to the page when it changes, and again while the page has not taken it: a ghost
        // page still loading has no settMaal yet, and would otherwise miss a change made meanwhile.
        const int onsket = over_maal ? 1 : 0;
        if (over_maal != sist_maal || (glod->venter.load() == 0 && glod->tatt.load() != onsket)) {
          if (const auto side = app.webview(DRAG_GHOST)) {
            ++glod->venter;
            const auto r = side->eval_with_result(glod_skript(over_maal), [glod, onsket](std::string svar) {
              if (svar == "true") glod->tatt.store(onsket);
              --glod->venter;
            });
            if (!r) --glod->venter;
          }
        }
        sist_maal = over_maal;
        vist = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(DRAG_RUNDE_MS));
  }
  d.ferdig->store(true);
  lukk_ghost(app);

  // The drop point. Without a cursor to read (no X11 pointer here) the drag is cancelled: the tab stays.
  const auto markor = app.cursor_position();
  if (!markor) {
    logg_linje("[drag] markøren kan ikke leses: dra avbrutt, fanen blir der den er");
    --g_aktive_sporinger;
    return;
  }
  const double x = markor->x;
  const double y = markor->y;
  const shell::NativeWindowId under = vindu_under(app, *markor);
  DragSlipp s{.app = app,
              .pill_gruppe = under == d.kilde_hwnd && under != shell::NativeWindowId::none
                                 ? pill_under(d.pille, x, y)
                                 : std::nullopt,
              .fane_id = d.fane_id,
              .vindu = std::move(d.vindu),
              .url = std::move(d.url),
              .tittel = std::move(d.tittel),
              .favicon = std::move(d.favicon),
              .maal_hwnd = under,
              .x = x,
              .y = y};
  app.spawn([s = std::move(s)]() mutable { slipp_fane_oppgave(std::move(s)); });
  --g_aktive_sporinger;
}

// ---- The drop ----

void slipp_fane_oppgave(DragSlipp s) {
  if (s.pill_gruppe) {
    slipp_paa_pill(s.app, s.vindu, s.fane_id, *s.pill_gruppe, s.url, s.tittel, s.favicon);
  } else {
    slipp_fane(s.app, s.fane_id, s.vindu, s.url, s.maal_hwnd, s.x, s.y);
  }
}

void slipp_fane(const shell::App& app, std::uint32_t fane_id, const std::string& vindu,
                const std::string& url, shell::NativeWindowId maal_hwnd, double x, double y) {
  std::vector<std::string> etiketter;
  {
    auto vakt = app.state<Laas<AppState>>()->laas();
    if (!vakt) return;
    for (const auto& [etikett, vs] : (*vakt)->vinduer) etiketter.push_back(etikett);
  }
  // The target, looked up afresh: a window opened during the drag counts too.
  std::optional<std::string> maal;
  std::optional<shell::Window> maal_vindu;
  for (const std::string& etikett : etiketter) {
    auto v = app.window(etikett);
    if (!v) continue;
    const auto hwnd = vindu_hwnd(*v);
    if (!hwnd || *hwnd != maal_hwnd) continue;
    maal = etikett;
    maal_vindu = std::move(v);
    break;
  }
  std::optional<VinduPosisjon> kilde_posisjon;
  if (maal && *maal == vindu) kilde_posisjon = vindu_posisjon_og_skala(*maal_vindu);

  switch (slipp_handling(maal, vindu, kilde_posisjon, y)) {
    case SlippHandling::flytt: {
      // The old tab goes only once the new one exists; otherwise it stays where it was.
      const auto id = aapne_fane(app, *maal, url);
      if (!id) return;
      (void)aktiver_fane(app, *maal, *id);
      if (const auto v = app.window(*maal)) (void)v->set_focus();
      (void)lukk_fane_i(app, vindu, fane_id);
      return;
    }
    case SlippHandling::riv_av:
      riv_av_fane(app, vindu, fane_id, url, x, y);
      return;
    case SlippHandling::ingenting:
      return;
  }
}

void riv_av_fane(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                 const std::string& url, double x, double y) {
  SkjermPunkt hjorne = riv_av_posisjon(x, y);
  // A window opened with its corner at a drop point near the screen's right or bottom edge would put its
  // title bar and buttons off the screen.
  if (const auto flate = app.work_area_at({metter(std::llround(x)), metter(std::llround(y))})) {
    hjorne = inne_paa_skjermen(hjorne, *flate, VINDU_STORRELSE);
  }
  if (!aapne_nytt_vindu(app, url, hjorne)) return;
  (void)lukk_fane_i(app, vindu, fane_id);
}

void slipp_paa_pill(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                    std::int64_t gruppe_id, const std::string& url, const std::string& tittel,
                    const std::string& favicon) {
  // Only web pages are bookmarked.
  if (url.size() < 4 || !url.starts_with("http")) return;
  // The library is there only when the bookmark database opened.
  const auto bibliotek = app.try_state<PillDropp>();
  if (!bibliotek) {
    logg_linje("[pill-dropp] bokmerke-DB ikke åpnet");
    return;
  }
  bibliotek->bokmerk(app, vindu, fane_id, gruppe_id, url, tittel, favicon);
}

}  // namespace tarvo
