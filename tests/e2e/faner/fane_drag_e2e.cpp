// Moving tabs between windows in the real web engine, with the real pointer: the X pointer is moved,
// pressed and released through the X server (XTest, by xdotool), so the chrome page sees the press and the
// pull on its tab exactly as from a mouse, and the program follows the pointer across the screen by itself.
// Each case drags the second tab of "main" (it has shown two pages, so it has history) somewhere and reads
// the outcome from the program's tab registry, the windows and the chrome pages; beside them a link with a
// target of its own and the tab context menu's "Move to new window".
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder, on a screen wide enough for two windows side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 15s;         // one wait for the program or a page
constexpr auto kProsessFrist = 90s;  // the whole child
constexpr auto kStille = 1s;         // how long nothing must happen after a drop that changes nothing

// Where the two windows are put: side by side, "main" at the left edge. Outside both (below "main") is the
// desktop.
const shell::PhysicalPoint kMainPlass{0, 0};
const shell::PhysicalPoint kMain2Plass{1350, 0};
// The screen each case's X server has (fane_drag.cmake).
constexpr struct { std::int32_t width, height; } kSkjerm{2700, 1100};

std::string side(const std::string& tittel, const std::string& innhold = "") {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + tittel + "</title></head><body><h1>" +
         tittel + "</h1>" + innhold +
         "<p>Denne siden er en av testens sider. Den har litt tekst, slik at motoren regner den som tegnet, "
         "og en lenke som åpner en annen side i et eget vindu.</p></body></html>";
}

const std::string kArtikkel =
    "<p>Elva renner stille gjennom dalen om høsten, og laksen står i kulpene nedenfor fossen. Fiskerne "
    "kommer tidlig om morgenen, før tåken har lettet, og går hjem når solen står høyt over åsen.</p>"
    "<p>Om kvelden blir det kaldt, og bålet ved elvebredden samler dem som ennå ikke har gitt opp. De "
    "forteller om fisken som slapp, om vannet som steg og om året da brua ble tatt av flommen.</p>"
    "<p>Neste morgen er elva like stille igjen, og de samme fiskerne står på de samme steinene og kaster "
    "ut den samme fluen, i håp om at dagen i dag blir den dagen alle skal snakke om ved bålet.</p>";

// ---- the pointer ----

using tarvo::e2e::kommando;
using tarvo::e2e::Utfall;

// xdotool's command list ("mousemove --sync 10 20 mousedown 1").
void xdo(const std::string& argumenter) {
  const Utfall u = kommando("timeout 10 " + std::string(TARVO_XDOTOOL) + " " + argumenter);
  EXPECT_EQ(u.kode, 0) << "xdotool " << argumenter;
}

void pek_paa(shell::PhysicalPoint p) {
  xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// ---- the program, seen from the driver ----

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = kFrist, .totalt = kFrist}};

std::string kall(const shell::App& app, const std::string& chrome, const std::string& navn,
                 const json& argumenter = json::object()) {
  const json svar = tarvo::e2e::kall(
      app, chrome, "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
      {.svar = kFrist, .totalt = kFrist});
  if (svar.is_object() && svar.contains("ok")) return "ok";
  if (svar.is_null()) return "(no answer)";
  return svar.is_string() ? svar.get<std::string>() : svar.dump();
}

std::string fane_etikett(std::uint32_t id) { return "fane-" + std::to_string(id); }

// One window's tabs as the registry holds them.
struct Faner {
  std::vector<std::uint32_t> ider;
  std::optional<std::uint32_t> aktiv;
  std::map<std::uint32_t, std::string> urler;
  bool operator==(const Faner&) const = default;
};

void PrintTo(const Faner& f, std::ostream* os) {
  *os << "tabs [";
  for (auto id : f.ider) *os << " " << id << (f.urler.contains(id) ? "=" + f.urler.at(id) : "");
  *os << " ] active " << (f.aktiv ? std::to_string(*f.aktiv) : "none");
}

