// The keyboard shortcuts in the real web engine, pressed on the keyboard: the keys go through the X server
// (XTest, by xdotool) to the program's window, where Qt hands them to the focused web view, and so pass the
// application-wide key filter exactly as a user's keys do. Each shortcut is pressed once with the focus in a
// web page from 127.0.0.1 and once with the focus in the chrome page; the effect is read from the program's
// tab registry and from the chrome page's tab strip. Beside them: keys sent without a pause or held down
// still act once per press; keys the shortcut table does not name (letters typed into a form field,
// Ctrl+Tab, Ctrl+Alt+T, ...) reach the page and change nothing in the window.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

constexpr auto kFrist = 10s;          // one wait for the program or a page
constexpr auto kProsessFrist = 120s;  // the whole child (loaded by other work, a machine took over 40 s)
constexpr auto kStille = 700ms;       // how long nothing must happen after a key that must change nothing

const std::string kVindu = "main";
const std::string kChrome = "main-chrome";
const std::string kChromeSide = "tarvo://tarvo.localhost/index.html";
const std::string kNyFaneSide = "tarvo://tarvo.localhost/nyfane.html";

// A page that records every key-down it sees (capture phase, so the page's own handlers cannot hide one)
// and has a form field to type into. The engine drops the keys for a freshly loaded page until it counts as
// visibly painted, which a page with next to no text reaches only about a second later; so the page
// carries some text, as pages from the web do.
const std::string kSide = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Taster</title></head>
<body>
<input id="felt" autocomplete="off">
<p>Denne siden tar imot tastetrykk. Feltet over er til bokstaver; alt siden ser av tastetrykk, skrives ned
i en liste som testen leser. Siden har nok tekst til at motoren regner den som synlig tegnet, slik en vanlig
side fra nettet er det: motoren tar ikke imot tastetrykk til en side før den har vist noe av innholdet.</p>
<script>
  window.__taster = [];
  addEventListener('keydown', (e) => {
    window.__taster.push((e.ctrlKey ? 'C-' : '') + (e.shiftKey ? 'S-' : '') + (e.altKey ? 'A-' : '') +
                         e.key.toLowerCase());
  }, true);
</script>
</body></html>
)";

// ---- the keyboard ----

using tarvo::e2e::kommando;
using tarvo::e2e::Utfall;

std::string xdotool() { return std::string(TARVO_XDOTOOL); }

