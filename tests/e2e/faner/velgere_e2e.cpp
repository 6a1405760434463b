// A page's pickers in the real web engine, the user's pointer and keys through the X server (xdotool):
// - after one click, a page that asks for a colour picker and a date picker in turn every 10 ms for six
//   seconds: the chrome page's questions are answered within half a second (the slowest printed), and the
//   tab never has more than one picker window on the screen;
// - the same for the other ways a page asks for pickers again and again after one click: click() on a
//   colour input, on its label, a click event of its own, click() and showPicker() on two colour inputs in
//   turn, showPicker() on the time, month, week and date-and-time inputs in turn and on seven inputs at once,
//   click() on a file input;
// - a user's click on a date input opens its picker and Enter in it sets the date; a click on a colour input
//   opens one colour dialog, Escape closes it, and the next click opens it again;
// - what a page sees of showPicker() and click() (names, lengths, properties, texts, the errors for wrong
//   receivers, without the user's activation, on immutable inputs, in a cross-origin frame, and after the
//   user's click) is what it sees in a bare Qt WebEngine view of the same page.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its own,
// with a fresh application folder. Pickers are counted as the browser process's visible X windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "shell/qt/pickers.hpp"
#include "shell/shell.hpp"
#include "tests/e2e/fixture/bar_visning.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/chrome_svar.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 20s;
constexpr auto kProsessFrist = 180s;
// Where the tab's page begins in the window, below the chrome.
constexpr int kSideTopp = 114;

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = kFrist, .totalt = kFrist}};
const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 10};

// A colour input, a date input and a plain area at fixed places, and a row of further inputs below. With
// "flom" in its query, a click on the area starts the loop: both pickers asked for every 10 ms for six
// seconds, refusals counted. With "maate=<way>" instead, the click starts that way of asking for pickers,
// every 10 ms for four seconds.
const std::string kSide = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>velgere</title>
<style>
  body { margin: 0; }
  #farge, #dato, #flate { position: absolute; left: 20px; width: 220px; height: 40px; }
  #farge { top: 20px; } #dato { top: 100px; } #flate { top: 180px; height: 200px; background: #eee; }
  #rad { position: absolute; left: 20px; top: 400px; }
</style></head><body>
<input type="color" id="farge" value="#000000"><input type="date" id="dato"><div id="flate">flate</div>
<div id="rad"><label for="farge" id="etikett">farge</label> <input type="color" id="farge2" value="#000000">
<input type="time" id="tid"> <input type="month" id="maaned"> <input type="week" id="uke">
<input type="datetime-local" id="datotid"> <input type="file" id="fil"></div>
<script>
  window.__n = 0;
  window.__avvist = 0;
  window.__endret = [];
  const farge = document.getElementById('farge');
  const dato = document.getElementById('dato');
  farge.addEventListener('change', () => window.__endret.push('farge ' + farge.value));
  dato.addEventListener('change', () => window.__endret.push('dato ' + dato.value));
  if (location.search.includes('flom')) {
    document.getElementById('flate').addEventListener('click', () => {
      if (window.__t0) return;
      window.__t0 = performance.now();
      const id = setInterval(() => {
        if (performance.now() - window.__t0 > 6000) { clearInterval(id); window.__ferdig = true; return; }
        ++window.__n;
        try { farge.showPicker(); } catch (e) { ++window.__avvist; }
        try { dato.showPicker(); } catch (e) { ++window.__avvist; }
      }, 10);
    });
  }
  const inndata = (id) => document.getElementById(id);
  const maater = {
    'klikk': () => farge.click(),
    'etikett': () => inndata('etikett').click(),
    'klikkhendelse': () => farge.dispatchEvent(new MouseEvent('click', { bubbles: true })),
    'to-farger': () => { farge.click(); inndata('farge2').click(); },
    'to-farger-vis': () => { farge.showPicker(); inndata('farge2').showPicker(); },
    'tider': () => inndata(['tid', 'maaned', 'uke', 'datotid'][window.__n % 4]).showPicker(),
    'sju': () => {
      for (const id of ['farge', 'dato', 'tid', 'maaned', 'uke', 'datotid', 'farge2']) inndata(id).showPicker();
    },
    'fil': () => inndata('fil').click(),
  };
  const maate = maater[new URLSearchParams(location.search).get('maate')];
  if (maate) {
    document.getElementById('flate').addEventListener('click', () => {
      if (window.__t0) return;
      window.__t0 = performance.now();
      const id = setInterval(() => {
        if (performance.now() - window.__t0 > 4000) { clearInterval(id); window.__ferdig = true; return; }
        ++window.__n;
        try { maate(); } catch (e) { ++window.__avvist; }
      }, 10);
    });
  }
