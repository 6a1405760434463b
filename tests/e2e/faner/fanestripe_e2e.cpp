// The tab strip and the window's edges and popups as a user meets them: the whole program under a window
// manager (openbox) on the X server, the pointer and keys through the X server (xdotool), what is shown
// read from the chrome page and the X server. Many narrow tabs: a click in a tab's middle switches to it
// and never closes it, the active tab and "+" stay on the screen; closing a tab with Ctrl+W leaves the
// keyboard focus in the page now shown; a quick press on the window's edge leaves no resize behind; the
// menu of a window near the bottom of the screen lies wholly on it.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "tests/e2e/fixture/vindusbehandler.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 20s;          // one wait for the program or a page
constexpr auto kProsessFrist = 300s;  // the whole child (a hundred tabs take a while)
constexpr auto kStille = 800ms;       // how long nothing must happen after a gesture that must do nothing

const std::string kVindu = "main";
const std::string kChrome = "main-chrome";
const std::string kChromeSide = "tarvo://tarvo.localhost/index.html";

// A page taller than the window, so Space has something to scroll.
const std::string kLangSide = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Lang side</title></head>
<body style="margin:0"><div style="height:6000px; background:linear-gradient(#8ac, #c84)">Lang side</div>
</body></html>
)html";

// A script sent to a document that a navigation then replaces in another process gets no answer at all:
// each try waits a few seconds, and the poll asks again until the whole wait is up.
constexpr tarvo::e2e::Frister kVent{.svar = 5s, .totalt = kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{kVent};
constexpr tarvo::e2e::VentTil vent_til{kFrist};

const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 20};

using tarvo::e2e::Vindusbehandler;

// A script's value that the page gave as JSON text (JSON.stringify), parsed; null when there is none.
json json_fra(const shell::App& app, const std::string& etikett, const std::string& skript) {
  const auto v = eval(app, etikett, skript);
  if (!v) return nullptr;
  const json tekst = json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return nullptr;
  return json::parse(tekst.get<std::string>(), nullptr, false);
}

// The tab strip as the chrome page shows it: each tab's id, rectangle (chrome pixels), whether it is the
// active one, its tooltip, and what lies under its middle (the close mark or not); the "+" button's
// rectangle and the page's width.
const std::string kStripe = R"((() => {
  const r = (el) => { const b = el.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
  const faner = Array.from(document.querySelectorAll('#faner .fane')).map((el) => {
    const b = el.getBoundingClientRect();
    const midt = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    return { id: Number(el.id.slice(5)), r: r(el), aktiv: el.classList.contains('aktiv'), tittel: el.title,
             lukkIMidten: !!(midt && midt.closest('.lukk')) };
  });
  return JSON.stringify({ faner: faner, pluss: r(document.getElementById('ny-fane-knapp')),
                          bredde: window.innerWidth });
})())";

// A point of the window's client area on the screen, `x`, `y` logical pixels from its top-left corner.
std::optional<std::pair<int, int>> paa_skjermen(const shell::App& app, double x, double y) {
  const auto vindu = app.window(kVindu);
  if (!vindu) return std::nullopt;
  const auto inne = vindu->inner_position();
  const auto skala = vindu->scale_factor();
  if (!inne || !skala) return std::nullopt;
  return std::pair{static_cast<int>(inne->x + std::lround(x * *skala)),
                   static_cast<int>(inne->y + std::lround(y * *skala))};
}

bool innenfor(const json& r, double bredde) {
  return r.is_array() && r[0].get<double>() >= 0 && r[2].get<double>() <= bredde;
}

// Opens tabs with "+"'s command until the window has `antall`; after each the active tab (the new one) and
// "+" lie wholly inside the window.
void aapne_til(const shell::App& app, std::size_t antall) {
  for (;;) {
    const json s = json_fra(app, kChrome, kStripe);
    ASSERT_TRUE(s.is_object());
    const std::size_t n = s["faner"].size();
    if (n >= antall) return;
    const json svar = tarvo::e2e::kall(app, kChrome, "window.tarvoShell.invoke('ny_fane')", kVent);
    ASSERT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
    json etter;
    const bool vist = vent_til([&] {
      etter = json_fra(app, kChrome, kStripe);
      if (!etter.is_object() || etter["faner"].size() != n + 1) return false;
      for (const json& f : etter["faner"]) {
        if (f["aktiv"].get<bool>() && f["id"] == etter["faner"].back()["id"]) {
          return innenfor(f["r"], etter["bredde"].get<double>()) &&
                 innenfor(etter["pluss"], etter["bredde"].get<double>());
        }
      }
      return false;
    });
    ASSERT_TRUE(vist) << "tab " << n + 1
                      << ": the new active tab or \"+\" is off the window: " << etter.dump();
  }
}

