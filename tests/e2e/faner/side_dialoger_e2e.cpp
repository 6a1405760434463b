// A page's alert, confirm and prompt in the real web engine hold up nothing: the page's script goes on at
// once (confirm answered false, prompt null), the chrome page answers hent_state within half a second, the
// next tab loads, and the chrome shows what the page said as a notice for that tab until it is dismissed.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its own,
// with a fresh application folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/shell.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 15s;
constexpr auto kProsessFrist = 120s;
constexpr auto kSvarFrist = 500ms;  // how long the chrome may take to answer while a page has a dialog

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = kFrist, .totalt = kFrist}};

std::string side(const std::string& skript) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>laster</title></head><body>"
         "<p>En side med en dialog.</p><script>" +
         skript + "</script></body></html>";
}

// Calls `navn` from the chrome page of "main"; its answer, or null when none came within `frist`.
json kall(const shell::App& app, const std::string& navn, const json& argumenter,
          std::chrono::milliseconds frist = kFrist) {
  return tarvo::e2e::kall(
      app, "main-chrome", "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
      {.svar = frist, .totalt = frist});
}

// The notice the chrome shows now: its text, or "" when it is hidden.
std::string notis(const shell::App& app) {
  const auto v = eval(app, "main-chrome",
                      "document.getElementById('side-melding').classList.contains('skjult') ? '' : "
                      "document.getElementById('side-melding').textContent.replace(/\\s+/g, ' ').trim()");
  if (!v) return "(no answer)";
  const json tekst = json::parse(*v, nullptr, false);
  return tekst.is_string() ? tekst.get<std::string>() : *v;
}

TEST(SideDialoger, HolderIkkeOppNoeAnnetOgVisesSomNotis) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      using tarvo::e2e::LoopbackServer;
      LoopbackServer::side(s, "/alert.html", side("alert('Hei fra siden'); document.title = 'etter alert';"));
      LoopbackServer::side(s, "/confirm.html",
                           side("const svar = confirm('Slette alt?'); document.title = 'svar ' + svar;"));
      LoopbackServer::side(s, "/prompt.html",
                           side("const svar = prompt('Navn?', 'Ola'); document.title = 'svar ' + svar;"));
      LoopbackServer::side(s, "/annen.html", "<!doctype html><title>annen</title><p>En annen side.</p>");
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-dialoger", [&](const shell::App& app) {
      if (!vent_til(
              [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; })) {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      struct Case {
        const char* sti;
        std::string tittel;  // the page's title once its script went on
        std::string tekst;   // what the notice shows
      };
      const Case tilfeller[] = {
          {"/alert.html", "etter alert", "Message from 127.0.0.1:" + std::to_string(server.port()) +
                                             ": Hei fra siden OK"},
          {"/confirm.html", "svar false", "Message from 127.0.0.1:" + std::to_string(server.port()) +
                                              ": Slette alt? (answered with Cancel) OK"},
          {"/prompt.html", "svar null", "Message from 127.0.0.1:" + std::to_string(server.port()) +
                                            ": Navn? (answered with Cancel) OK"},
      };
      std::uint32_t fane = 1;
      for (const Case& c : tilfeller) {
        SCOPED_TRACE(c.sti);
        const std::string etikett = "fane-" + std::to_string(fane);
        ASSERT_TRUE(kall(app, "naviger", {{"input", server.url(c.sti)}}).contains("ok"));
        // The page's script went on past its dialog, and the chrome tells what it said.
        EXPECT_EQ(vent_paa(app, etikett, "document.title", js_tekst(c.tittel)), js_tekst(c.tittel));
        std::string vist;
        EXPECT_TRUE(vent_til([&] { return (vist = notis(app)) == c.tekst; })) << vist;
        // The chrome is answered at once.
        const json state = kall(app, "hent_state", json::object(), kSvarFrist);
        EXPECT_TRUE(state.contains("ok")) << "hent_state within " << kSvarFrist.count() << " ms: " << state;
        // Another tab opens and loads.
        ASSERT_TRUE(kall(app, "ny_fane", json::object()).contains("ok"));
        ++fane;
        const std::string neste = "fane-" + std::to_string(fane);
        // The tab is opened on a worker and made active right after its web view exists; the address goes
        // to the active tab, so the test waits for that.
        EXPECT_TRUE(vent_til([&] {
          const json s = kall(app, "hent_state", json::object());
          return app.webview(neste).has_value() && s.contains("ok") && s["ok"]["aktiv"] == fane;
        })) << neste;
        ASSERT_TRUE(kall(app, "naviger", {{"input", server.url("/annen.html")}}).contains("ok"));
        EXPECT_EQ(vent_paa(app, neste, "document.title", js_tekst("annen")), js_tekst("annen"));
        // The notice belongs to its tab: hidden in the new one, back with its tab, gone once dismissed.
        EXPECT_EQ(notis(app), "");
        ASSERT_TRUE(kall(app, "bytt_fane", {{"id", fane - 1}}).contains("ok"));
        EXPECT_TRUE(vent_til([&] { return (vist = notis(app)) == c.tekst; })) << vist;
        (void)eval(app, "main-chrome", "document.getElementById('side-melding-lukk').click()");
        EXPECT_TRUE(vent_til([&] { return (vist = notis(app)).empty(); })) << vist;
        ASSERT_TRUE(kall(app, "bytt_fane", {{"id", fane}}).contains("ok"));
      }
    });
  });
}

// A page that asks "leave this page?" (a beforeunload handler, after the user's click in it, which the engine
// requires before it asks) is left when the user navigates away.
TEST(SideDialoger, SidenSomVilHoldePaaBrukerenForlates) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      using tarvo::e2e::LoopbackServer;
      LoopbackServer::side(
          s, "/forlat.html",
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>bli</title></head><body>"
          "<p id=\"flate\">Ulagrede endringer. Ulagrede endringer. Ulagrede endringer.</p><script>"
          "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'bli'; });"
          "</script></body></html>");
      LoopbackServer::side(s, "/annen.html", "<!doctype html><title>annen</title><p>En annen side.</p>");
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-dialoger", [&](const shell::App& app) {
      if (!vent_til(
              [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; })) {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      ASSERT_TRUE(kall(app, "naviger", {{"input", server.url("/forlat.html")}}).contains("ok"));
      ASSERT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("bli")), js_tekst("bli"));
      ASSERT_EQ(vent_paa(app, "fane-1",
                         "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                         "true"),
                "true");
      // A real click into the page: from then on the engine asks before the page is left.
      const auto vindu = app.window("main");
      ASSERT_TRUE(vindu.has_value());
      const auto inne = vindu->inner_position();
      ASSERT_TRUE(inne.has_value());
      const auto u = tarvo::e2e::kommando("timeout 10 " + std::string(TARVO_XDOTOOL) + " mousemove --sync " +
                                          std::to_string(inne->x + 60) + " " + std::to_string(inne->y + 114 + 20) +
                                          " sleep 0.2 click 1");
      ASSERT_EQ(u.kode, 0);
      ASSERT_EQ(vent_paa(app, "fane-1", "navigator.userActivation.hasBeenActive", "true"), "true");
      ASSERT_TRUE(kall(app, "naviger", {{"input", server.url("/annen.html")}}).contains("ok"));
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("annen")), js_tekst("annen"));
      EXPECT_TRUE(kall(app, "hent_state", json::object(), kSvarFrist).contains("ok"));
    });
  });
}

}  // namespace
