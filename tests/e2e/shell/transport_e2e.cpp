// Web pages against the program's command transport and main thread, in the whole program on Qt WebEngine:
// a page flooding the page API (and anything else it can reach) with calls, a page of 500 frames, and a page
// asking for every permission; while each runs, the chrome page keeps calling hent_state and its slowest
// answer is printed and held against half a second. Also: a web page cannot read the invoke key, and a tab
// flooding with alerts can be moved to a new window.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its own,
// with a fresh application folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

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
constexpr auto kProsessFrist = 170s;
constexpr double kSvarFristMs = 500;  // how long the chrome may wait for any answer
// While 500 frames load, the engine's own work for each new frame holds the main thread (measured: the
// program's share, the shield's checks and the scripts sent to the frames, is a few per cent of it), so the
// chrome can wait longer than kSvarFristMs; this bound still catches the program's share growing per frame
// (the consent script sent to every frame made it 5 to 11 s).
constexpr double kRammeFristMs = 3000;

constexpr tarvo::e2e::VentTil vent_til{kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = kFrist, .totalt = kFrist}};

json kall(const shell::App& app, const std::string& etikett, const std::string& navn,
          const json& argumenter) {
  return tarvo::e2e::kall(app, etikett,
                          "window.tarvoShell.invoke(" + js_tekst(navn) + ", " + argumenter.dump() + ")",
                          {.svar = kFrist, .totalt = kFrist});
}

bool vent_paa_chrome(const shell::App& app) {
  if (vent_til([&] { return eval(app, "main-chrome", "document.querySelectorAll('.fane').length") == "1"; }))
    return true;
  ADD_FAILURE() << "the chrome page did not show its first tab";
  return false;
}

void naviger(const shell::App& app, const std::string& url) {
  ASSERT_EQ(kall(app, "main-chrome", "naviger", {{"input", url}}), json({{"ok", nullptr}}));
}

// The chrome page calls hent_state over and over (20 ms between answers) from `start` until `slutt`; the
// slowest answer in milliseconds, a call still waiting counted as far as it got.
void start_maaling(const shell::App& app) {
  ASSERT_EQ(
      eval(app, "main-chrome",
           "window.__maaling = {treigest: 0, antall: 0, stopp: false, siden: null};"
           "(async () => { const m = window.__maaling; while (!m.stopp) {"
           "  m.siden = performance.now();"
           "  try { await window.tarvoShell.invoke('hent_state', {}); } catch (e) { m.feil = String(e); }"
           "  m.treigest = Math.max(m.treigest, performance.now() - m.siden); m.siden = null; m.antall++;"
           "  await new Promise((r) => setTimeout(r, 20)); } })(), true"),
      "true");
}

json slutt_maaling(const shell::App& app) {
  const auto v = tarvo::e2e::eval(
      app, "main-chrome",
      "(() => { const m = window.__maaling; m.stopp = true; return JSON.stringify({treigest: "
      "Math.max(m.treigest, m.siden === null ? 0 : performance.now() - m.siden), antall: "
      "m.antall, feil: m.feil || null}); })()",
      60s);
  if (!v) return nullptr;
  return json::parse(json::parse(*v).get<std::string>());
}

void hold_mot_fristen(const json& maalt, const std::string& hva, double frist_ms = kSvarFristMs) {
  ASSERT_TRUE(maalt.is_object()) << "the chrome page gave no measurement (" << hva << ")";
  const double treigest = maalt["treigest"].get<double>();
  std::printf(
      "[transport-e2e] %s: the chrome's slowest hent_state answer %.1f ms of %d (limit %.0f ms, aim %.0f)\n",
      hva.c_str(), treigest, maalt["antall"].get<int>(), frist_ms, kSvarFristMs);
  std::fflush(stdout);
  EXPECT_LT(treigest, frist_ms) << hva;
  EXPECT_GT(maalt["antall"].get<int>(), 0) << hva;
  EXPECT_TRUE(maalt["feil"].is_null()) << maalt;
}