// The X window of the program's browser window: the one visible window of this process.
std::optional<std::string> x_vindu() {
  const auto slutt = std::chrono::steady_clock::now() + kFrist;
  while (std::chrono::steady_clock::now() < slutt) {
    const Utfall u =
        kommando(xdotool() + " search --onlyvisible --pid " + std::to_string(::getpid()) + " 2>/dev/null");
    std::vector<std::string> ider;
    std::string linje;
    for (char c : u.ut) {
      if (c == '\n') {
        if (!linje.empty()) ider.push_back(linje);
        linje.clear();
      } else {
        linje += c;
      }
    }
    if (ider.size() == 1) return ider.front();
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// The keyboard focus of the X server on the program's window, as a window manager gives it to the window
// the user clicks.
bool x_fokus_paa_vinduet() {
  const auto id = x_vindu();
  EXPECT_TRUE(id.has_value()) << "no single visible X window of the program";
  if (!id) return false;
  const Utfall u = kommando("timeout 5 " + xdotool() + " windowfocus --sync " + *id);
  EXPECT_EQ(u.kode, 0) << "xdotool windowfocus";
  return u.kode == 0;
}

// Presses keys as the keyboard does (xdotool's key names: "ctrl+t", "ctrl+shift+t", "t w"), one after the
// other with a short pause, as typed; with `som_tastet` false, `taster` is xdotool's own command list.
void trykk(const std::string& taster, bool som_tastet = true) {
  const Utfall u = kommando("timeout 5 " + xdotool() + (som_tastet ? " key --delay 40 " : " ") + taster);
  EXPECT_EQ(u.kode, 0) << "xdotool key " << taster;
}

// ---- the pages, seen from the driver ----

// Every wait on the program or a page, and each single answer within it, ends after kFrist.
constexpr tarvo::e2e::Frister kVent{.svar = kFrist, .totalt = kFrist};

constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{kVent};
constexpr tarvo::e2e::VentTil vent_til{kFrist};

using tarvo::e2e::js_tekst;

// Calls a command from the chrome page, as its buttons do, and waits for the answer ("ok", or what the
// call gave instead).
std::string kall(const shell::App& app, const std::string& kommando_navn,
                 const json& argumenter = json::object()) {
  const json svar = tarvo::e2e::kall(
      app, kChrome, "window.tarvoShell.invoke(" + js_tekst(kommando_navn) + ", " + argumenter.dump() + ")",
      kVent);
  if (svar.is_object() && svar.contains("ok")) return "ok";
  if (svar.is_null()) return "(no answer)";
  return svar.is_string() ? svar.get<std::string>() : svar.dump();
}

// The window's tabs as the program's registry holds them.
struct Faner {
  std::vector<std::uint32_t> ider;
  std::optional<std::uint32_t> aktiv;
  std::map<std::uint32_t, std::string> urler;
  std::vector<std::string> lukkede;
  bool operator==(const Faner&) const = default;
};

void PrintTo(const Faner& f, std::ostream* os) {
  *os << "tabs [";
  for (auto id : f.ider) *os << " " << id << (f.urler.contains(id) ? "=" + f.urler.at(id) : "");
  *os << " ] active " << (f.aktiv ? std::to_string(*f.aktiv) : "none") << ", closed [";
  for (const auto& u : f.lukkede) *os << " " << u;
  *os << " ]";
}

Faner faner(const shell::App& app) {
  Faner f;
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return f;
  f.lukkede = (*vakt)->lukkede_faner;
  const auto it = (*vakt)->vinduer.find(kVindu);
  if (it == (*vakt)->vinduer.end()) return f;
  for (const auto& [id, etikett] : it->second.fane_etiketter) f.ider.push_back(id);
  f.aktiv = it->second.aktiv;
  f.urler = it->second.fane_urler;
  return f;
}

std::string fane_etikett(std::uint32_t id) { return "fane-" + std::to_string(id); }

// The chrome page's tab strip: the tab elements in order and the active one.
const std::string kStripe =
    "JSON.stringify({faner: Array.from(document.querySelectorAll('.fane')).map((e) => e.id), "
    "aktiv: (document.querySelector('.fane.aktiv') || {}).id || null})";

json stripe(const std::vector<std::uint32_t>& ider, std::uint32_t aktiv) {
  json liste = json::array();
  for (auto id : ider) liste.push_back(fane_etikett(id));
  return {{"faner", liste}, {"aktiv", fane_etikett(aktiv)}};
}

// Waits until the chrome's tab strip shows `ider` with `aktiv` active; what it showed last.
json vent_paa_stripe(const shell::App& app, const std::vector<std::uint32_t>& ider, std::uint32_t aktiv) {
  const json ventet = stripe(ider, aktiv);
  json sist = "(no answer)";
  vent_til([&] {
    const auto v = eval(app, kChrome, kStripe);
    if (!v) return false;
    const json tekst = json::parse(*v, nullptr, false);
    sist = tekst.is_string() ? json::parse(tekst.get<std::string>(), nullptr, false) : json(*v);
    return sist == ventet;
  });
  return sist;
}

// ---- the steps every case shares ----

// The chrome page has started when its script has drawn the first tab.
bool vent_paa_chrome(const shell::App& app) {
  const bool ok = vent_til([&] {
    return eval(app, kChrome, "location.href") == js_tekst(kChromeSide) &&
           eval(app, kChrome, "document.querySelectorAll('.fane').length") == "1";
  });
  EXPECT_TRUE(ok) << "the chrome page did not show its first tab";
  return ok;
}

// Opens `url` in the active tab the way the address bar does, and waits for the page.
bool naviger(const shell::App& app, std::uint32_t fane, const std::string& url) {
  EXPECT_EQ(kall(app, "naviger", {{"input", url}}), "ok");
  const std::string paa = vent_paa(app, fane_etikett(fane), "location.href", js_tekst(url));
  EXPECT_EQ(paa, js_tekst(url)) << "tab " << fane;
  // The page's own script has run, and its text has been painted.
  EXPECT_EQ(vent_paa(app, fane_etikett(fane),
                     "Array.isArray(window.__taster) && "
                     "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                     "true"),
            "true");
  return paa == js_tekst(url);
}

// Opens a new tab from the chrome (its + button) and shows `url` in it.
std::optional<std::uint32_t> ny_fane_med(const shell::App& app, const std::string& url) {
  const std::size_t foer = faner(app).ider.size();
  EXPECT_EQ(kall(app, "ny_fane"), "ok");
  if (!vent_til(
          [&] { return faner(app).ider.size() == foer + 1 && faner(app).aktiv == faner(app).ider.back(); })) {
    ADD_FAILURE() << "no new active tab";
    return std::nullopt;
  }
  const std::uint32_t id = faner(app).ider.back();
  if (!naviger(app, id, url)) return std::nullopt;
  return id;
}

// Where the keyboard focus is when the key is pressed.
enum class Fokus { side, chrome };

std::string navn(Fokus f) { return f == Fokus::side ? "side" : "chrome"; }

// Gives the keyboard focus to the web view `etikett` in the focused window and waits until its document
// has it (and, for a tab, until the chrome page's has not).
bool fokuser(const shell::App& app, const std::string& etikett) {
  if (!x_fokus_paa_vinduet()) return false;
  const auto webview = app.webview(etikett);
  EXPECT_TRUE(webview.has_value()) << etikett;
  if (!webview) return false;
  EXPECT_TRUE(webview->set_focus().has_value());
  const std::string har = vent_paa(app, etikett, "document.hasFocus()", "true");
  EXPECT_EQ(har, "true") << etikett << " did not get the keyboard focus";
  if (etikett != kChrome) {
    EXPECT_EQ(vent_paa(app, kChrome, "document.hasFocus()", "false"), "false");
  }
  return har == "true";
}

// The focus for a case: the page in tab `fane`, or the chrome page with nothing in it focused (so that the
// address field's focus can only come from the key).
bool fokuser(const shell::App& app, Fokus f, std::uint32_t fane) {
  if (f == Fokus::side) return fokuser(app, fane_etikett(fane));
  if (!fokuser(app, kChrome)) return false;
  EXPECT_EQ(eval(app, kChrome,
                 "document.activeElement && document.activeElement.blur(), "
                 "document.activeElement === document.body"),
            "true");
  return true;
}

// The key-downs the page in tab `fane` has seen.
std::vector<std::string> taster_i(const shell::App& app, std::uint32_t fane) {
  const auto v = eval(app, fane_etikett(fane), "JSON.stringify(window.__taster)");
  if (!v) return {"(no answer)"};
  const json tekst = json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return {*v};
  const json liste = json::parse(tekst.get<std::string>(), nullptr, false);
  if (!liste.is_array()) return {"(not a list) " + tekst.get<std::string>()};
  std::vector<std::string> taster;
  for (const json& t : liste) taster.push_back(t.is_string() ? t.get<std::string>() : t.dump());
  return taster;
}

bool sett(const std::vector<std::string>& taster, const std::string& tast) {
  return std::find(taster.begin(), taster.end(), tast) != taster.end();
}

// One case: a loopback server with the key page, the program, and `kropp` given the server.
void tilfelle(const std::function<void(const shell::App&, const tarvo::e2e::LoopbackServer&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    // The web server lives in the program's process, which is forked before any thread starts.
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/a.html", kSide);
      tarvo::e2e::LoopbackServer::side(s, "/b.html", kSide);
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-keys", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      if (!naviger(app, 1, server.url("/a.html"))) return;
      kropp(app, server);
    });
  });
}