std::optional<Faner> faner(const shell::App& app, const std::string& vindu) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return std::nullopt;
  const auto it = (*vakt)->vinduer.find(vindu);
  if (it == (*vakt)->vinduer.end()) return std::nullopt;
  Faner f;
  for (const auto& [id, etikett] : it->second.fane_etiketter) f.ider.push_back(id);
  f.aktiv = it->second.aktiv;
  f.urler = it->second.fane_urler;
  return f;
}

std::size_t antall_vinduer(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  return vakt ? (*vakt)->vinduer.size() : 0;
}

std::vector<std::string> lukkede(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  return vakt ? (*vakt)->lukkede_faner : std::vector<std::string>{};
}

// The tab elements of a chrome page's strip and the active one.
json stripe(const shell::App& app, const std::string& vindu) {
  const auto v =
      eval(app, vindu + "-chrome",
           "JSON.stringify({faner: Array.from(document.querySelectorAll('.fane')).map((e) => e.id), "
           "aktiv: (document.querySelector('.fane.aktiv') || {}).id || null})");
  if (!v) return "(no answer)";
  const json tekst = json::parse(*v, nullptr, false);
  return tekst.is_string() ? json::parse(tekst.get<std::string>(), nullptr, false) : json(*v);
}

json stripe_med(const std::vector<std::uint32_t>& ider, std::uint32_t aktiv) {
  json liste = json::array();
  for (auto id : ider) liste.push_back(fane_etikett(id));
  return {{"faner", liste}, {"aktiv", fane_etikett(aktiv)}};
}

bool vent_paa_stripe(const shell::App& app, const std::string& vindu, const std::vector<std::uint32_t>& ider,
                     std::uint32_t aktiv) {
  json sist;
  const bool ok = vent_til([&] {
    sist = stripe(app, vindu);
    return sist == stripe_med(ider, aktiv);
  });
  EXPECT_TRUE(ok) << vindu << "'s strip shows " << sist.dump();
  return ok;
}

// Moves a window and waits until it lies there.
bool plasser(const shell::App& app, const std::string& vindu, shell::PhysicalPoint plass) {
  const auto w = app.window(vindu);
  EXPECT_TRUE(w.has_value()) << vindu;
  if (!w) return false;
  (void)w->set_position(plass);
  const bool ok = vent_til([&] {
    const auto p = w->outer_position();
    return p && *p == plass;
  });
  EXPECT_TRUE(ok) << vindu << " did not move";
  return ok;
}

// The centre of the element `selektor` of a web view on the screen; `topp` is the web view's top in its
// window (0 for the chrome, 114 for a tab).
std::optional<shell::PhysicalPoint> midt_paa(const shell::App& app, const std::string& vindu,
                                             const std::string& webview, double topp,
                                             const std::string& selektor) {
  const auto v = eval(app, webview,
                      "(() => { const e = document.querySelector(" + js_tekst(selektor) +
                          "); if (!e) return null; const r = e.getBoundingClientRect();"
                          " return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()");
  if (!v || *v == "null") return std::nullopt;
  const json tekst = json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return std::nullopt;
  const json xy = json::parse(tekst.get<std::string>(), nullptr, false);
  const auto w = app.window(vindu);
  if (!w || !xy.is_array()) return std::nullopt;
  const auto p = w->outer_position();
  if (!p) return std::nullopt;
  return shell::PhysicalPoint{p->x + static_cast<std::int32_t>(xy[0].get<double>()),
                              p->y + static_cast<std::int32_t>(topp + xy[1].get<double>())};
}

