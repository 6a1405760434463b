// A page's requests for new windows in the real web engine: a page's own script, with no click of the
// user's behind it, opens nothing however often it tries (window.open, and a target=_blank link clicked
// by script); a real click of the X pointer (xdotool) on a target=_blank link opens one tab.
//
// The web engine starts once per process, so the case runs the whole program in a child process of its own,
// with a fresh application folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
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

// One wait, and the whole child: on a machine loaded by other work the tab has taken over 15 s to show the
// page at all, and the child over the test's whole time.
constexpr auto kFrist = 30s;
constexpr auto kProsessFrist = 150s;
constexpr auto kStille = 2s;  // how long nothing may open after the page's tries

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = kFrist, .totalt = kFrist}};

// The page tries 50 times at load: 40 window.open calls and 10 clicks by script on a target=_blank link;
// then its title tells how many it made. Its own link waits for a real click.
const std::string kSide = R"(<!doctype html><html><head><meta charset="utf-8"><title>prøver</title></head>
<body><h1>Vinduer</h1>
<p><a id="lenke" target="_blank" href="/klikket.html" style="font-size:40px">Åpne ved klikk</a></p>
<a id="skript" target="_blank" href="/skript.html">skript</a>
<script>
  let forsok = 0;
  for (let i = 0; i < 40; ++i, ++forsok) window.open('/pop.html?n=' + i);
  for (let i = 0; i < 10; ++i, ++forsok) document.getElementById('skript').click();
  document.title = 'ferdig ' + forsok;
</script></body></html>)";

std::size_t antall_faner(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return 0;
  std::size_t n = 0;
  for (const auto& [_, v] : (*vakt)->vinduer) n += v.fane_etiketter.size();
  return n;
}

std::optional<std::string> aktiv_url(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return std::nullopt;
  const auto& v = (*vakt)->vinduer.at("main");
  if (!v.aktiv || !v.fane_urler.contains(*v.aktiv)) return std::nullopt;
  return v.fane_urler.at(*v.aktiv);
}

std::string kall(const shell::App& app, const std::string& navn, const json& argumenter) {
  const json svar = tarvo::e2e::kall(
      app, "main-chrome", "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
      {.svar = kFrist, .totalt = kFrist});
  return svar.is_object() && svar.contains("ok") ? "ok" : svar.dump();
}

void xdo(const std::string& argumenter) {
  const auto u = tarvo::e2e::kommando("timeout 10 " + std::string(TARVO_XDOTOOL) + " " + argumenter);
  EXPECT_EQ(u.kode, 0) << "xdotool " << argumenter;
}

TEST(NyeVinduer, UtenKlikkIngentingMedKlikkEnFane) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/prover.html", kSide);
      for (const char* sti : {"/pop.html", "/skript.html", "/klikket.html"}) {
        tarvo::e2e::LoopbackServer::side(s, sti, "<!doctype html><title>ny</title><p>ny side</p>");
      }
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-nye-vinduer", [&](const shell::App& app) {
      if (!vent_til(
              [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; })) {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      const std::string adresse = server.url("/prover.html");
      ASSERT_EQ(kall(app, "naviger", {{"input", adresse}}), "ok");
      // The page made all its tries.
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("ferdig 50")), js_tekst("ferdig 50"));
      std::this_thread::sleep_for(kStille);
      EXPECT_EQ(antall_faner(app), 1u) << "a tab opened without a click";
      EXPECT_EQ(app.windows().size(), 1u) << "a window opened without a click";

      // A real click on the link: one tab with its address, active. The page has made its tries while it
      // loaded, before anything of it was drawn; the engine takes pointer input for it once its text is.
      ASSERT_EQ(
          vent_paa(app, "fane-1",
                   "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                   "true"),
          "true");
      const auto xy = eval(app, "fane-1",
                           "(() => { const r = document.getElementById('lenke').getBoundingClientRect();"
                           " return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()");
      ASSERT_TRUE(xy.has_value());
      const json punkt = json::parse(json::parse(*xy).get<std::string>());
      const auto vindu = app.window("main");
      ASSERT_TRUE(vindu.has_value());
      const auto inne = vindu->inner_position();
      ASSERT_TRUE(inne.has_value());
      const int x = inne->x + static_cast<int>(punkt[0].get<double>());
      const int y = inne->y + 114 + static_cast<int>(punkt[1].get<double>());
      xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1");
      const std::string klikket = server.url("/klikket.html");
      EXPECT_TRUE(vent_til([&] { return aktiv_url(app) == klikket; })) << aktiv_url(app).value_or("(none)");
      std::this_thread::sleep_for(kStille);
      EXPECT_EQ(antall_faner(app), 2u);
      EXPECT_EQ(app.windows().size(), 1u);
    });
  });
}

}  // namespace