</script></body></html>)html";

// What a page sees of showPicker() and click(), left for the driver to read: __former() gives the
// functions' shapes, texts and the errors that do not depend on the user; __velgerfeil() what showPicker()
// does on inputs the engine refuses or opens nothing for (after the user's click as well as without it),
// each call's error or "ingen feil"; the sandboxed (cross-origin) frame's answers arrive in __ramme. The
// area is where the tab's is, for the user's click.
const std::string kSammenlign = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>velgere</title>
<style>
  body { margin: 0; }
  #flate { position: absolute; left: 20px; top: 180px; width: 220px; height: 200px; background: #eee; }
  #rad { position: absolute; left: 20px; top: 400px; }
</style></head><body>
<div id="flate">flate</div>
<div id="rad">
<input type="date" id="av" disabled> <input type="date" id="les" readonly>
<fieldset disabled><input type="date" id="ifelt"></fieldset> <input type="color" id="fargeles" readonly>
<input type="color" id="fargeav" disabled> <input type="file" id="filav" disabled>
<input type="text" id="tekst"> <input type="checkbox" id="boks"> <input type="hidden" id="skjult">
</div>
<iframe id="ramme" sandbox="allow-scripts" srcdoc="<input type=date id=d><input type=color id=c><input type=time id=t disabled><script>
  onmessage = () => {
    const ut = [];
    for (const i of [d, c, t]) { try { i.showPicker(); ut.push('ingen feil'); } catch (e) { ut.push(e.name + ': ' + e.message); } }
    parent.postMessage(JSON.stringify(ut), '*');
  };
</script>"></iframe>
<script>
  window.__ramme = null;
  addEventListener('message', (e) => { window.__ramme = e.data; });
  const feil = (f) => {
    try { return 'ingen feil: ' + String(f()); } catch (e) { return e.constructor.name + ' ' + e.name + ': ' + e.message; }
  };
  // The same with the error's stack.
  const feil_og_stakk = (f) => {
    try { return 'ingen feil: ' + String(f()); } catch (e) { return [e.constructor.name, e.name, e.message, e.stack]; }
  };
  window.__former = () => {
    const F = Function.prototype;
    const beskriv = (P, navn) => {
      const d = Object.getOwnPropertyDescriptor(P, navn);
      const f = d.value;
      return [navn, typeof f, f.name, f.length, d.writable, d.enumerable, d.configurable,
              Object.getOwnPropertyNames(f).sort().join(), Object.prototype.hasOwnProperty.call(f, 'prototype'),
              Object.getPrototypeOf(f) === F, Object.prototype.toString.call(f), Object.keys(f).length];
    };
    const vis = HTMLInputElement.prototype.showPicker;
    const klikk = HTMLElement.prototype.click;
    return {
      former: [beskriv(HTMLInputElement.prototype, 'showPicker'), beskriv(HTMLElement.prototype, 'click'),
               beskriv(F, 'toString'), typeof HTMLSelectElement.prototype.showPicker],
      tekster: [F.toString.call(vis), String(vis), vis.toString(), `${vis}`, F.toString.call(klikk), String(klikk),
                F.toString.call(F.toString), F.toString.toString(), String(F.toString),
                F.toString.call(F.toString.call), F.toString.call(class A { b() {} }),
                F.toString.call(function f(a) { return a; }), F.toString.call(() => 1),
                F.toString.call(F.toString.bind(null)), F.toString.call(Math.max)],
      feil: [feil_og_stakk(() => vis.call({})), feil_og_stakk(() => vis.call(document.body)),
             feil_og_stakk(() => vis.call(null)), feil_og_stakk(() => vis.call(document.createElement('select'))),
             feil_og_stakk(() => new vis()),
             feil(() => Reflect.construct(vis, [])), feil(() => klikk.call({})), feil(() => new klikk()),
             feil(() => F.toString.call({})), feil(() => F.toString.call(null)), feil(() => new F.toString()),
             feil(() => F.toString.call(Symbol('s')))],
      // The shield's consent guard is the one name the program gives a page's window of its own.
      navn: [Object.getOwnPropertyNames(globalThis).filter((n) => n !== '__tarvoConsentLoaded').sort().join(),
             Object.keys(globalThis).filter((n) => n !== '__tarvoConsentLoaded').sort().join(),
             Object.getOwnPropertyNames(HTMLInputElement.prototype).sort().join(),
             Object.getOwnPropertyNames(F).sort().join(), Object.keys(F).join()],
    };
  };
  window.__velgerfeil = () => {
    const annet = document.implementation.createHTMLDocument('annet').createElement('input');
    annet.type = 'date';
    const ut = [navigator.userActivation.isActive];
    for (const id of ['av', 'les', 'ifelt', 'fargeles', 'fargeav', 'filav', 'tekst', 'boks', 'skjult']) {
      ut.push([id, feil_og_stakk(() => document.getElementById(id).showPicker())]);
    }
    ut.push(['annet', feil_og_stakk(() => annet.showPicker())]);
    ut.push(['feil mottaker', feil_og_stakk(() => HTMLInputElement.prototype.showPicker.call(document.body))]);
    // With the stack cut short, as a page may have it.
    const grense = Error.stackTraceLimit;
    Error.stackTraceLimit = 1;
    ut.push(['kort stakk', feil_og_stakk(() => document.getElementById('les').showPicker())]);
    Error.stackTraceLimit = grense;
    ut.push(navigator.userActivation.isActive);
    return ut;
  };