// ---- the cases ----

class Snarveier : public ::testing::TestWithParam<Fokus> {};

INSTANTIATE_TEST_SUITE_P(Fokus, Snarveier, ::testing::Values(Fokus::side, Fokus::chrome),
                         [](const auto& info) { return navn(info.param); });

TEST_P(Snarveier, CtrlTAapnerNyFane) {
  const Fokus fokus = GetParam();
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    if (!fokuser(app, fokus, 1)) return;
    trykk("ctrl+t");
    const Faner ventet{{1, 2}, 2, {{1, server.url("/a.html")}, {2, ""}}, {}};
    EXPECT_TRUE(vent_til([&] { return faner(app) == ventet; })) << ::testing::PrintToString(faner(app));
    EXPECT_EQ(vent_paa_stripe(app, {1, 2}, 2), stripe({1, 2}, 2));
    EXPECT_EQ(vent_paa(app, fane_etikett(2), "location.href", js_tekst(kNyFaneSide)), js_tekst(kNyFaneSide));
    // One press, one tab: the key is reported once however far it travels.
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app), ventet);
    // The engine never handed the key on: the page saw the Ctrl key go down, not the T.
    if (fokus == Fokus::side) {
      const auto sett_av_siden = taster_i(app, 1);
      EXPECT_TRUE(sett(sett_av_siden, "C-control")) << ::testing::PrintToString(sett_av_siden);
      EXPECT_FALSE(sett(sett_av_siden, "C-t")) << ::testing::PrintToString(sett_av_siden);
    }
  });
}