// The browser as `run` starts it under openbox, in a fresh application folder, with pages of `server`.
void tilfelle(const std::string& navn, bool med_vindusbehandler,
              const std::function<void(const shell::App&, const tarvo::e2e::LoopbackServer&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    std::optional<Vindusbehandler> wm;
    if (med_vindusbehandler) {
      wm.emplace();
      ASSERT_TRUE(vent_til([&] { return wm->klar(); })) << "openbox did not start";
    }
    tarvo::e2e::LoopbackServer server(
        [](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/lang.html", kLangSide); });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren(navn, [&](const shell::App& app) {
      ASSERT_TRUE(vent_til([&] { return eval(app, kChrome, "location.href") == js_tekst(kChromeSide); }));
      ASSERT_EQ(vent_paa(app, kChrome, "document.readyState", "\"complete\""), "\"complete\"");
      ASSERT_TRUE(vent_til([&] {
        const json s = json_fra(app, kChrome, kStripe);
        return s.is_object() && s["faner"].size() == 1 && s["faner"][0]["aktiv"].get<bool>();
      }));
      kropp(app, server);
    });
  });
}

// Twenty tabs in a 1280-pixel window are narrow. A click in each, right of its middle, switches to it and
// closes none; the active tab's close mark lies clear of its middle.
TEST(Fanestripe, KlikkPaaSmaleFanerByttesOgLukkerIngen) {
  tilfelle("tarvo-fanestripe-klikk", true, [](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    aapne_til(app, 20);
    const json start = json_fra(app, kChrome, kStripe);
    ASSERT_EQ(start["faner"].size(), 20u);
    const double bredde = start["faner"][0]["r"][2].get<double>() - start["faner"][0]["r"][0].get<double>();
    EXPECT_LT(bredde, 100.0) << "the tabs are not narrow: " << start.dump();
    for (std::size_t i = 0; i < 20; ++i) {
      SCOPED_TRACE("tab " + std::to_string(i + 1));
      const json f = start["faner"][i];
      // Right of the middle, where the close mark of a wider tab would be: an inactive tab has none.
      const auto p = paa_skjermen(app, f["r"][0].get<double>() + 0.7 * bredde,
                                  (f["r"][1].get<double>() + f["r"][3].get<double>()) / 2);
      ASSERT_TRUE(p.has_value());
      // The pointer rests on the tab first (its close mark would show now, were it to), then clicks.
      xdotool("mousemove " + std::to_string(p->first) + " " + std::to_string(p->second) +
              " sleep 0.3 click 1");
      json s;
      EXPECT_TRUE(vent_til([&] {
        s = json_fra(app, kChrome, kStripe);
        if (!s.is_object() || s["faner"].size() != 20) return false;
        for (const json& t : s["faner"]) {
          if (t["id"] == f["id"]) return t["aktiv"].get<bool>();
        }
        return false;
      })) << s.dump();
      ASSERT_EQ(s["faner"].size(), 20u) << "a click in the middle closed a tab";
      // Now active, its close mark (the one showing) still lies clear of its middle.
      for (const json& t : s["faner"]) EXPECT_FALSE(t["lukkIMidten"].get<bool>()) << t.dump();
    }
  });
}