</script></body></html>)html";

json kall(const shell::App& app, const std::string& navn, const json& argumenter = json::object()) {
  return tarvo::e2e::kall(app, "main-chrome",
                          "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
                          {.svar = kFrist, .totalt = kFrist});
}

int synlige() { return tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, ::getpid()); }

// The browser's visible X windows, by their ids.
std::set<std::string> vinduer() {
  const auto u =
      tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) + " search --onlyvisible --pid " +
                           std::to_string(::getpid()) + " 2>/dev/null");
  std::set<std::string> ider;
  std::istringstream linjer(u.ut);
  for (std::string id; std::getline(linjer, id);) {
    if (!id.empty()) ider.insert(id);
  }
  return ider;
}

// Runs `kropp` while the browser's visible windows are counted every 20 ms; the most there were.
int flest_synlige_mens(int foer, const std::function<void()>& kropp) {
  std::atomic<bool> stopp = false;
  std::atomic<int> flest = foer;
  std::thread teller([&] {
    while (!stopp) {
      flest = std::max(flest.load(), synlige());
      std::this_thread::sleep_for(20ms);
    }
  });
  kropp();
  stopp = true;
  teller.join();
  return flest.load();
}

// Counts the windows the program makes for its web views while it lives (pickers, dialogs, popups: the
// top-level widgets that have a parent), shown or not: one made for a picker that is refused costs the main
// thread far more than one that never is. Watches from an application-wide filter of the main thread's.
class LagdeVinduer {
 public:
  explicit LagdeVinduer(const shell::App& app) : app_(app) {
    paa_hovedtraaden([this] {
      filter_ = new Filter(antall_);
      QApplication::instance()->installEventFilter(filter_);
    });
  }
  ~LagdeVinduer() {
    paa_hovedtraaden([this] { delete filter_; });
  }
  LagdeVinduer(const LagdeVinduer&) = delete;
  LagdeVinduer& operator=(const LagdeVinduer&) = delete;
  int antall() const { return antall_->load(); }

 private:
  class Filter final : public QObject {
   public:
    explicit Filter(std::shared_ptr<std::atomic<int>> antall) : antall_(std::move(antall)) {}

   protected:
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::PlatformSurface && o->isWidgetType() &&
          static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
              QPlatformSurfaceEvent::SurfaceCreated) {
        const auto* w = static_cast<QWidget*>(o);
        if (w->isWindow() && w->parentWidget()) ++*antall_;
      }
      return false;
    }

   private:
    std::shared_ptr<std::atomic<int>> antall_;
  };

  void paa_hovedtraaden(std::function<void()> f) {
    auto ferdig = std::make_shared<std::promise<void>>();
    auto venter = ferdig->get_future();
    app_.post_main([f, ferdig] {
      f();
      ferdig->set_value();
    });
    ASSERT_EQ(venter.wait_for(kFrist), std::future_status::ready);
  }

  shell::App app_;
  std::shared_ptr<std::atomic<int>> antall_ = std::make_shared<std::atomic<int>>(0);
  Filter* filter_ = nullptr;
};

