// Three of a user's flows in the whole program on the Qt backend under Xvfb, the pointer pressed through the
// X server (xdotool) where a click decides:
// - with the interface in Norwegian, every new tab reads "Ny fane" in the tab strip, also a while after its
//   page has loaded and after switching to it;
// - the dropdown of a group of 14 bookmarks, opened by a click on its pill in a window near the screen's
//   bottom, lies within the screen's work area, its list scrolling inside;
// - a page's alert notice leaves every tab and control of the chrome uncovered: a click on each tab where
//   the notice once lay switches to that tab.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its own,
// with a fresh application folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 20s;
constexpr auto kProsessFrist = 240s;

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};

const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 10};

// Calls `navn` from the chrome page of "main"; its answer, or null when none came in time.
json kall(const shell::App& app, const std::string& navn, const json& argumenter = json::object()) {
  return tarvo::e2e::kall(app, "main-chrome",
                          "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
                          {.svar = kFrist, .totalt = kFrist});
}

json tilstand(const shell::App& app) {
  const json s = kall(app, "hent_state");
  return s.contains("ok") ? s["ok"] : json();
}

// A value the chrome's script gives as JSON text.
json chrome_json(const shell::App& app, const std::string& skript) {
  const auto v = eval(app, "main-chrome", "JSON.stringify(" + skript + ")");
  if (!v) return nullptr;
  const json tekst = json::parse(*v, nullptr, false);
  return tekst.is_string() ? json::parse(tekst.get<std::string>(), nullptr, false) : json();
}

// The texts of the tab strip's tabs, in the strip's order.
json stripens_titler(const shell::App& app) {
  return chrome_json(app,
                     "Array.from(document.querySelectorAll('#faner .fane .tittel'), e => e.textContent)");
}

// A real left click of the X pointer at the chrome page's point (x, y) of "main".
void klikk_i_chrome(const shell::App& app, int x, int y) {
  const auto vindu = app.window("main");
  ASSERT_TRUE(vindu.has_value());
  const auto inne = vindu->inner_position();
  ASSERT_TRUE(inne.has_value());
  xdotool("mousemove " + std::to_string(inne->x + x) + " " + std::to_string(inne->y + y) +
          " sleep 0.15 click 1");
}

bool vent_aktiv(const shell::App& app, std::uint64_t id) {
  return vent_til([&] {
    const json s = tilstand(app);
    return s.is_object() && s["aktiv"] == id;
  });
}

TEST(Brukerflyt, NyeFanerHeterNyFanePaaNorsk) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::kjor_nettleseren("tarvo-norsk", [&](const shell::App& app) {
      ASSERT_TRUE(vent_til(
          [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; }));
      // The interface in Norwegian, as the menu's language switch sets it.
      json inn = kall(app, "hent_innstillinger");
      ASSERT_TRUE(inn.contains("ok")) << inn;
      inn["ok"]["sprak"] = "no";
      ASSERT_TRUE(kall(app, "lagre_innstillinger", {{"nye", inn["ok"]}}).contains("ok"));
      // Ten new tabs one by one, as a user opens them, then ten in quick succession.
      for (int i = 0; i < 10; ++i) {
        const json foer = tilstand(app);
        ASSERT_TRUE(kall(app, "ny_fane").contains("ok"));
        ASSERT_TRUE(vent_til([&] {
          const json s = tilstand(app);
          return s.is_object() && s["faner"].size() == foer["faner"].size() + 1 &&
                 s["aktiv"] != foer["aktiv"];
        }));
        std::this_thread::sleep_for(300ms);
      }
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(kall(app, "ny_fane").contains("ok"));
      // Every tab's page has loaded and taken the language: the program names each "Ny fane".
      json s;
      EXPECT_TRUE(vent_til([&] {
        s = tilstand(app);
        if (!s.is_object() || s["faner"].size() != 21) return false;
        for (const json& f : s["faner"]) {
          if (f["tittel"] != "Ny fane") return false;
        }
        return true;
      })) << s.dump();
      // Late reports of the loads have arrived by now: the strip says the same of every tab.
      std::this_thread::sleep_for(2s);
      const std::vector<std::string> alle(21, "Ny fane");
      EXPECT_EQ(stripens_titler(app), json(alle));
      // And keeps saying it with each tab shown.
      for (const json& f : s["faner"]) {
        const std::uint64_t id = f["id"];
        ASSERT_TRUE(kall(app, "bytt_fane", {{"id", id}}).contains("ok"));
        ASSERT_TRUE(vent_aktiv(app, id));
        const json tekst = chrome_json(
            app, "document.querySelector('#fane-" + std::to_string(id) + " .tittel').textContent");
        EXPECT_EQ(tekst, "Ny fane") << "tab " << id;
      }
      EXPECT_EQ(stripens_titler(app), json(alle));
    });
  });
}