// Presses the left button on tab `fane` of "main", pulls it out along the strip (more than the 6 pixels that
// start a drag) and waits for the ghost; then carries it to `slipp` in a few steps and releases it there.
// `ved_slipp` runs with the button still down at `slipp`.
bool dra_fane(const shell::App& app, std::uint32_t fane, shell::PhysicalPoint slipp,
              const std::function<void()>& ved_slipp = nullptr) {
  const auto start = midt_paa(app, "main", "main-chrome", 0, "#" + fane_etikett(fane));
  EXPECT_TRUE(start.has_value()) << "tab " << fane << " is not in the strip";
  if (!start) return false;
  pek_paa(*start);
  std::this_thread::sleep_for(200ms);
  xdo("mousedown 1");
  std::this_thread::sleep_for(100ms);
  pek_paa({start->x + 4, start->y + 1});
  pek_paa({start->x + 12, start->y + 2});
  const bool ghost = vent_til([&] { return app.window("drag-ghost").has_value(); });
  EXPECT_TRUE(ghost) << "the drag did not start (no ghost)";
  constexpr int STEG = 6;
  for (int i = 1; i <= STEG; ++i) {
    pek_paa({start->x + (slipp.x - start->x) * i / STEG, start->y + (slipp.y - start->y) * i / STEG});
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(300ms);
  if (ved_slipp) ved_slipp();
  xdo("mouseup 1");
  // The ghost goes when the drag has ended.
  EXPECT_TRUE(vent_til([&] { return !app.window("drag-ghost").has_value(); })) << "the ghost stayed";
  return ghost;
}

// The shared start: "main" at the left edge with a.html in tab 1 and, with `andre_fane`, tab 2 that showed
// b.html and then c.html (active).
struct Start {
  std::string a, b, c, flytter;
};

void tilfelle(bool andre_fane, const std::function<void(const shell::App&, const Start&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(
          s, "/a.html", side("Side A", "<p><a id=\"ny\" target=\"_blank\" href=\"/b.html\">Åpne B</a></p>"));
      tarvo::e2e::LoopbackServer::side(s, "/b.html", side("Side B"));
      // Page C is an article: the drop on a pill stores its snapshot.
      tarvo::e2e::LoopbackServer::side(s, "/c.html", side("Side C", kArtikkel));
      // A page that moves its address every 20 ms, faster than the program hears of it.
      tarvo::e2e::LoopbackServer::side(
          s, "/flytter.html",
          side("Flytter",
               "<script>let n = 0; setInterval(() => history.replaceState(null, '', '#' + (++n)), 20);"
               "</script>"));
    });
    ASSERT_TRUE(server.ok());
    const Start st{server.url("/a.html"), server.url("/b.html"), server.url("/c.html"),
                   server.url("/flytter.html")};
    tarvo::e2e::kjor_nettleseren("tarvo-fane-drag", [&](const shell::App& app) {
      if (!vent_til(
              [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; })) {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      if (!plasser(app, "main", kMainPlass)) return;
      auto naviger = [&](std::uint32_t fane, const std::string& url) {
        EXPECT_EQ(kall(app, "main-chrome", "naviger", {{"input", url}}), "ok");
        return vent_paa(app, fane_etikett(fane), "location.href", js_tekst(url)) == js_tekst(url);
      };
      if (!naviger(1, st.a)) return;
      if (andre_fane) {
        EXPECT_EQ(kall(app, "main-chrome", "ny_fane"), "ok");
        if (!vent_til([&] {
              const auto f = faner(app, "main");
              return f && f->ider.size() == 2 && f->aktiv == 2u;
            })) {
          ADD_FAILURE() << "no second tab";
          return;
        }
        if (!naviger(2, st.b) || !naviger(2, st.c)) return;
        if (!vent_paa_stripe(app, "main", {1, 2}, 2)) return;
        // The page's title reaches the strip with the load (the drag hands it on). Under a heavy load the
        // strip has been seen to lose it again, which is not these cases' subject: they check no title text.
        (void)vent_paa(app, "main-chrome", "document.querySelector('#fane-2 .tittel').textContent",
                       js_tekst("Side C"));
      }
      kropp(app, st);
    });
  });
}

// ---- the cases ----