// At 30 and at 100 tabs the active tab and "+" stay on the screen after each opening; every tab can be
// reached with the wheel, and each tells its whole title under the pointer.
TEST(Fanestripe, AktivFaneOgPlussSynligeMedMangeFaner) {
  tilfelle(
      "tarvo-fanestripe-mange", true, [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        // A title the strip cannot show in a narrow tab.
        const std::string url = server.url("/lang.html");
        const json svar = tarvo::e2e::kall(
            app, kChrome, "window.tarvoShell.invoke('naviger', " + json{{"input", url}}.dump() + ")", kVent);
        ASSERT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
        ASSERT_EQ(vent_paa(app, kChrome, "document.getElementById('fane-1').title", "\"Lang side\""),
                  "\"Lang side\"");
        for (const std::size_t antall : {30u, 100u}) {
          SCOPED_TRACE(std::to_string(antall) + " tabs");
          aapne_til(app, antall);
          const json s = json_fra(app, kChrome, kStripe);
          ASSERT_EQ(s["faner"].size(), antall);
          for (const json& f : s["faner"]) EXPECT_FALSE(f["tittel"].get<std::string>().empty()) << f.dump();
          // The first tab lies left of the window's edge; the wheel over the strip brings it back.
          const json& forste = s["faner"][0];
          EXPECT_LT(forste["r"][0].get<double>(), 0.0) << s.dump();
          const auto strip = paa_skjermen(app, 300, 48);
          ASSERT_TRUE(strip.has_value());
          xdotool("mousemove " + std::to_string(strip->first) + " " + std::to_string(strip->second) +
                  " sleep 0.2 click --repeat 200 --delay 5 4");
          json etter;
          ASSERT_TRUE(vent_til([&] {
            etter = json_fra(app, kChrome, kStripe);
            return etter.is_object() && innenfor(etter["faner"][0]["r"], etter["bredde"].get<double>());
          })) << "the wheel did not bring the first tab into view: "
              << etter.dump();
          EXPECT_EQ(etter["faner"][0]["tittel"], "Lang side");
          EXPECT_TRUE(innenfor(etter["pluss"], etter["bredde"].get<double>())) << etter.dump();
          // Clicked, it becomes the active tab and stays in view; the wheel the other way and "+" again.
          const json& r = etter["faner"][0]["r"];
          const auto p = paa_skjermen(app, (r[0].get<double>() + r[2].get<double>()) / 2,
                                      (r[1].get<double>() + r[3].get<double>()) / 2);
          ASSERT_TRUE(p.has_value());
          xdotool("mousemove " + std::to_string(p->first) + " " + std::to_string(p->second) +
                  " sleep 0.3 click 1");
          EXPECT_TRUE(vent_til([&] {
            const json t = json_fra(app, kChrome, kStripe);
            return t.is_object() && t["faner"][0]["aktiv"].get<bool>() &&
                   innenfor(t["faner"][0]["r"], t["bredde"].get<double>()) && t["faner"].size() == antall;
          }));
        }
      });
}

// The X window of the browser window, as xdotool names it.
std::string vindu_id() {
  std::string ut = tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) +
                                        " search --onlyvisible --name 'Tarvonett' 2>/dev/null")
                       .ut;
  if (const auto nl = ut.find('\n'); nl != std::string::npos) ut.resize(nl);
  return ut;
}

bool minimert(const std::string& id) {
  return tarvo::e2e::kommando("xprop -id " + id + " WM_STATE 2>/dev/null").ut.find("Iconic") !=
         std::string::npos;
}