// The standard error stream of this process and of the engine's processes it starts goes to a file while
// the object lives; how many bytes it got so far.
class FangetFeilstrom {
 public:
  FangetFeilstrom() {
    std::fflush(stderr);
    sti_ = "/tmp/tarvo-transport-stderr-" + std::to_string(::getpid());
    gammel_ = ::dup(2);
    const int fd = ::open(sti_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::close(fd);
    }
  }
  ~FangetFeilstrom() {
    std::fflush(stderr);
    ::dup2(gammel_, 2);
    ::close(gammel_);
    ::unlink(sti_.c_str());
  }
  long long storrelse() const {
    std::fflush(stderr);
    struct stat st {};
    return ::stat(sti_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  }

 private:
  std::string sti_;
  int gammel_ = -1;
};

// A page that tries a million calls: through the page API when it has one, else straight into the engine's
// transport when it can reach that, each with a wrong key. Its title tells what it found once it is done.
constexpr const char* kFlomSide =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>flom</title></head>
<body><p>Flom.</p><script>
const api = window.tarvoShell;
const transport = window.qt && window.qt.webChannelTransport;
const ANTALL = 1000000;
let sendt = 0;
function bit() {
  for (let i = 0; i < 20000 && sendt < ANTALL; ++i, ++sendt) {
    if (api) {
      api.invoke('hent_state', {}).catch(() => {});
    } else if (transport) {
      transport.send(JSON.stringify({type: 6, object: 'tarvoBridge', method: 'call',
                                     args: ['feil', 'dok', 'hent_state', 'json', '{}', sendt + 1], id: sendt}));
    }
  }
  if (sendt < ANTALL) setTimeout(bit, 0);
  else document.title = 'ferdig api=' + (api ? 'ja' : 'nei') + ' transport=' + (transport ? 'ja' : 'nei');
}
bit();
</script></body></html>)";

// A hundred thousand window.close() calls, each refused by the engine with a console message.
constexpr const char* kLukkSide =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>lukk</title></head>
<body><p>Lukk.</p><script>
let n = 0;
function bit() {
  for (let i = 0; i < 2000 && n < 100000; ++i, ++n) window.close();
  if (n < 100000) setTimeout(bit, 0); else document.title = 'ferdig';
}
bit();
</script></body></html>)";

TEST(Transport, KallflomFraNettsideHolderIkkeChromeTilbake) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/flom.html", kFlomSide);
      tarvo::e2e::LoopbackServer::side(s, "/lukk.html", kLukkSide);
    });
    ASSERT_TRUE(server.ok());
    FangetFeilstrom feil;
    long long logget = -1;
    long long logget_lukk = -1;
    tarvo::e2e::kjor_nettleseren("tarvo-transport-flom", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      start_maaling(app);
      const long long foer = feil.storrelse();
      naviger(app, server.url("/flom.html"));
      const std::string ferdig = js_tekst("ferdig api=nei transport=nei");
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", ferdig, 120s), ferdig);
      hold_mot_fristen(slutt_maaling(app), "a million calls from a web page");
      logget = feil.storrelse() - foer;
      // The engine's refusals of window.close() are console messages of the page: a few lines, not one each.
      const long long foer_lukk = feil.storrelse();
      naviger(app, server.url("/lukk.html"));
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("ferdig"), 120s), js_tekst("ferdig"));
      logget_lukk = feil.storrelse() - foer_lukk;
    });
    std::printf("[transport-e2e] the error stream got %lld bytes during 100,000 window.close() calls\n",
                logget_lukk);
    EXPECT_GE(logget_lukk, 0);
    EXPECT_LT(logget_lukk, 64 * 1024);
    // Refused calls and the page's console are told a line or a few per page load, not per call.
    std::printf("[transport-e2e] the error stream got %lld bytes during the flood\n", logget);
    EXPECT_GE(logget, 0);
    EXPECT_LT(logget, 64 * 1024);
  });
}