// The most windows a loop of `varighet` after one click may make for pickers: the first, and one each time
// the interval without the user's input runs out.
int tillatte_vinduer(std::chrono::milliseconds varighet) {
  return 1 + static_cast<int>(varighet / shell::qt::PICKER_INTERVAL);
}

// Closes the windows of the browser's that are not among `foer` (the pickers a case left open) as the user
// does, Escape with the pointer over each, until only `foer` are left.
void lukk_velgere(const std::set<std::string>& foer) {
  EXPECT_TRUE(vent_til([&] {
    const auto naa = vinduer();
    for (const std::string& id : naa) {
      if (foer.contains(id)) continue;
      (void)tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) + " mousemove --window " + id +
                                 " 20 20 sleep 0.2 key Escape 2>/dev/null");
    }
    return vinduer() == foer;
  })) << "the pickers closed";
}

// Moves the X pointer to the page's point (x, y) in the first tab of "main", then runs `etter` (xdotool
// commands, e.g. "click 1").
void i_siden(const shell::App& app, int x, int y, const std::string& etter) {
  const auto vindu = app.window("main");
  ASSERT_TRUE(vindu.has_value());
  const auto inne = vindu->inner_position();
  ASSERT_TRUE(inne.has_value());
  xdotool("mousemove --sync " + std::to_string(inne->x + x) + " " + std::to_string(inne->y + kSideTopp + y) +
          " sleep 0.2 " + etter);
}

// Opens the page at `sti` in the first tab and waits for its first picture.
void aapne(const shell::App& app, const tarvo::e2e::LoopbackServer& server, const std::string& sti) {
  ASSERT_TRUE(
      vent_til([&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; }));
  ASSERT_TRUE(kall(app, "naviger", {{"input", server.url(sti)}}).contains("ok"));
  ASSERT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("velgere")), js_tekst("velgere"));
  ASSERT_EQ(vent_paa(app, "fane-1",
                     "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                     "true"),
            "true");
}

void med_nettleseren(const std::function<void(const shell::App&, const tarvo::e2e::LoopbackServer&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/velgere.html", kSide);
      tarvo::e2e::LoopbackServer::side(s, "/sammenlign.html", kSammenlign);
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-velgere", [&](const shell::App& app) { kropp(app, server); });
  });
}

TEST(Velgere, VelgerloekkeHolderIkkeChromeOgViserEnVelger) {
  med_nettleseren([](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    aapne(app, server, "/velgere.html?flom=1");
    const int foer = synlige();
    ASSERT_GE(foer, 1) << "the browser window is on the screen";
    LagdeVinduer lagde(app);
    i_siden(app, 100, 260, "click 1");
    ASSERT_EQ(vent_paa(app, "fane-1", "window.__n > 0", "true"), "true") << "the loop runs after the click";
    // The browser's visible windows, counted all the while the chrome is questioned.
    double ms = -1;
    const int flest = flest_synlige_mens(foer, [&] {
      ms = tarvo::e2e::tregeste_chrome_svar(app, "main-chrome", 6s, "velgere",
                                            "colour and date showPicker() in turn every 10 ms");
    });
    std::printf("[velgere] visible windows of the browser: %d before the loop, at most %d during it\n", foer,
                flest);
    std::fflush(stdout);
    EXPECT_GE(ms, 0) << "the chrome's questions finished";
    EXPECT_LT(ms, tarvo::e2e::CHROME_SVAR_GRENSE_MS);
    EXPECT_LE(flest, foer + 1) << "at most one picker of the tab on the screen";
    EXPECT_EQ(vent_paa(app, "fane-1", "window.__ferdig === true", "true"), "true");
    std::printf("[velgere] windows made for the page's pickers during the loop: %d\n", lagde.antall());
    std::fflush(stdout);
    EXPECT_LE(lagde.antall(), tillatte_vinduer(6s)) << "no window is made for a refused picker";
    const auto n = eval(app, "fane-1", "window.__n");
    ASSERT_TRUE(n.has_value());
    EXPECT_GT(std::stoi(*n), 50) << "the page asked all the while";
    EXPECT_TRUE(kall(app, "hent_state").contains("ok"));
  });
}