// Ctrl+W closes the active tab; the keyboard focus is then in the page now shown: Space scrolls it, and the
// window stays as it was (the window buttons never have the focus). A new-tab page shown after the close
// gets the address bar's focus.
TEST(Fanestripe, CtrlWGirFokusTilSidenSomVises) {
  tilfelle(
      "tarvo-fanestripe-fokus", true, [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string url = server.url("/lang.html");
        const json svar = tarvo::e2e::kall(
            app, kChrome, "window.tarvoShell.invoke('naviger', " + json{{"input", url}}.dump() + ")", kVent);
        ASSERT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
        ASSERT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(url)), js_tekst(url));
        const std::string wid = vindu_id();
        ASSERT_FALSE(wid.empty());
        const auto midt = paa_skjermen(app, 640, 450);
        ASSERT_TRUE(midt.has_value());
        const std::string pek =
            "mousemove " + std::to_string(midt->first) + " " + std::to_string(midt->second);
        for (int runde = 1; runde <= 3; ++runde) {
          SCOPED_TRACE("round " + std::to_string(runde));
          const std::string ny = "fane-" + std::to_string(runde + 1);
          ASSERT_TRUE(
              tarvo::e2e::kall(app, kChrome, "window.tarvoShell.invoke('ny_fane')", kVent).contains("ok"));
          ASSERT_EQ(
              vent_paa(app, kChrome,
                       "document.getElementById(" + js_tekst(ny) + ")?.classList.contains('aktiv') === true",
                       "true"),
              "true");
          ASSERT_TRUE(tarvo::e2e::kall(
                          app, kChrome,
                          "window.tarvoShell.invoke('naviger', " + json{{"input", url}}.dump() + ")", kVent)
                          .contains("ok"));
          ASSERT_EQ(vent_paa(app, ny, "location.href", js_tekst(url)), js_tekst(url));
          ASSERT_EQ(eval(app, "fane-1", "window.scrollTo(0, 0), window.scrollY"), "0");
          // The user clicks into the page and closes it with Ctrl+W, then presses Space.
          xdotool(pek + " sleep 0.2 click 1 sleep 0.3 key ctrl+w");
          ASSERT_EQ(vent_paa(app, kChrome, "document.querySelectorAll('#faner .fane').length", "1"), "1");
          ASSERT_EQ(
              vent_paa(app, kChrome, "document.getElementById('fane-1').classList.contains('aktiv')", "true"),
              "true");
          // The program hands the page now shown the keyboard focus; Space once it has it.
          EXPECT_EQ(vent_paa(app, "fane-1", "document.hasFocus()", "true"), "true")
              << "the page shown did not get the focus";
          xdotool("key space");
          EXPECT_TRUE(vent_til([&] {
            const auto y = eval(app, "fane-1", "window.scrollY");
            return y && *y != "0";
          })) << "Space did not scroll the page";
          std::this_thread::sleep_for(kStille);
          EXPECT_FALSE(minimert(wid)) << "Space minimised the window";
          EXPECT_EQ(eval(app, kChrome, "!!document.activeElement?.closest('.vindu-knapp')"), "false")
              << "a window button has the focus";
          if (minimert(wid)) xdotool("windowactivate --sync " + wid);
        }
        // A new-tab page shown after the close: the address bar has the focus, Space goes into it.
        ASSERT_TRUE(
            tarvo::e2e::kall(app, kChrome, "window.tarvoShell.invoke('ny_fane')", kVent).contains("ok"));
        ASSERT_EQ(vent_paa(app, kChrome, "document.querySelectorAll('#faner .fane').length", "2"), "2");
        // The new tab becomes active right after it shows in the strip; switched back only then.
        ASSERT_EQ(vent_paa(app, kChrome,
                           "Array.from(document.querySelectorAll('#faner .fane')).some((f) => f.id !== 'fane-1' "
                           "&& f.classList.contains('aktiv'))",
                           "true"),
                  "true");
        ASSERT_TRUE(tarvo::e2e::kall(app, kChrome, "window.tarvoShell.invoke('bytt_fane', {id: 1})", kVent)
                        .contains("ok"));
        ASSERT_EQ(
            vent_paa(app, kChrome, "document.getElementById('fane-1').classList.contains('aktiv')", "true"),
            "true");
        xdotool(pek + " sleep 0.2 click 1 sleep 0.3 key ctrl+w");
        ASSERT_EQ(vent_paa(app, kChrome, "document.querySelectorAll('#faner .fane').length", "1"), "1");
        EXPECT_EQ(
            vent_paa(app, kChrome, "document.activeElement && document.activeElement.id", "\"adresselinje\""),
            "\"adresselinje\"");
      });
}

struct Storrelse {
  std::uint32_t b = 0, h = 0;
  bool operator==(const Storrelse&) const = default;
};
void PrintTo(const Storrelse& s, std::ostream* os) { *os << s.b << " x " << s.h; }

std::optional<Storrelse> storrelse(const shell::App& app) {
  const auto vindu = app.window(kVindu);
  if (!vindu) return std::nullopt;
  const auto s = vindu->inner_size();
  if (!s) return std::nullopt;
  return Storrelse{s->width, s->height};
}