TEST(Brukerflyt, HoyGruppeDropdownHoldesInnenforArbeidsflaten) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::kjor_nettleseren("tarvo-dropdown", [&](const shell::App& app) {
      ASSERT_TRUE(vent_til(
          [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; }));
      const json gruppe = kall(app, "lag_gruppe", {{"navn", "Mange"}});
      ASSERT_TRUE(gruppe.contains("ok")) << gruppe;
      const std::int64_t gid = gruppe["ok"]["id"];
      for (int i = 1; i <= 14; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(kall(app, "legg_til_bokmerke",
                         {{"gruppeId", gid},
                          {"url", "http://127.0.0.1:9/side-" + n},
                          {"tittel", "Side " + n},
                          {"favicon", ""}})
                        .contains("ok"));
      }
      // The chrome shows the group's pill once it loads its pills again: in the reloaded document (the one
      // before it is marked, as it may show the pill already), drawn, so that the engine takes the pointer's
      // click for it. The pill's own listener comes with it.
      (void)eval(app, "main-chrome", "window.__foerOmlasting = true; location.reload(); 0");
      ASSERT_TRUE(vent_til([&] {
        return eval(app, "main-chrome",
                    "!window.__foerOmlasting && document.querySelectorAll('.bm-pill[data-gid]').length === 1"
                    " && performance.getEntriesByType('paint').some((e) => e.name === "
                    "'first-contentful-paint')") == "true";
      }));
      const auto vindu = app.window("main");
      ASSERT_TRUE(vindu.has_value());
      for (const int topp : {700, 880}) {
        SCOPED_TRACE("window at y " + std::to_string(topp));
        ASSERT_TRUE(vindu->set_position({100, topp}));
        ASSERT_TRUE(vent_til([&] {
          const auto p = vindu->inner_position();
          return p && p->y == topp;
        }));
        const json pill = chrome_json(
            app,
            "(function(){var r=document.querySelector('.bm-pill[data-gid]').getBoundingClientRect();"
            "return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2),Math.round(r.bottom)];})()");
        ASSERT_TRUE(pill.is_array() && pill.size() == 3) << pill;
        klikk_i_chrome(app, pill[0], pill[1]);
        ASSERT_TRUE(vent_til([&] { return app.window("bm-popup").has_value(); })) << "no dropdown";
        // Its page has listed the group and the program has given it its height: the page asks for the
        // height as it lists them, and the shell takes one page's calls in the order they were made, so a
        // call of the page's answered after that is answered after the height was given.
        EXPECT_TRUE(vent_til(
            [&] { return eval(app, "bm-popup", "document.querySelectorAll('.rad').length") == "14"; }));
        const json etter_hoyden =
            tarvo::e2e::kall(app, "bm-popup", "window.tarvoShell.invoke('hent_innstillinger')",
                             {.svar = kFrist, .totalt = kFrist});
        ASSERT_TRUE(etter_hoyden.contains("ok")) << etter_hoyden;
        const auto popup = app.window("bm-popup");
        ASSERT_TRUE(popup.has_value());
        const auto hjorne = popup->outer_position();
        const auto storrelse = popup->inner_size();
        const auto flate = hjorne ? app.work_area_at(*hjorne) : std::nullopt;
        ASSERT_TRUE(hjorne && storrelse && flate);
        const std::int64_t bunn = hjorne->y + static_cast<std::int64_t>(storrelse->height);
        EXPECT_LE(bunn, flate->rect.y + static_cast<std::int64_t>(flate->rect.height))
            << "the dropdown's bottom against the work area's";
        EXPECT_GE(hjorne->y, flate->rect.y);
        // Under its pill, and wholly drawn within its window: the list scrolls inside the box.
        const auto indre = vindu->inner_position();
        ASSERT_TRUE(indre.has_value());
        EXPECT_GE(hjorne->y, indre->y + pill[2].get<int>()) << "the dropdown lies below its pill";
        const auto svar = eval(app, "bm-popup",
                               "(function(){var l=document.getElementById('liste');"
                               "var b=document.getElementById('boks').getBoundingClientRect();"
                               "return [l.scrollHeight>l.clientHeight, b.bottom<=innerHeight+0.5];})()");
        EXPECT_EQ(svar, "[true,true]");
        // The scroll bar takes the wheel: the list's last bookmark can be reached.
        (void)eval(app, "bm-popup", "document.getElementById('liste').scrollTop = 1e6; 0");
        EXPECT_EQ(eval(app, "bm-popup",
                       "(function(){var l=document.getElementById('liste');"
                       "var r=l.lastElementChild.getBoundingClientRect();"
                       "return r.bottom<=l.getBoundingClientRect().bottom+0.5;})()"),
                  "true");
        ASSERT_TRUE(popup->close());
        ASSERT_TRUE(vent_til([&] { return !app.window("bm-popup").has_value(); }));
      }
    });
  });
}