TEST_P(Snarveier, CtrlWLukkerAktivFane) {
  const Fokus fokus = GetParam();
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    const auto andre = ny_fane_med(app, server.url("/b.html"));
    if (!andre) return;
    if (!fokuser(app, fokus, *andre)) return;
    trykk("ctrl+w");
    const Faner ventet{{1}, 1, {{1, server.url("/a.html")}}, {server.url("/b.html")}};
    EXPECT_TRUE(vent_til([&] { return faner(app) == ventet; })) << ::testing::PrintToString(faner(app));
    EXPECT_EQ(vent_paa_stripe(app, {1}, 1), stripe({1}, 1));
    EXPECT_TRUE(vent_til([&] { return !app.webview(fane_etikett(*andre)).has_value(); }))
        << "the closed tab's web view is still there";
  });
}

TEST_P(Snarveier, CtrlShiftTGjenaapnerLukketFane) {
  const Fokus fokus = GetParam();
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    const auto andre = ny_fane_med(app, server.url("/b.html"));
    if (!andre) return;
    EXPECT_EQ(kall(app, "lukk_fane", {{"id", *andre}}), "ok");
    if (!vent_til(
            [&] { return faner(app).ider == std::vector<std::uint32_t>{1} && faner(app).aktiv == 1u; })) {
      ADD_FAILURE() << "the second tab did not close: " << ::testing::PrintToString(faner(app));
      return;
    }
    if (!fokuser(app, fokus, 1)) return;
    trykk("ctrl+shift+t");
    // The closed address comes back in a new tab, which becomes the active one; the list of closed tabs
    // is used up.
    const Faner ventet{{1, 3}, 3, {{1, server.url("/a.html")}, {3, server.url("/b.html")}}, {}};
    EXPECT_TRUE(vent_til([&] { return faner(app) == ventet; })) << ::testing::PrintToString(faner(app));
    EXPECT_EQ(vent_paa_stripe(app, {1, 3}, 3), stripe({1, 3}, 3));
    EXPECT_EQ(vent_paa(app, fane_etikett(3), "location.href", js_tekst(server.url("/b.html"))),
              js_tekst(server.url("/b.html")));
    if (fokus == Fokus::side) {
      const auto sett_av_siden = taster_i(app, 1);
      EXPECT_FALSE(sett(sett_av_siden, "C-S-t")) << ::testing::PrintToString(sett_av_siden);
    }
  });
}

