// A page's pickers in the real web engine, the user's pointer and keys through the X server (xdotool):
// - after one click, a page that asks for a colour picker and a date picker in turn every 10 ms for six
//   seconds: the chrome page's questions are answered within half a second (the slowest printed), and the
//   tab never has more than one picker window on the screen;
// - a user's click on a date input opens its picker and Enter in it sets the date; a click on a colour input
//   opens one colour dialog, Escape closes it, and the next click opens it again.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its own,
// with a fresh application folder. Pickers are counted as the browser process's visible X windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/shell.hpp"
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

// A colour input, a date input and a plain area at fixed places. With "flom" in its query, a click on the
// area starts the loop: both pickers asked for every 10 ms for six seconds, refusals counted.
const std::string kSide = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>velgere</title>
<style>
  body { margin: 0; }
  #farge, #dato, #flate { position: absolute; left: 20px; width: 220px; height: 40px; }
  #farge { top: 20px; } #dato { top: 100px; } #flate { top: 180px; height: 200px; background: #eee; }
</style></head><body>
<input type="color" id="farge" value="#000000"><input type="date" id="dato"><div id="flate">flate</div>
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
</script></body></html>)html";

json kall(const shell::App& app, const std::string& navn, const json& argumenter = json::object()) {
  return tarvo::e2e::kall(app, "main-chrome",
                          "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
                          {.svar = kFrist, .totalt = kFrist});
}

int synlige() { return tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, ::getpid()); }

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
    tarvo::e2e::LoopbackServer server(
        [](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/velgere.html", kSide); });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-velgere", [&](const shell::App& app) { kropp(app, server); });
  });
}

TEST(Velgere, VelgerloekkeHolderIkkeChromeOgViserEnVelger) {
  med_nettleseren([](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    aapne(app, server, "/velgere.html?flom=1");
    const int foer = synlige();
    ASSERT_GE(foer, 1) << "the browser window is on the screen";
    i_siden(app, 100, 260, "click 1");
    ASSERT_EQ(vent_paa(app, "fane-1", "window.__n > 0", "true"), "true") << "the loop runs after the click";
    // The browser's visible windows, counted all the while the chrome is questioned.
    std::atomic<bool> stopp = false;
    std::atomic<int> flest = foer;
    std::thread teller([&] {
      while (!stopp) {
        flest = std::max(flest.load(), synlige());
        std::this_thread::sleep_for(20ms);
      }
    });
    const double ms = tarvo::e2e::tregeste_chrome_svar(app, "main-chrome", 6s, "velgere",
                                                       "colour and date showPicker() in turn every 10 ms");
    stopp = true;
    teller.join();
    std::printf("[velgere] visible windows of the browser: %d before the loop, at most %d during it\n", foer,
                flest.load());
    std::fflush(stdout);
    EXPECT_GE(ms, 0) << "the chrome's questions finished";
    EXPECT_LT(ms, tarvo::e2e::CHROME_SVAR_GRENSE_MS);
    EXPECT_LE(flest.load(), foer + 1) << "at most one picker of the tab on the screen";
    EXPECT_EQ(vent_paa(app, "fane-1", "window.__ferdig === true", "true"), "true");
    const auto n = eval(app, "fane-1", "window.__n");
    ASSERT_TRUE(n.has_value());
    EXPECT_GT(std::stoi(*n), 50) << "the page asked all the while";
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

}  // namespace