// What a page can learn of what the page API sends when it replaces JSON.stringify, the one function every
// call of the page API and of QWebChannel passes its message through: every text it was given, joined.
constexpr const char* kFelle =
    "(() => { const ekte = JSON.stringify; const sett = [];"
    "  JSON.stringify = function (...a) { const t = ekte.apply(this, a); sett.push(String(t)); return t; };"
    "  const api = window.tarvoShell;"
    "  const ferdig = () => { JSON.stringify = ekte; return sett.join('\\n'); };"
    "  if (!api) return Promise.resolve(ferdig());"
    "  return api.invoke('hent_versjon', {}).then(ferdig, ferdig); })()";

TEST(Transport, InvokeNokkelenKanIkkeLesesFraNettside) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/side.html",
                                       "<!doctype html><title>nett</title><p>En side fra nettet.</p>");
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-transport-nokkel", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      // The same trap in a page of the local origin does catch the key: the call message names it first.
      const json lokal = tarvo::e2e::kall(app, "main-chrome", kFelle, {.svar = kFrist, .totalt = kFrist});
      ASSERT_TRUE(lokal.contains("ok")) << lokal;
      std::string nokkel;
      std::string linje;
      std::istringstream linjer(lokal["ok"].get<std::string>());
      while (std::getline(linjer, linje)) {
        const json melding = json::parse(linje, nullptr, false);
        if (melding.is_object() && melding.value("method", json()) != json() && melding.contains("args") &&
            melding["args"].is_array() && melding["args"].size() == 6 && melding["args"][0].is_string()) {
          nokkel = melding["args"][0].get<std::string>();
        }
      }
      ASSERT_GE(nokkel.size(), 16u) << "the trap did not see the key in the local page: " << lokal;

      naviger(app, server.url("/side.html"));
      ASSERT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("nett")), js_tekst("nett"));
      const json nett = tarvo::e2e::kall(app, "fane-1", kFelle, {.svar = kFrist, .totalt = kFrist});
      ASSERT_TRUE(nett.contains("ok")) << nett;
      EXPECT_EQ(nett["ok"].get<std::string>().find(nokkel), std::string::npos) << nett;
      // Nor is there anything else to read it from or to call with.
      EXPECT_EQ(eval(app, "fane-1", "typeof window.tarvoShell + ' ' + typeof window.qt"),
                js_tekst("undefined undefined"));
      EXPECT_EQ(eval(app, "fane-1",
                     "Array.from(document.scripts).some((s) => s.textContent.includes(" + js_tekst(nokkel) +
                         ")) || document.documentElement.outerHTML.includes(" + js_tekst(nokkel) + ")"),
                "false");
    });
  });
}

// Pages that look for the engine's transport wherever a script of theirs can run first: the first script of
// two pages that refresh to each other at once, the first, empty documents of a frame in the markup and of
// one made by script (and their parent as seen from them), after window.stop(), and in the document
// written by document.open/write. Each tells the server what it found.
constexpr const char* kRapport =
    "<script>function rapport(hvor, funnet) {"
    "  fetch('/saa?hvor=' + hvor + '&qt=' + (funnet ? 1 : 0), {keepalive: true}).catch(() => {}); }"
    "rapport('foerste', window.qt || window.tarvoShell);</script>";

std::string refresh_side(const std::string& til) {
  return std::string("<!doctype html><html><head><meta charset=\"utf-8\">") + kRapport +
         "<meta http-equiv=\"refresh\" content=\"0;url=" + til + "\"><title>" + til +
         "</title></head><body><iframe id=\"tom\"></iframe><script>"
         "const m = document.getElementById('tom').contentWindow;"
         "rapport('ramme-markup', m.qt || m.parent.qt || m.eval('window.qt || top.qt'));"
         "const f = document.createElement('iframe'); document.body.appendChild(f);"
         "const w = f.contentWindow;"
         "rapport('ramme-skript', w.qt || w.parent.qt || w.eval('window.qt || top.qt'));"
         "</script></body></html>";
}