TEST_P(Snarveier, CtrlLFokusererAdressefeltet) {
  const Fokus fokus = GetParam();
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    if (!fokuser(app, fokus, 1)) return;
    trykk("ctrl+l");
    // The keyboard focus is in the chrome page, on the address field, whose text is selected for typing
    // over.
    EXPECT_EQ(vent_paa(app, kChrome, "document.hasFocus() && document.activeElement.id", "\"adresselinje\""),
              "\"adresselinje\"");
    EXPECT_EQ(eval(app, kChrome,
                   "(() => { const a = document.getElementById('adresselinje'); return a.value === " +
                       js_tekst(server.url("/a.html")) +
                       " && a.selectionStart === 0 && a.selectionEnd === a.value.length; })()"),
              "true");
    EXPECT_EQ(eval(app, fane_etikett(1), "document.hasFocus()"), "false");
    EXPECT_EQ(faner(app), (Faner{{1}, 1, {{1, server.url("/a.html")}}, {}}));
    // What is typed next replaces the address, and the page gets none of it.
    trykk("x");
    EXPECT_EQ(vent_paa(app, kChrome, "document.getElementById('adresselinje').value", "\"x\""), "\"x\"");
    EXPECT_FALSE(sett(taster_i(app, 1), "x"));
  });
}

TEST_P(Snarveier, CtrlTallBytterFane) {
  const Fokus fokus = GetParam();
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    const auto andre = ny_fane_med(app, server.url("/b.html"));
    if (!andre) return;
    if (!fokuser(app, fokus, *andre)) return;
    // Ctrl+1 is the first tab by id, Ctrl+2 the second; Ctrl+3 names no tab of the window.
    trykk("ctrl+1");
    EXPECT_TRUE(vent_til([&] { return faner(app).aktiv == 1u; })) << ::testing::PrintToString(faner(app));
    EXPECT_EQ(vent_paa_stripe(app, {1, *andre}, 1), stripe({1, *andre}, 1));
    trykk("ctrl+2");
    EXPECT_TRUE(vent_til([&] { return faner(app).aktiv == *andre; })) << ::testing::PrintToString(faner(app));
    EXPECT_EQ(vent_paa_stripe(app, {1, *andre}, *andre), stripe({1, *andre}, *andre));
    trykk("ctrl+3");
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app).aktiv, *andre);
    EXPECT_EQ(faner(app).ider, (std::vector<std::uint32_t>{1, *andre}));
    if (fokus == Fokus::side) {
      const auto sett_av_siden = taster_i(app, *andre);
      for (const char* t : {"C-1", "C-2", "C-3"})
        EXPECT_FALSE(sett(sett_av_siden, t)) << t << " in " << ::testing::PrintToString(sett_av_siden);
    }
  });
}

// Keys as remote desktops and input tools send them: with no pause, so that a modifier and its key often
// carry the same time. Each Ctrl+T opens exactly one tab. The new tab takes the focus, and a new web view
// gets its shortcuts a moment after it is made, so each press waits for the tab before.
TEST(Raskt, CtrlTUtenPause) {
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    std::uint32_t fokus = 1;
    for (std::uint32_t ny = 2; ny <= 6; ++ny) {
      if (vent_paa(app, fane_etikett(fokus), "document.readyState", "\"complete\"") != "\"complete\"" ||
          !fokuser(app, fane_etikett(fokus))) {
        return;
      }
      trykk("key --delay 0 ctrl+t", false);
      std::vector<std::uint32_t> ventet(ny);
      for (std::uint32_t i = 0; i < ny; ++i) ventet[i] = i + 1;
      EXPECT_TRUE(vent_til([&] { return faner(app).ider == ventet; }))
          << ::testing::PrintToString(faner(app));
      fokus = ny;
    }
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app).ider, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(vent_paa_stripe(app, {1, 2, 3, 4, 5, 6}, 6), stripe({1, 2, 3, 4, 5, 6}, 6));
    EXPECT_FALSE(sett(taster_i(app, 1), "C-t")) << ::testing::PrintToString(taster_i(app, 1));
  });
}