TEST(FaneDrag, TilAnnetVindu) {
  tilfelle(true, [](const shell::App& app, const Start& st) {
    ASSERT_EQ(kall(app, "main-chrome", "nytt_vindu"), "ok");
    ASSERT_TRUE(vent_til([&] { return faner(app, "main-2").has_value() && faner(app, "main-2")->aktiv; }));
    ASSERT_TRUE(plasser(app, "main-2", kMain2Plass));
    // Onto the page area of main-2. The ghost beside the cursor shows a title and glows there.
    const shell::PhysicalPoint slipp{kMain2Plass.x + 600, 500};
    ASSERT_TRUE(dra_fane(app, 2, slipp, [&] {
      EXPECT_NE(eval(app, "drag-ghost", "document.getElementById('tittel').textContent"), js_tekst(""));
      EXPECT_EQ(
          vent_paa(app, "drag-ghost", "document.getElementById('pille').classList.contains('maal')", "true"),
          "true");
      EXPECT_EQ(
          vent_paa(app, "drag-ghost", "getComputedStyle(document.getElementById('pille')).borderTopColor",
                   js_tekst("rgb(70, 196, 106)")),
          js_tekst("rgb(70, 196, 106)"));
      const auto ghost = app.window("drag-ghost");
      ASSERT_TRUE(ghost.has_value());
      const auto p = ghost->outer_position();
      EXPECT_TRUE(p && *p == (shell::PhysicalPoint{slipp.x + 12, slipp.y + 18}))
          << "the ghost is not beside the cursor";
    }));
    // A new tab there with the address, active; the dragged tab gone from main, whose other tab shows.
    std::optional<Faner> maal;
    EXPECT_TRUE(vent_til([&] {
      maal = faner(app, "main-2");
      return maal && maal->ider.size() == 2 && maal->aktiv == maal->ider.back();
    })) << "main-2 got no active tab: "
        << ::testing::PrintToString(maal);
    ASSERT_TRUE(maal && maal->ider.size() == 2);
    const std::uint32_t ny = maal->ider.back();
    EXPECT_EQ(maal->aktiv, ny);
    EXPECT_EQ(maal->urler.at(ny), st.c);
    EXPECT_TRUE(vent_til([&] {
      return faner(app, "main") == Faner{{1}, 1, {{1, st.a}}};
    })) << ::testing::PrintToString(faner(app, "main"));
    EXPECT_EQ(vent_paa(app, fane_etikett(ny), "location.href", js_tekst(st.c)), js_tekst(st.c));
    vent_paa_stripe(app, "main-2", {maal->ider.front(), ny}, ny);
    vent_paa_stripe(app, "main", {1}, 1);
    // The address opened afresh: the moved tab starts a history of its own, and main-2's back button says so.
    const auto webview = app.webview(fane_etikett(ny));
    ASSERT_TRUE(webview.has_value());
    const auto tilbake = webview->can_go_back();
    EXPECT_TRUE(tilbake.has_value() && !*tilbake);
    EXPECT_EQ(vent_paa(app, "main-2-chrome",
                       "document.getElementById('knapp-tilbake').classList.contains('deaktivert')", "true"),
              "true");
    EXPECT_EQ(lukkede(app), std::vector<std::string>{st.c});
    EXPECT_EQ(antall_vinduer(app), 2u);
  });
}

// A tab torn off: dropped on main's own page area, or on the desktop below main, it gets a new window whose
// corner lies at (x - 140, y - 16), kept on the screen.
void riv_av(const shell::App& app, const Start& st, shell::PhysicalPoint slipp) {
  ASSERT_TRUE(dra_fane(app, 2, slipp));
  std::optional<Faner> ny;
  EXPECT_TRUE(vent_til([&] {
    ny = faner(app, "main-2");
    return ny && ny->ider.size() == 1 && ny->aktiv;
  })) << "no window was torn off";
  ASSERT_TRUE(ny && !ny->ider.empty());
  EXPECT_EQ(ny->urler.at(ny->ider.front()), st.c);
  const auto vindu = app.window("main-2");
  ASSERT_TRUE(vindu.has_value());
  // At (x - 140, y - 16), raised as far as needed for the whole 1280 x 820 window, its title bar and
  // window buttons with it, to lie on the 2700 x 1100 screen.
  const shell::PhysicalPoint ventet{slipp.x - 140, std::min(slipp.y - 16, kSkjerm.height - 820)};
  EXPECT_TRUE(vent_til([&] {
    const auto p = vindu->outer_position();
    return p && *p == ventet;
  })) << "the torn-off window is not at the drop point";
  const auto p = vindu->outer_position();
  const auto storrelse = vindu->inner_size();
  ASSERT_TRUE(p && storrelse);
  EXPECT_GE(p->x, 0);
  EXPECT_GE(p->y, 0);
  EXPECT_LE(p->x + static_cast<std::int32_t>(storrelse->width), kSkjerm.width)
      << "its buttons are off the screen";
  EXPECT_LE(p->y + static_cast<std::int32_t>(storrelse->height), kSkjerm.height);
  EXPECT_EQ(vent_paa(app, fane_etikett(ny->ider.front()), "location.href", js_tekst(st.c)), js_tekst(st.c));
  EXPECT_TRUE(vent_til([&] {
    return faner(app, "main") == Faner{{1}, 1, {{1, st.a}}};
  })) << ::testing::PrintToString(faner(app, "main"));
  vent_paa_stripe(app, "main", {1}, 1);
}