TEST(Transport, IngenNettsideNaarTransporten) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    std::mutex m;
    std::map<std::string, std::pair<int, int>> funn;  // where: reports, of them with the transport
    tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/ping.html", refresh_side("/pong.html"));
      tarvo::e2e::LoopbackServer::side(s, "/pong.html", refresh_side("/ping.html"));
      tarvo::e2e::LoopbackServer::side(
          s, "/stopp.html",
          std::string("<!doctype html><html><head>") + kRapport +
              "<script>window.stop(); rapport('etter-stop', window.qt);</script><title>stopp</title></head>"
              "<body>stopp</body></html>");
      tarvo::e2e::LoopbackServer::side(
          s, "/skriv.html",
          std::string("<!doctype html><html><head>") + kRapport +
              "<title>skriv</title></head><body><script>onload = () => setTimeout(() => { document.open();"
              "document.write('<!doctype html><title>skrevet</title><script>'"
              " + 'rapport(\"skrevet\", window.qt || window.tarvoShell)<\\/script>'); document.close(); });"
              "</script></body></html>");
      s.Get("/saa", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard vakt(m);
        auto& f = funn[req.get_param_value("hvor")];
        ++f.first;
        if (req.get_param_value("qt") != "0") ++f.second;
        res.set_content("", "text/plain");
      });
    });
    ASSERT_TRUE(server.ok());
    auto hent = [&](const std::string& hvor) {
      std::lock_guard vakt(m);
      return funn[hvor];
    };
    tarvo::e2e::kjor_nettleseren("tarvo-transport-ingen", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, server.url("/ping.html"));
      // While the two pages refresh to each other, the program's own evaluations in the tab's main world
      // find the transport only in a web document that has no element yet: committed, but before its first
      // script (the program's guard among them) could run, where no script of a page can be.
      int evalueringer = 0;
      int uten_element = 0;
      std::map<std::string, int> med_element;  // address: evaluations that found it there
      const auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < 60s &&
             (hent("foerste").first < 10 || std::chrono::steady_clock::now() - start < 8s)) {
        const auto v = tarvo::e2e::eval(app, "fane-1",
                                        "JSON.stringify([!!(window.qt && window.qt.webChannelTransport), "
                                        "!!document.documentElement, location.href])",
                                        5s);
        if (!v) continue;
        ++evalueringer;
        const json svar = json::parse(json::parse(*v).get<std::string>(), nullptr, false);
        if (!svar.is_array() || svar[0] != true) continue;
        if (svar[1] == true) {
          ++med_element[svar[2].get<std::string>()];
        } else {
          ++uten_element;
        }
      }
      std::printf(
          "[transport-e2e] refreshing pages: of %d main-world evaluations, %d found the transport in "
          "a document without an element, and in documents with one: %s; first scripts %d, frames "
          "%d + %d\n",
          evalueringer, uten_element, json(med_element).dump().c_str(), hent("foerste").first,
          hent("ramme-markup").first, hent("ramme-skript").first);
      EXPECT_GT(evalueringer, 20);
      // The tab's first page is the program's own new-tab page, which keeps the page API.
      for (const auto& [adresse, antall] : med_element) {
        EXPECT_TRUE(adresse.starts_with("tarvo://tarvo.localhost/")) << adresse << ": " << antall;
      }
      // Given while the pages refresh to each other, the address can lose the tab to a refresh the page
      // shown began after it (the engine's doing): then, and only then, it is given again.
      const std::string stopp = server.url("/stopp.html");
      bool stopp_rapportert = false;
      for (int forsok = 0; forsok < 5 && !stopp_rapportert; ++forsok) {
        naviger(app, stopp);
        stopp_rapportert = vent_til([&] { return hent("etter-stop").first > 0; });
        if (!stopp_rapportert && eval(app, "fane-1", "location.href") == js_tekst(stopp)) break;
      }
      EXPECT_TRUE(stopp_rapportert);
      naviger(app, server.url("/skriv.html"));
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("skrevet")), js_tekst("skrevet"));
      EXPECT_TRUE(vent_til([&] { return hent("skrevet").first > 0; }));
      EXPECT_EQ(eval(app, "fane-1", "typeof window.qt + ' ' + typeof window.tarvoShell"),
                js_tekst("undefined undefined"));
    });
    std::lock_guard vakt(m);
    EXPECT_GE(funn["foerste"].first, 10) << "the pages refreshed to each other all the while";
    for (const char* hvor : {"foerste", "ramme-markup", "ramme-skript", "etter-stop", "skrevet"}) {
      SCOPED_TRACE(hvor);
      EXPECT_GT(funn[hvor].first, 0);
      EXPECT_EQ(funn[hvor].second, 0) << "of " << funn[hvor].first << " reports";
    }
  });
}