// A shortcut and the letters typed straight after it, in one burst: the letters are the page's.
TEST(Raskt, BokstaverRettEtterSnarvei) {
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    EXPECT_EQ(eval(app, fane_etikett(1), "document.getElementById('felt').focus(), true"), "true");
    if (!fokuser(app, fane_etikett(1))) return;
    // Ctrl+1 shows the tab that is showing already, so the focus stays in the field.
    trykk("key --delay 0 ctrl+1 x ctrl+1 y", false);
    EXPECT_EQ(vent_paa(app, fane_etikett(1), "document.getElementById('felt').value", "\"xy\""), "\"xy\"");
    const auto sett_av_siden = taster_i(app, 1);
    EXPECT_FALSE(sett(sett_av_siden, "C-1")) << ::testing::PrintToString(sett_av_siden);
  });
}

// Held down, the key repeats, and every repeat is a new press of the shortcut.
TEST(Raskt, CtrlTHoldtNede) {
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
    if (!fokuser(app, fane_etikett(1))) return;
    trykk("keydown ctrl keydown t sleep 1.5 keyup t keyup ctrl", false);
    // Each repeat opens a tab; a busy machine may still be opening them after the key is up.
    EXPECT_TRUE(vent_til([&] { return faner(app).ider.size() >= 4; }))
        << "the repeats opened no tabs: " << ::testing::PrintToString(faner(app));
    // The chrome shows every tab opened. On a busy machine the last repeats may still be opening their
    // tabs after the count above, so the chrome is compared with the program's tabs as they stand then.
    std::string vist;
    std::size_t aapne = 0;
    EXPECT_TRUE(vent_til([&] {
      aapne = faner(app).ider.size();
      vist = eval(app, kChrome, "document.querySelectorAll('.fane').length").value_or("?");
      return vist == std::to_string(aapne) && faner(app).ider.size() == aapne;
    })) << "the chrome shows " << vist << " tabs of " << aapne;
    EXPECT_FALSE(sett(taster_i(app, 1), "C-t"));
  });
}

// Keys the table does not name belong to the page.
TEST(Ikke, BokstaverIEtFeltNaarSiden) {
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    EXPECT_EQ(eval(app, fane_etikett(1), "document.getElementById('felt').focus(), true"), "true");
    if (!fokuser(app, fane_etikett(1))) return;
    // T, W and L are the keys of shortcuts; without Ctrl they are letters.
    trykk("t w l");
    EXPECT_EQ(vent_paa(app, fane_etikett(1), "document.getElementById('felt').value", "\"twl\""), "\"twl\"");
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(faner(app), (Faner{{1}, 1, {{1, server.url("/a.html")}}, {}}));
    EXPECT_EQ(vent_paa_stripe(app, {1}, 1), stripe({1}, 1));
    EXPECT_EQ(eval(app, fane_etikett(1), "document.hasFocus()"), "true");
  });
}

TEST(Ikke, AndreKombinasjonerNaarSiden) {
  struct Case {
    std::string taster;  // as xdotool names them
    std::string siden;   // as the page records the key-down
  };
  // Ctrl+Tab is no shortcut of the browser; Ctrl+Alt (AltGr on Windows), Ctrl+Shift with another letter
  // than T, Shift+F5 and Ctrl+0 are outside the table.
  const Case tilfeller[] = {{"ctrl+Tab", "C-tab"},     {"ctrl+alt+t", "C-A-t"}, {"ctrl+shift+w", "C-S-w"},
                            {"ctrl+shift+l", "C-S-l"}, {"shift+F5", "S-f5"},    {"ctrl+0", "C-0"}};
  tilfelle([&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
    const auto andre = ny_fane_med(app, server.url("/b.html"));
    if (!andre) return;
    if (!fokuser(app, fane_etikett(*andre))) return;
    for (const Case& c : tilfeller) {
      SCOPED_TRACE(c.taster);
      trykk(c.taster);
      EXPECT_TRUE(vent_til([&] { return sett(taster_i(app, *andre), c.siden); }))
          << ::testing::PrintToString(taster_i(app, *andre));
    }
    std::this_thread::sleep_for(kStille);
    EXPECT_EQ(
        faner(app),
        (Faner{{1, *andre}, *andre, {{1, server.url("/a.html")}, {*andre, server.url("/b.html")}}, {}}));
    EXPECT_EQ(vent_paa_stripe(app, {1, *andre}, *andre), stripe({1, *andre}, *andre));
  });
}

}  // namespace