TEST(Velgere, VelgerloekkerPaaAndreMaaterHolderIkkeChrome) {
  struct Maate {
    const char* navn;
    const char* hva;
  };
  // The file input last: on its own loop the engine queues file choosers while the first dialog is open.
  const Maate maater[] = {
      {"klikk", "click() on the colour input every 10 ms"},
      {"etikett", "click() on the colour input's label every 10 ms"},
      {"klikkhendelse", "a click event of the page's own on the colour input every 10 ms"},
      {"to-farger", "click() on two colour inputs in turn every 10 ms"},
      {"to-farger-vis", "showPicker() on two colour inputs in turn every 10 ms"},
      {"tider", "showPicker() on the time, month, week and date-and-time inputs in turn every 10 ms"},
      {"sju", "showPicker() on seven inputs every 10 ms"},
      {"fil", "click() on the file input every 10 ms"},
  };
  med_nettleseren([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    for (const Maate& m : maater) {
      SCOPED_TRACE(m.navn);
      aapne(app, server, std::string("/velgere.html?maate=") + m.navn);
      const auto foer = vinduer();
      ASSERT_GE(foer.size(), 1u) << "the browser window is on the screen";
      LagdeVinduer lagde(app);
      // From elsewhere: a pointer already where it is sent would never report its move.
      xdotool("mousemove 0 0");
      i_siden(app, 100, 260, "click 1");
      ASSERT_EQ(vent_paa(app, "fane-1", "window.__n > 0", "true"), "true") << "the loop runs after the click";
      double ms = -1;
      const int flest = flest_synlige_mens(static_cast<int>(foer.size()), [&] {
        ms = tarvo::e2e::tregeste_chrome_svar(app, "main-chrome", 4s, "velgere", m.hva);
      });
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, tarvo::e2e::CHROME_SVAR_GRENSE_MS);
      EXPECT_LE(flest, static_cast<int>(foer.size()) + 1) << "at most one picker of the tab on the screen";
      EXPECT_EQ(vent_paa(app, "fane-1", "window.__ferdig === true", "true"), "true");
      std::printf(
          "[velgere] %s: visible windows of the browser: %zu before the loop, at most %d during it; windows "
          "made for the page's pickers: %d\n",
          m.navn, foer.size(), flest, lagde.antall());
      std::fflush(stdout);
      EXPECT_LE(lagde.antall(), tillatte_vinduer(4s)) << "no window is made for a refused picker";
      const auto n = eval(app, "fane-1", "window.__n");
      ASSERT_TRUE(n.has_value());
      EXPECT_GT(std::stoi(*n), 30) << "the page asked all the while";
      lukk_velgere(foer);
    }
    EXPECT_TRUE(kall(app, "hent_state").contains("ok"));
  });
}

TEST(Velgere, BrukerensVelgerAapnesOgSetterVerdi) {
  med_nettleseren([](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    aapne(app, server, "/velgere.html");
    const int foer = synlige();
    ASSERT_GE(foer, 1) << "the browser window is on the screen";
    // The date input's picker opens on a click on its calendar sign, at the input's right end, and Enter
    // (the keyboard follows the pointer's window, the page's) picks the date it shows (today).
    i_siden(app, 226, 120, "click 1");
    EXPECT_TRUE(vent_til([&] { return synlige() == foer + 1; })) << "the date picker is on the screen";
    xdotool("key Return");
    const std::string satt = vent_paa(app, "fane-1", "/^\\d{4}-\\d\\d-\\d\\d$/.test(dato.value)", "true");
    EXPECT_EQ(satt, "true") << "the date is set";
    EXPECT_EQ(vent_paa(app, "fane-1",
                       "window.__endret.length === 1 && window.__endret[0].startsWith('dato ')", "true"),
              "true")
        << eval(app, "fane-1", "JSON.stringify(window.__endret)").value_or("?");
    EXPECT_TRUE(vent_til([&] { return synlige() == foer; })) << "the date picker closed";
    // The colour input opens one colour dialog at each click; Escape (with the pointer over the dialog,
    // which has the keyboard as the pointer's window) closes it, and the next click opens it again.
    for (int gang = 0; gang < 2; ++gang) {
      SCOPED_TRACE(gang);
      i_siden(app, 120, 40, "click 1");
      ASSERT_TRUE(vent_til([&] { return synlige() == foer + 1; })) << "the colour dialog is on the screen";
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(synlige(), foer + 1) << "one dialog";
      const auto id = tarvo::e2e::kommando("timeout 5 " + std::string(TARVO_XDOTOOL) +
                                           " search --onlyvisible --name 'Select Color' 2>/dev/null");
      ASSERT_FALSE(id.ut.empty()) << "the colour dialog has its title";
      const std::string vindu = id.ut.substr(0, id.ut.find('\n'));
      xdotool("mousemove --window " + vindu + " 30 30 sleep 0.2 key Escape");
      EXPECT_TRUE(vent_til([&] { return synlige() == foer; })) << "Escape closed the colour dialog";
    }
    EXPECT_EQ(eval(app, "fane-1", "farge.value"), js_tekst("#000000")) << "a cancelled dialog sets nothing";
    EXPECT_TRUE(kall(app, "hent_state").contains("ok"));
  });
}