// A page of 500 frames of its own origin, each with a script, a style sheet, an image and a console line;
// its title counts the frames loaded.
void rammesider(httplib::Server& s) {
  tarvo::e2e::LoopbackServer::side(
      s, "/rammer.html",
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>0</title></head><body><script>"
      "let lastet = 0;"
      "for (let i = 0; i < 500; ++i) {"
      "  const f = document.createElement('iframe');"
      "  f.width = 40; f.height = 30;"
      "  f.onload = () => { document.title = String(++lastet); };"
      "  f.src = '/ramme.html?n=' + i;"
      "  document.body.appendChild(f);"
      "}</script></body></html>");
  s.Get("/ramme.html", [](const httplib::Request& req, httplib::Response& res) {
    const std::string n = req.get_param_value("n");
    res.set_content("<!doctype html><html><head><link rel=\"stylesheet\" href=\"/ramme.css?n=" + n +
                        "\"></head><body><p class=\"annonse\">ramme " + n + "</p><img src=\"/bilde.svg?n=" +
                        n + "\"><script>console.log('ramme " + n + "');</script></body></html>",
                    "text/html; charset=utf-8");
  });
  s.Get("/ramme.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("p { color: #333; }", "text/css");
  });
  s.Get("/bilde.svg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", "image/svg+xml");
  });
}

TEST(Transport, FemhundreRammerHolderIkkeChromeTilbake) {
  // Two loads of 500 frames, each given up to 90 seconds.
  tarvo::e2e::i_egen_prosess(kProsessFrist + 120s, [&] {
    tarvo::e2e::LoopbackServer server(rammesider);
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-transport-rammer", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      // How many of the page's frames the consent script acted in, and how many names the frames' windows
      // carry that the page did not give them (what the engine's document scripts left behind).
      const std::string i_rammene =
          "(() => { const r = Array.from(frames); const rein = document.createElement('iframe');"
          "  document.body.appendChild(rein); const egne = new "
          "Set(Object.getOwnPropertyNames(rein.contentWindow));"
          "  rein.remove();"
          "  const fremmede = new Set(); r.forEach((f) => Object.getOwnPropertyNames(f).forEach((n) => {"
          "    if (!egne.has(n) && n !== '__tarvoConsentLoaded') fremmede.add(n); }));"
          "  return r.filter((f) => f.__tarvoConsentLoaded === true).length + ' ' + [...fremmede].join(','); "
          "})()";
      // The consent setting is on (its default): every frame gets the consent script.
      json innstillinger = kall(app, "main-chrome", "hent_innstillinger", json::object())["ok"];
      EXPECT_EQ(innstillinger["cookie_avvis"], true);
      start_maaling(app);
      naviger(app, server.url("/rammer.html"));
      EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("500"), 90s), js_tekst("500"));
      hold_mot_fristen(slutt_maaling(app), "500 frames loading, consent on", kRammeFristMs);
      EXPECT_EQ(eval(app, "fane-1", i_rammene), js_tekst("500 "));

      // Switched off, a tab opened afterwards runs no consent script in any of its frames.
      innstillinger["cookie_avvis"] = false;
      ASSERT_EQ(kall(app, "main-chrome", "lagre_innstillinger", {{"nye", innstillinger}}),
                json({{"ok", nullptr}}));
      ASSERT_EQ(kall(app, "main-chrome", "ny_fane", json::object()), json({{"ok", nullptr}}));
      ASSERT_TRUE(vent_til(
          [&] { return kall(app, "main-chrome", "hent_state", json::object())["ok"]["aktiv"] == 2; }));
      start_maaling(app);
      naviger(app, server.url("/rammer.html"));
      EXPECT_EQ(vent_paa(app, "fane-2", "document.title", js_tekst("500"), 90s), js_tekst("500"));
      hold_mot_fristen(slutt_maaling(app), "500 frames loading, consent off", kRammeFristMs);
      EXPECT_EQ(eval(app, "fane-2", i_rammene), js_tekst("0 "));
    });
  });
}