TEST(FaneDrag, RivAvPaaSideomraadet) {
  tilfelle(true, [](const shell::App& app, const Start& st) { riv_av(app, st, {700, 600}); });
}

// main ends at y 820; nothing of ours lies below it.
TEST(FaneDrag, RivAvPaaSkrivebordet) {
  tilfelle(true, [](const shell::App& app, const Start& st) { riv_av(app, st, {700, 1000}); });
}

TEST(FaneDrag, TilbakePaaEgenStripe) {
  tilfelle(true, [](const shell::App& app, const Start& st) {
    const auto tab = midt_paa(app, "main", "main-chrome", 0, "#fane-2");
    ASSERT_TRUE(tab.has_value());
    // Pulled out along the strip and let go on it again, well inside the chrome.
    ASSERT_TRUE(dra_fane(app, 2, {tab->x + 300, tab->y}));
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app, "main"), (Faner{{1, 2}, 2, {{1, st.a}, {2, st.c}}}));
    EXPECT_EQ(antall_vinduer(app), 1u);
    EXPECT_TRUE(lukkede(app).empty());
    vent_paa_stripe(app, "main", {1, 2}, 2);
  });
}

TEST(FaneDrag, PaaGruppepille) {
  tilfelle(true, [](const shell::App& app, const Start& st) {
    const auto db = app.try_state<tarvo::BokmerkeDb>();
    ASSERT_TRUE(db) << "no bookmark database";
    // A group, and its pill in the title bar (the chrome reloads its pills on "bokmerke-lagt-til").
    const json gruppe =
        tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('lag_gruppe', {navn: 'Lesestoff'})",
                         {.svar = kFrist, .totalt = kFrist});
    ASSERT_TRUE(gruppe.is_object() && gruppe.contains("ok")) << gruppe.dump();
    const std::int64_t gid = gruppe["ok"]["id"].get<std::int64_t>();
    const std::string velger = "#bokmerke-pills .bm-pill[data-gid='" + std::to_string(gid) + "']";
    ASSERT_TRUE(app.emit_to("main-chrome", "bokmerke-lagt-til", "{}").has_value());
    ASSERT_EQ(vent_paa(app, "main-chrome", "!!document.querySelector(" + js_tekst(velger) + ")", "true"),
              "true")
        << "the group's pill did not appear";
    const auto pill = midt_paa(app, "main", "main-chrome", 0, velger);
    ASSERT_TRUE(pill.has_value());
    ASSERT_TRUE(dra_fane(app, 2, *pill));
    // The page is in the group, and the pill counts it.
    std::vector<tarvo::Bokmerke> i_gruppen;
    EXPECT_TRUE(vent_til([&] {
      const auto b = db->hent_gruppe(gid);
      if (b) i_gruppen = *b;
      return i_gruppen.size() == 1;
    })) << "the page was not bookmarked";
    ASSERT_EQ(i_gruppen.size(), 1u);
    EXPECT_EQ(i_gruppen.front().url, st.c);
    // The page's snapshot is taken from the dropped tab and stored with the bookmark.
    std::string markdown;
    EXPECT_TRUE(vent_til([&] {
      const auto s = db->hent_snapshot(i_gruppen.front().id);
      if (s && *s) markdown = (*s)->markdown;
      return !markdown.empty();
    })) << "no snapshot was stored";
    EXPECT_NE(markdown.find("året da brua ble tatt av flommen"), std::string::npos) << markdown;
    EXPECT_EQ(
        vent_paa(app, "main-chrome",
                 "(document.querySelector(" + js_tekst(velger + " .bm-ant") + ") || {}).textContent || ''",
                 js_tekst("1")),
        js_tekst("1"));
    // The tab stays where it was.
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app, "main"), (Faner{{1, 2}, 2, {{1, st.a}, {2, st.c}}}));
    EXPECT_EQ(antall_vinduer(app), 1u);
    vent_paa_stripe(app, "main", {1, 2}, 2);
  });
}