// A value the page leaves as JSON text, decoded: `tekst` is what the tab's eval gives (the text as a JSON
// string) or the bare view's (the text itself).
json avkodet(const std::optional<std::string>& tekst, bool fra_fanen) {
  if (!tekst) return "(no answer)";
  json v = json::parse(*tekst, nullptr, false);
  if (fra_fanen && v.is_string()) v = json::parse(v.get<std::string>(), nullptr, false);
  return v;
}

TEST(Velgere, SidenSerVelgerneSomIEnBarVisning) {
  med_nettleseren([](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    const std::string url = server.url("/sammenlign.html");
    const std::string former = "JSON.stringify(window.__former())";
    const std::string velgerfeil = "JSON.stringify(window.__velgerfeil())";
    const std::string spor_rammen =
        "document.getElementById('ramme').contentWindow.postMessage('', '*'), true";
    // The tab first: the bare view's window is not there yet to come between the pointer and the tab.
    aapne(app, server, "/sammenlign.html");
    const json fane_former = avkodet(eval(app, "fane-1", former), true);
    const json fane_uten = avkodet(eval(app, "fane-1", velgerfeil), true);
    ASSERT_EQ(eval(app, "fane-1", spor_rammen), "true");
    const json fane_ramme = tarvo::e2e::vent_paa_json(app, "fane-1", "window.__ramme");
    i_siden(app, 100, 260, "click 1");
    const json fane_med = avkodet(eval(app, "fane-1", velgerfeil), true);

    tarvo::e2e::BarVisning bar(app);
    ASSERT_TRUE(bar.last(url));
    // The engine takes a click only on a page it has drawn.
    ASSERT_TRUE(vent_til([&] {
      return bar.eval(
                 "String(performance.getEntriesByType('paint').some((e) => e.name === "
                 "'first-contentful-paint'))") == "true";
    }));
    const json bar_former = avkodet(bar.eval(former), false);
    const json bar_uten = avkodet(bar.eval(velgerfeil), false);
    ASSERT_EQ(bar.eval(spor_rammen), "true");
    json bar_ramme = nullptr;
    EXPECT_TRUE(vent_til([&] {
      const auto v = bar.eval("window.__ramme");
      if (!v || *v == "null") return false;
      bar_ramme = json::parse(*v, nullptr, false);
      return true;
    }));
    // The engine may take the first clicks on a page it has only just drawn for nothing.
    ASSERT_TRUE(vent_til([&] {
      return bar.klikk(100, 260) && bar.eval("String(navigator.userActivation.isActive)") == "true";
    })) << "the click activates the bare view's page";
    const json bar_med = avkodet(bar.eval(velgerfeil), false);

    // The bare view answers each itself, and the user's click activated it.
    ASSERT_TRUE(bar_former.is_object()) << bar_former.dump();
    ASSERT_TRUE(bar_uten.is_array() && bar_uten.front() == false) << bar_uten.dump();
    ASSERT_TRUE(bar_med.is_array() && bar_med.front() == true && bar_med.back() == true) << bar_med.dump();
    ASSERT_TRUE(bar_ramme.is_array()) << bar_ramme.dump();
    for (const char* del : {"former", "tekster", "feil", "navn"}) {
      EXPECT_EQ(fane_former[del], bar_former[del])
          << del << "\ntab: " << fane_former[del].dump() << "\nbare view: " << bar_former[del].dump();
    }
    EXPECT_EQ(fane_uten, bar_uten) << "without the user's activation\ntab: " << fane_uten.dump()
                                   << "\nbare view: " << bar_uten.dump();
    EXPECT_EQ(fane_med, bar_med) << "after the user's click\ntab: " << fane_med.dump()
                                 << "\nbare view: " << bar_med.dump();
    EXPECT_EQ(fane_ramme, bar_ramme) << "in a cross-origin frame\ntab: " << fane_ramme.dump()
                                     << "\nbare view: " << bar_ramme.dump();
  });
}

}  // namespace