// A page that asks for every permission at a click of the user's (some requests need one) and tells, in its
// title, how each request settled.
constexpr const char* kTillatelser = R"(<!doctype html><html><head><meta charset="utf-8"><title>klar</title>
<style>html, body { margin: 0; width: 100%; height: 100%; } #flate { width: 100%; height: 100%; }</style>
</head><body><div id="flate">Trykk her.</div><script>
const utfall = {};
const navn = (e) => (e && e.name) || String(e);
function ferdig(hva, svar) {
  utfall[hva] = svar;
  if (Object.keys(utfall).length === 7) document.title = JSON.stringify(utfall);
}
function spor(hva, lovnad) {
  lovnad.then((v) => { if (v && v.getTracks) v.getTracks().forEach((t) => t.stop()); ferdig(hva, 'granted'); },
              (e) => ferdig(hva, 'denied ' + navn(e)));
}
document.getElementById('flate').addEventListener('click', () => {
  if (document.title !== 'klar') return;
  document.title = 'venter';
  navigator.geolocation.getCurrentPosition(() => ferdig('geolocation', 'granted'),
                                           (e) => ferdig('geolocation', 'denied ' + e.code));
  Notification.requestPermission().then((p) => ferdig('notifications', p === 'granted' ? 'granted' : 'denied ' + p));
  spor('microphone', navigator.mediaDevices.getUserMedia({audio: true}));
  spor('camera', navigator.mediaDevices.getUserMedia({video: true}));
  spor('screen', navigator.mediaDevices.getDisplayMedia({video: true}));
  document.addEventListener('pointerlockchange', () => ferdig('pointerlock', 'granted'));
  document.addEventListener('pointerlockerror', () => ferdig('pointerlock', 'denied error'));
  try {
    const p = document.body.requestPointerLock();
    if (p && p.catch) p.catch(() => {});
  } catch (e) { ferdig('pointerlock', 'denied ' + navn(e)); }
  spor('fullscreen', document.documentElement.requestFullscreen());
});
</script></body></html>)";