TEST(FaneDrag, LenkeMedEgetMaal) {
  tilfelle(false, [](const shell::App& app, const Start& st) {
    // The page's text painted, so the engine takes pointer input for it.
    ASSERT_EQ(
        vent_paa(app, "fane-1",
                 "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                 "true"),
        "true");
    const auto lenke = midt_paa(app, "main", "fane-1", 114, "#ny");
    ASSERT_TRUE(lenke.has_value());
    pek_paa(*lenke);
    xdo("click 1");
    std::optional<Faner> f;
    EXPECT_TRUE(vent_til([&] {
      f = faner(app, "main");
      return f && f->ider.size() == 2 && f->aktiv == f->ider.back();
    })) << ::testing::PrintToString(f);
    ASSERT_TRUE(f && f->ider.size() == 2);
    EXPECT_EQ(f->urler.at(1), st.a) << "the requesting tab stays";
    EXPECT_EQ(f->urler.at(f->ider.back()), st.b);
    EXPECT_EQ(vent_paa(app, fane_etikett(f->ider.back()), "location.href", js_tekst(st.b)), js_tekst(st.b));
    vent_paa_stripe(app, "main", f->ider, f->ider.back());
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(antall_vinduer(app), 1u);
    // Neither the engine's own popup nor any other window of ours opened.
    EXPECT_EQ(app.windows().size(), 1u);
  });
}

// A right click on tab `fane` of main's strip and a click on the context menu's "Move to new window".
void flytt_fra_menyen(const shell::App& app, std::uint32_t fane) {
  const auto tab = midt_paa(app, "main", "main-chrome", 0, "#" + fane_etikett(fane));
  ASSERT_TRUE(tab.has_value());
  pek_paa(*tab);
  xdo("click 3");
  ASSERT_EQ(vent_paa(app, "main-chrome",
                     "!document.getElementById('fane-kontekstmeny').classList.contains('skjult')", "true"),
            "true")
      << "the tab's context menu did not open";
  const auto punkt = midt_paa(app, "main", "main-chrome", 0, "#kontekst-flytt");
  ASSERT_TRUE(punkt.has_value());
  pek_paa(*punkt);
  xdo("click 1");
}

TEST(FaneDrag, FlyttTilNyttVinduFraMenyen) {
  tilfelle(true, [](const shell::App& app, const Start& st) {
    ASSERT_NO_FATAL_FAILURE(flytt_fra_menyen(app, 2));
    std::optional<Faner> ny;
    EXPECT_TRUE(vent_til([&] {
      ny = faner(app, "main-2");
      return ny && ny->ider.size() == 1 && ny->aktiv;
    })) << "no new window";
    ASSERT_TRUE(ny && !ny->ider.empty());
    EXPECT_EQ(ny->urler.at(ny->ider.front()), st.c);
    EXPECT_EQ(vent_paa(app, fane_etikett(ny->ider.front()), "location.href", js_tekst(st.c)), js_tekst(st.c));
    EXPECT_TRUE(vent_til([&] {
      return faner(app, "main") == Faner{{1}, 1, {{1, st.a}}};
    })) << ::testing::PrintToString(faner(app, "main"));
    vent_paa_stripe(app, "main", {1}, 1);
    vent_paa_stripe(app, "main-2", {ny->ider.front()}, ny->ider.front());
  });
}

// A New Tab tab moves as the new-tab page: the new window has that one tab, and no window of the program
// is left without a tab (the engine's own windows and the chrome-only window the move once left included).
TEST(FaneDrag, NyFaneTilNyttVindu) {
  tilfelle(false, [](const shell::App& app, const Start& st) {
    ASSERT_EQ(kall(app, "main-chrome", "ny_fane"), "ok");
    ASSERT_TRUE(vent_til([&] {
      const auto f = faner(app, "main");
      return f && f->ider.size() == 2 && f->aktiv == 2u;
    })) << "no New Tab tab";
    ASSERT_EQ(vent_paa(app, "fane-2", "location.href", js_tekst("tarvo://tarvo.localhost/nyfane.html")),
              js_tekst("tarvo://tarvo.localhost/nyfane.html"));
    ASSERT_TRUE(vent_paa_stripe(app, "main", {1, 2}, 2));
    ASSERT_NO_FATAL_FAILURE(flytt_fra_menyen(app, 2));
    std::optional<Faner> ny;
    EXPECT_TRUE(vent_til([&] {
      ny = faner(app, "main-2");
      return ny && ny->ider.size() == 1 && ny->aktiv;
    })) << "no new window with a tab: "
        << ::testing::PrintToString(ny);
    ASSERT_TRUE(ny && ny->ider.size() == 1);
    const std::uint32_t id = ny->ider.front();
    EXPECT_EQ(ny->urler.at(id), "") << "the new-tab page keeps the empty address";
    EXPECT_EQ(
        vent_paa(app, fane_etikett(id), "location.href", js_tekst("tarvo://tarvo.localhost/nyfane.html")),
        js_tekst("tarvo://tarvo.localhost/nyfane.html"));
    EXPECT_TRUE(vent_til([&] {
      return faner(app, "main") == Faner{{1}, 1, {{1, st.a}}};
    })) << ::testing::PrintToString(faner(app, "main"));
    vent_paa_stripe(app, "main", {1}, 1);
    vent_paa_stripe(app, "main-2", {id}, id);
    std::this_thread::sleep_for(kStille);
    // Two browser windows, each with a tab; nothing else of ours is open.
    EXPECT_EQ(antall_vinduer(app), 2u);
    for (const char* vindu : {"main", "main-2"}) {
      const auto f = faner(app, vindu);
      EXPECT_TRUE(f && !f->ider.empty()) << vindu << " has no tab";
    }
    EXPECT_EQ(app.windows().size(), 2u);
  });
}

// A tab whose page moves its address every 20 ms, so that its view nearly always holds the newest one back,
// is moved to a new window from the menu's command and torn off by a drag, again and again, while the chrome
// asks for the tabs in several loops at once and its window is maximised and restored every 30 ms: the main
// thread is inside the shell with the tabs' lock held most of the time, just when the worker that carries a
// move out closes the tab there. Every move completes, the moved tab shows the page, and the chrome answers
// throughout. Each window a move made is closed again by its own chrome's close button command.
TEST(FaneDrag, SideSomFlytterAdressenFlyttesOgRivesAvMensChromeSpor) {
  constexpr int kFlyttinger = 20;  // of each kind
  tilfelle(false, [](const shell::App& app, const Start& st) {
    // The chrome's loops; their slowest answer and how many came, read at the end.
    ASSERT_EQ(
        eval(app, "main-chrome",
             "(() => { const m = window.__last = {maks: 0, svar: 0, bytter: 0, feil: null, slutt: false};"
             " const spor = async () => { while (!m.slutt) { const t = performance.now();"
             "  try { await window.tarvoShell.invoke('hent_state', {}); } catch (e) { m.feil = String(e); }"
             "  m.maks = Math.max(m.maks, performance.now() - t); m.svar++; } };"
             " for (let i = 0; i < 4; i++) spor();"
             " m.tidtaker = setInterval(() => window.tarvoShell.invoke('vindu_maks_toggle', {})"
             "  .then(() => { m.bytter++; }, (e) => { m.feil = String(e); }), 30);"
             " return true; })()"),
        "true");
    std::int64_t svar_foer = 0;
    const auto svar_naa = [&] {
      const auto v = eval(app, "main-chrome", "window.__last.svar");
      return v ? std::stoll(*v) : -1;
    };
    const auto start = std::chrono::steady_clock::now();
    for (int runde = 0; runde < 2 * kFlyttinger; ++runde) {
      const bool riv_av = runde % 2 == 1;
      SCOPED_TRACE(std::string(riv_av ? "torn off" : "moved") + " in round " + std::to_string(runde));
      // A tab with the moving page, shown in main.
      ASSERT_TRUE(tarvo::e2e::kall(app, "main-chrome",
                                   "window.tarvoShell.invoke('aapne_bokmerke_ny_fane', {url: " +
                                       js_tekst(st.flytter) + "})",
                                   {.svar = kFrist, .totalt = kFrist})
                      .contains("ok"));
      std::uint32_t id = 0;
      ASSERT_TRUE(vent_til([&] {
        const auto f = faner(app, "main");
        if (!f || f->ider.size() != 2 || f->aktiv != f->ider.back()) return false;
        id = f->ider.back();
        return f->urler.at(id).starts_with(st.flytter + "#");
      })) << "the moving page never reached the registry: "
          << ::testing::PrintToString(faner(app, "main"));
      std::vector<std::string> foer;
      for (const auto& w : app.windows()) foer.push_back(w.label());
      if (riv_av) {
        ASSERT_TRUE(vent_paa_stripe(app, "main", {1, id}, id));
        ASSERT_TRUE(dra_fane(app, id, {700, 600}));
      } else {
        ASSERT_EQ(kall(app, "main-chrome", "flytt_fane_til_nytt_vindu", {{"id", id}}), "ok");
      }
      // The move completes: main is back to its first tab, and a new window holds the page.
      std::string ny;
      std::uint32_t ny_id = 0;
      ASSERT_TRUE(vent_til([&] {
        const auto igjen = faner(app, "main");
        if (!igjen || igjen->ider != std::vector<std::uint32_t>{1} || igjen->aktiv != 1u) return false;
        for (const auto& w : app.windows()) {
          if (std::find(foer.begin(), foer.end(), w.label()) != foer.end()) continue;
          const auto f = faner(app, w.label());
          if (!f || f->ider.size() != 1) continue;
          ny = w.label();
          ny_id = f->ider.front();
          return f->urler.at(ny_id).starts_with(st.flytter);
        }
        return false;
      })) << "the move did not complete: main "
          << ::testing::PrintToString(faner(app, "main"));
      EXPECT_EQ(vent_paa(app, fane_etikett(ny_id), "location.pathname", js_tekst("/flytter.html")),
                js_tekst("/flytter.html"));
      // The chrome still answers.
      const std::int64_t svar = svar_naa();
      EXPECT_GT(svar, svar_foer) << "the chrome got no answer during the move";
      svar_foer = svar;
      // The new window goes again (its page goes with it, often before the script's answer).
      (void)eval(app, ny + "-chrome", "window.tarvoShell.invoke('vindu_lukk', {}); true");
      ASSERT_TRUE(vent_til([&] { return !app.window(ny).has_value() && !faner(app, ny).has_value(); }))
          << ny << " did not close";
    }
    const double sekunder = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const json last = json::parse(
        eval(app, "main-chrome",
             "(() => { const m = window.__last; m.slutt = true; clearInterval(m.tidtaker);"
             " return JSON.stringify({maks: m.maks, svar: m.svar, bytter: m.bytter, feil: m.feil}); })()")
            .value_or("null"),
        nullptr, false);
    ASSERT_TRUE(last.is_string()) << last.dump();
    const json m = json::parse(last.get<std::string>(), nullptr, false);
    std::printf(
        "[fane-drag] %d moves and %d tear-offs in %.1f s; the chrome's slowest of %lld hent_state answers "
        "%.1f ms, %lld maximise toggles\n",
        kFlyttinger, kFlyttinger, sekunder, static_cast<long long>(m.value("svar", std::int64_t{-1})),
        m.value("maks", -1.0), static_cast<long long>(m.value("bytter", std::int64_t{-1})));
    std::fflush(stdout);
    EXPECT_TRUE(m["feil"].is_null()) << m.dump();
    EXPECT_GT(m.value("bytter", 0), 0);
    // What is held here is that the browser never stops answering (above, round by round); how slow its
    // slowest answer is while forty windows come and go depends on the machine's load, and is only printed.
  });
}

}  // namespace