TEST(Brukerflyt, SidensNotisDekkerIngenFane) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(
          s, "/alert.html",
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>varsel</title></head><body>"
          "<p>En side med et varsel.</p><script>alert('Dette er et ganske langt varsel fra siden, "
          "langt nok til at det ville dekket flere faner i stripen');</script></body></html>");
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-notis", [&](const shell::App& app) {
      ASSERT_TRUE(vent_til(
          [&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; }));
      ASSERT_TRUE(kall(app, "naviger", {{"input", server.url("/alert.html")}}).contains("ok"));
      for (int i = 0; i < 3; ++i) {
        const json foer = tilstand(app);
        ASSERT_TRUE(kall(app, "ny_fane").contains("ok"));
        ASSERT_TRUE(vent_til([&] {
          const json s = tilstand(app);
          return s.is_object() && s["faner"].size() == foer["faner"].size() + 1 &&
                 s["aktiv"] != foer["aktiv"];
        }));
      }
      const json s = tilstand(app);
      ASSERT_EQ(s["faner"].size(), 4u);
      const std::uint64_t varsel_fane = s["faner"][0]["id"];
      const std::string synlig = "!document.getElementById('side-melding').classList.contains('skjult')";
      for (std::size_t i = 1; i < 4; ++i) {
        const std::uint64_t id = s["faner"][i]["id"];
        SCOPED_TRACE("tab " + std::to_string(i + 1));
        // The alert's tab shown, with its notice.
        ASSERT_TRUE(kall(app, "bytt_fane", {{"id", varsel_fane}}).contains("ok"));
        ASSERT_TRUE(vent_aktiv(app, varsel_fane));
        ASSERT_TRUE(vent_til([&] { return eval(app, "main-chrome", synlig) == "true"; })) << "no notice";
        std::this_thread::sleep_for(300ms);
        // The notice overlaps no tab and no control of the chrome.
        const json overlapp = chrome_json(
            app,
            "(function(){var m=document.getElementById('side-melding').getBoundingClientRect();var ut=[];"
            "document.querySelectorAll('.fane, button:not(#side-melding-lukk), input, .bm-pill, #skjold')"
            ".forEach(function(e){var r=e.getBoundingClientRect();if(r.width===0)return;"
            "if(r.left<m.right&&m.left<r.right&&r.top<m.bottom&&m.top<r.bottom)ut.push(e.id||e.className);});"
            "return ut;})()");
        EXPECT_EQ(overlapp, json::array()) << "covered by the notice";
        // A real click where the notice lay over the middle of the tab strip (its middle, 14 px into the
        // tabs' row), on the part of this tab nearest to it.
        const json punkt = chrome_json(
            app, "(function(){var r=document.getElementById('fane-" + std::to_string(id) +
                     "').getBoundingClientRect();var midt=innerWidth/2;"
                     "var x=Math.max(r.left+10,Math.min(midt,r.right-30));return [Math.round(x),47];})()");
        ASSERT_TRUE(punkt.is_array() && punkt.size() == 2) << punkt;
        klikk_i_chrome(app, punkt[0], punkt[1]);
        EXPECT_TRUE(vent_aktiv(app, id)) << "the click did not switch to the tab";
      }
    });
  });
}

}  // namespace