// A quick press on the window's right edge (a tap, xdotool's click) starts no resize that follows the
// pointer; a press held and dragged resizes, and the release ends it.
void kanten(const shell::App& app) {
  const auto foer = storrelse(app);
  ASSERT_TRUE(foer.has_value());
  const auto kant = paa_skjermen(app, foer->b - 2, 450);
  ASSERT_TRUE(kant.has_value());
  const std::string x = std::to_string(kant->first), y = std::to_string(kant->second);
  xdotool("mousemove " + x + " " + y +
          " sleep 0.3 click 1 sleep 0.3 mousemove_relative -- -150 40 sleep 0.3 "
          "mousemove_relative -- -100 0");
  std::this_thread::sleep_for(kStille);
  EXPECT_EQ(storrelse(app), foer) << "a tap on the edge left a resize following the pointer";

  // Held and dragged 120 px left: narrower by about that; moves after the release change nothing.
  xdotool("mousemove " + x + " " + y + " sleep 0.3 mousedown 1 sleep 0.3");
  for (int i = 1; i <= 4; ++i) {
    xdotool("mousemove " + std::to_string(kant->first - 30 * i) + " " + y + " sleep 0.15");
  }
  xdotool("sleep 0.3 mouseup 1");
  std::optional<Storrelse> etter;
  EXPECT_TRUE(vent_til([&] {
    etter = storrelse(app);
    return etter && etter->b + 100 < foer->b && etter->b + 140 > foer->b;
  })) << ::testing::PrintToString(etter);
  std::this_thread::sleep_for(kStille);
  etter = storrelse(app);
  xdotool("mousemove_relative -- -200 30 sleep 0.3 mousemove_relative -- 400 0");
  std::this_thread::sleep_for(kStille);
  EXPECT_EQ(storrelse(app), etter) << "the resize went on after the release";
}

TEST(Fanestripe, TrykkPaaKantenUnderVindusbehandler) {
  tilfelle("tarvo-fanestripe-kant-wm", true,
           [](const shell::App& app, const tarvo::e2e::LoopbackServer&) { kanten(app); });
}

TEST(Fanestripe, TrykkPaaKantenUtenVindusbehandler) {
  tilfelle("tarvo-fanestripe-kant", false,
           [](const shell::App& app, const tarvo::e2e::LoopbackServer&) { kanten(app); });
}

// The menu of a window whose top lies near the bottom of the screen is drawn wholly on the screen (the
// X server's whole screen: no panel).
TEST(Fanestripe, MenyenNederstPaaSkjermenLiggerPaaDen) {
  tilfelle("tarvo-fanestripe-meny", true, [](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    const auto vindu = app.window(kVindu);
    ASSERT_TRUE(vindu.has_value());
    ASSERT_TRUE(vindu->set_position({0, 800}).has_value());
    ASSERT_TRUE(vent_til([&] {
      const auto p = vindu->outer_position();
      return p && p->y >= 700;
    }));
    std::this_thread::sleep_for(300ms);
    const json knapp = json_fra(app, kChrome,
                                "(() => { const b = document.getElementById('meny-knapp')"
                                ".getBoundingClientRect(); return JSON.stringify([b.left + b.width / 2,"
                                " b.top + b.height / 2]); })()");
    ASSERT_TRUE(knapp.is_array());
    const auto p = paa_skjermen(app, knapp[0].get<double>(), knapp[1].get<double>());
    ASSERT_TRUE(p.has_value());
    xdotool("mousemove " + std::to_string(p->first) + " " + std::to_string(p->second) + " sleep 0.2 click 1");
    // The popup's place and size on the X server.
    std::string geo;
    ASSERT_TRUE(vent_til([&] {
      geo =
          tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) +
                               " search --onlyvisible --name '^Menu$' getwindowgeometry --shell 2>/dev/null")
              .ut;
      return geo.find("HEIGHT=") != std::string::npos;
    })) << "no menu on the screen; the program's menu window: "
        << (app.window("meny-popup") ? "open" : "none") << "; the browser window at y "
        << (vindu->outer_position() ? vindu->outer_position()->y : -1);
    auto verdi = [&](const std::string& navn) {
      const auto i = geo.find(navn + "=");
      return i == std::string::npos ? -1 : std::stoi(geo.substr(i + navn.size() + 1));
    };
    const int x = verdi("X"), y = verdi("Y"), b = verdi("WIDTH"), h = verdi("HEIGHT");
    // The screen's size, and no panel on it.
    const std::string skjerm =
        tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) + " getdisplaygeometry").ut;
    int sb = 0, sh = 0;
    ASSERT_EQ(std::sscanf(skjerm.c_str(), "%d %d", &sb, &sh), 2) << skjerm;
    EXPECT_EQ(b, 240) << geo;
    EXPECT_EQ(h, 420) << geo;
    EXPECT_GE(x, 0) << geo;
    EXPECT_GE(y, 0) << geo;
    EXPECT_LE(x + b, sb) << geo << skjerm;
    EXPECT_LE(y + h, sh) << geo << skjerm;
  });
}

}  // namespace