TEST(Transport, TillatelserAvslaasStraks) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server(
        [](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/tillatelser.html", kTillatelser); });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-transport-tillatelser", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, server.url("/tillatelser.html"));
      ASSERT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("klar")), js_tekst("klar"));
      ASSERT_EQ(
          vent_paa(app, "fane-1",
                   "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')",
                   "true"),
          "true");
      start_maaling(app);
      // A real click into the tab (below the chrome's 114 pixels): the user's gesture the requests need.
      const auto vindu = app.window("main");
      ASSERT_TRUE(vindu.has_value());
      const auto inne = vindu->inner_position();
      ASSERT_TRUE(inne.has_value());
      const auto u = tarvo::e2e::kommando("timeout 10 " + std::string(TARVO_XDOTOOL) + " mousemove --sync " +
                                          std::to_string(inne->x + 300) + " " +
                                          std::to_string(inne->y + 300) + " sleep 0.2 click 1");
      ASSERT_EQ(u.kode, 0);
      // Every request settles, within a few seconds, and none is granted.
      json svar;
      const bool alle = vent_til(
          [&] {
            const auto t = eval(app, "fane-1", "document.title");
            if (!t) return false;
            svar = json::parse(json::parse(*t).get<std::string>(), nullptr, false);
            return svar.is_object();
          },
          10s);
      EXPECT_TRUE(alle) << "not every request settled: "
                        << eval(app, "fane-1", "document.title").value_or("");
      std::printf("[transport-e2e] the permission requests settled: %s\n", svar.dump().c_str());
      for (const char* hva :
           {"geolocation", "notifications", "microphone", "camera", "screen", "pointerlock", "fullscreen"}) {
        SCOPED_TRACE(hva);
        ASSERT_TRUE(svar.contains(hva)) << svar;
        EXPECT_TRUE(svar[hva].get<std::string>().starts_with("denied")) << svar[hva];
      }
      // Geolocation's own code for a refusal.
      EXPECT_EQ(svar["geolocation"], "denied 1");
      EXPECT_EQ(svar["notifications"], "denied denied");
      hold_mot_fristen(slutt_maaling(app), "permission requests");
    });
  });
}

// A tab whose page raises alerts without pause is moved to a window of its own while its dialogs are being
// reported: the moved tab goes on in the new window, and the program answers throughout.
TEST(Transport, FaneMedAlertflomFlyttes) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(
          s, "/alarm.html",
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>alarm</title></head><body><script>"
          "let n = 0; setInterval(() => { for (let i = 0; i < 50; ++i) alert('alarm ' + (++n)); }, 0);"
          "</script></body></html>");
    });
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-transport-alarm", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      // A second tab, so the flooding one is not the window's only tab.
      ASSERT_EQ(kall(app, "main-chrome", "ny_fane", json::object()), json({{"ok", nullptr}}));
      // Opened on a worker, it becomes the active tab right after its web view exists: switched back only
      // then, so the address below goes to the first tab.
      ASSERT_TRUE(vent_til([&] {
        return app.webview("fane-2").has_value() &&
               kall(app, "main-chrome", "hent_state", json::object())["ok"]["aktiv"] == 2;
      }));
      ASSERT_EQ(kall(app, "main-chrome", "bytt_fane", {{"id", 1}}), json({{"ok", nullptr}}));
      naviger(app, server.url("/alarm.html"));
      ASSERT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("alarm")), js_tekst("alarm"));
      // Its dialogs are being reported: the chrome tells the shown tab's alert.
      ASSERT_EQ(vent_paa(app, "main-chrome",
                         "!document.getElementById('side-melding').classList.contains('skjult')", "true"),
                "true")
          << "the page's alerts never reached the chrome";
      start_maaling(app);
      ASSERT_EQ(kall(app, "main-chrome", "flytt_fane_til_nytt_vindu", {{"id", 1}}), json({{"ok", nullptr}}));
      // The page goes on alerting in the new window's tab while the old one is closed.
      ASSERT_TRUE(vent_til([&] { return app.webview("main-2-chrome").has_value(); }, 30s));
      EXPECT_TRUE(vent_til([&] { return !app.webview("fane-1").has_value(); }, 30s));
      std::this_thread::sleep_for(2s);
      // Opening the new window and its pages holds the main thread for a while of its own; the program keeps
      // answering, which is what this case is about.
      hold_mot_fristen(slutt_maaling(app), "a tab flooding with alerts moved", 5000);
      EXPECT_EQ(eval(app, "main-chrome", "document.querySelectorAll('.fane').length"), "1");
    });
  });
}

}  // namespace
