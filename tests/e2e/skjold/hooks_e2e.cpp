// A web-page tab's navigation and page-load hooks in the whole program: the browser as `run` starts it
// (bygg_app over the three bundled filter lists, its setup hook, the packed Context, the Qt backend) under
// Xvfb. Pages come from a loopback HTTP server that is also the web engine's HTTP proxy for every other
// host, so pages live under real-looking host names (the lists turn generic hiding off on 127.0.0.1 and
// localhost) and a script from a listed ad host would really load if the shield let it through. The tab is
// driven the way the user drives it: the chrome page's own commands, read back from the chrome's DOM.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/shell.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// How long the whole child may take at most: the web engine's start and every wait of a case on a machine
// loaded by other work (a case that takes 10 s alone has taken over 40 s there).
constexpr auto kProsessFrist = 150s;

const std::string kChrome = "main-chrome";
const std::string kFane = "fane-1";
const std::string kPanel = "skjold-popup";

// The site whose own hiding rule the test relies on. EasyList, data/easylist.txt line 67391:
//   deseret.com##.Ad-space
const std::string kSide = "http://www.deseret.com/nyheter.html";
const std::string kSideTittel = "Deseret – nyheter";
// A listed ad host (EasyList: ||adnxs.com^).
const std::string kAnnonseVert = "adnxs.com";
// A site no rule names.
const std::string kAnnenSide = "http://www.fjordposten.no/side.html";

// The page of kSide: its own script and icon, an ad script, an element the site's hiding rule names and
// one it does not.
const std::string kSideHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Deseret – nyheter</title>
<link rel="stylesheet" href="/stil.css">
<link rel="shortcut icon" href="/bilder/ikon.png">
<script src="/egen.js"></script>
<script src="http://adnxs.com/ttj?id=1" onerror="window.__annonseFeilet = true"></script>
</head><body>
<div id="vanlig">Vanlig innhold</div>
<div id="plass" class="Ad-space">Annonseplass</div>
</body></html>)html";

// The page of kAnnenSide: the same markup but no ad script; no rule names its host.
const std::string kAnnenHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Fjordposten</title></head><body>
<div id="plass" class="Ad-space">Annonseplass</div>
</body></html>)html";

// A Sourcepoint-style consent dialog whose only first choices are accept and its settings button; the
// settings button brings the refusal after a while.
const std::string kSamtykkeHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Samtykke</title></head><body>
<div id="dialog">
  <button class="sp_choice_type_11" onclick="window.__godtatt = true">Godta alle</button>
  <button class="sp_choice_type_12" onclick="setTimeout(function () {
    var b = document.createElement('button');
    b.className = 'sp_choice_type_REJECT_ALL';
    b.textContent = 'Avvis alle';
    b.onclick = function () {
      window.__avvisKlikk = (window.__avvisKlikk || 0) + 1;
      document.getElementById('dialog').remove();
    };
    document.getElementById('dialog').appendChild(b);
  }, 700)">Innstillinger</button>
</div>
</body></html>)html";

// A site's icon: a plain 16 x 16 PNG.
std::string ikon_png() {
  QImage bilde(16, 16, QImage::Format_ARGB32);
  bilde.fill(QColor(30, 90, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bilde.save(&buffer, "PNG");
  return bytes.toStdString();
}

// ---- the child process ----

void i_egen_prosess(const std::function<void()>& kropp) { tarvo::e2e::i_egen_prosess(kProsessFrist, kropp); }

// The loopback server: 127.0.0.1 pages by path, and, as the web engine's proxy, the pages of other hosts
// by their Host header. Counts what each host was asked for.
class Nett {
 public:
  Nett()
      : server_([this](httplib::Server& s) {
          s.Get(".*", [this](const httplib::Request& req, httplib::Response& svar) { svar_paa(req, svar); });
        }) {}

  bool ok() const { return server_.ok(); }
  int port() const { return server_.port(); }
  std::string url(std::string_view sti) const { return server_.url(sti); }

  int spurt(const std::string& vert) const {
    std::lock_guard vakt(m_);
    const auto it = spurt_.find(vert);
    return it == spurt_.end() ? 0 : it->second;
  }
  // How often "host/path" was asked for.
  int spurt_sti(const std::string& vert_og_sti) const {
    std::lock_guard vakt(m_);
    const auto it = spurt_sti_.find(vert_og_sti);
    return it == spurt_sti_.end() ? 0 : it->second;
  }

 private:
  void svar_paa(const httplib::Request& req, httplib::Response& svar) {
    std::string vert = req.get_header_value("Host");
    if (const auto kolon = vert.find(':'); kolon != std::string::npos) vert.resize(kolon);
    // A proxy request carries the whole address; a direct one only the path.
    const std::string& sti = req.path;
    {
      std::lock_guard vakt(m_);
      ++spurt_[vert];
      const auto skille = sti.find("://");
      const auto start = skille == std::string::npos ? std::string::npos : sti.find('/', skille + 3);
      ++spurt_sti_[vert + (start == std::string::npos ? sti : sti.substr(start))];
    }
    auto side = [&](const std::string& html) { svar.set_content(html, "text/html; charset=utf-8"); };
    if (vert == "www.deseret.com" && sti.ends_with("/nyheter.html")) {
      side(kSideHtml);
    } else if (vert == "www.deseret.com" && sti.ends_with("/egen.js")) {
      svar.set_content("window.__egen = true;", "application/javascript");
    } else if (vert == "www.deseret.com" && sti.ends_with("/stil.css")) {
      svar.set_content("body { margin: 0; }", "text/css");
    } else if ((vert == "www.deseret.com" && sti.ends_with("/bilder/ikon.png")) ||
               (vert == "www.fjordposten.no" && sti.ends_with("/favicon.ico"))) {
      svar.set_content(ikon_png(), "image/png");
    } else if (vert == "www.fjordposten.no" && sti.ends_with("/side.html")) {
      side(kAnnenHtml);
    } else if (vert == "127.0.0.1" && sti == "/samtykke.html") {
      side(kSamtykkeHtml);
    } else if (vert == kAnnonseVert) {
      // Cacheable for an hour, as ad servers send their scripts: once loaded, the engine may answer the
      // next request for it from its own caches.
      svar.set_header("Cache-Control", "public, max-age=3600");
      svar.set_content("window.__annonse = true;", "application/javascript");
    } else {
      svar.status = 404;
    }
  }

  mutable std::mutex m_;
  std::map<std::string, int> spurt_;
  std::map<std::string, int> spurt_sti_;
  tarvo::e2e::LoopbackServer server_;
};

// The browser as `run` starts it, with the bundled filter lists, a fresh application folder and the web
// engine's proxy at `proxy_port`; `forer` runs on a worker once the setup hook has run, and the program
// ends when it returns.
void kjor_nettleseren(int proxy_port, const std::function<void(const shell::App&)>& forer) {
  const tarvo::e2e::TempHjem hjem("tarvo-hooks");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();
  tarvo::e2e::kjor_med_listene_bak_proxy(proxy_port, forer);
}

// ---- the driver's view of the pages (worker thread) ----

// Every wait for a page: 15 s, polled every 50 ms.
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;

// The chrome page is up once its tab strip shows the setup hook's tab (its listeners came first).
bool vent_paa_chrome(const shell::App& app) {
  const std::string vist = vent_paa(app, kChrome, "!!document.getElementById('fane-1')", "true");
  EXPECT_EQ(vist, "true") << "the chrome page shows the first tab";
  return vist == "true";
}

// Opens `url` in the active tab the way the address bar does, and waits until the tab shows it.
bool naviger_fanen(const shell::App& app, const std::string& url) {
  EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('naviger', {input: " + js_tekst(url) + "})"),
            json({{"ok", nullptr}}));
  const std::string vist = vent_paa(app, kFane, "location.href", js_tekst(url));
  EXPECT_EQ(vist, js_tekst(url));
  return vist == js_tekst(url);
}

// The blocked count on the chrome's shield button.
const std::string kTall = "document.getElementById('skjold-tall').textContent";
// The tab's title and icon in the chrome's tab strip; of the icon, whether it is a PNG the program handed
// the chrome (a data: address, never the page's own address for it), or null when the strip shows none.
const std::string kStripeTittel = "(document.querySelector('#fane-1 .tittel') || {}).textContent || null";
const std::string kStripeIkon =
    "(document.querySelector('#fane-1 .favicon') || {getAttribute: () => null}).getAttribute('src')";
const std::string kStripeIkonErData =
    "((" + kStripeIkon + ") || 'null').startsWith('data:image/png;base64,')";
std::string vist_som(const std::string& id) {
  return "getComputedStyle(document.getElementById('" + id + "')).display";
}

// ---- the cases ----

TEST(Hooks, BlokkertSkjultTittelOgNullstiltVedNavigasjon) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett.port(), [&](const shell::App& app) {
      if (!vent_paa_chrome(app) || !naviger_fanen(app, kSide)) return;
      // The page and its own script are there, the ad script was stopped before it reached the network.
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__egen)", "\"true\""), "\"true\"");
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__annonseFeilet)", "\"true\""), "\"true\"");
      EXPECT_EQ(eval(app, kFane, "String(window.__annonse)"), "\"undefined\"");
      EXPECT_EQ(nett.spurt(kAnnonseVert), 0);
      // The chrome counts it on its shield button; the shield's command and its panel name the host.
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"1\""), "\"1\"");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_blokkert', {faneId: 1})"),
                json({{"ok", {kAnnonseVert}}}));
      EXPECT_EQ(kall(app, kChrome,
                     "window.tarvoShell.invoke('aapne_skjold_panel', {xLokal: 900, yLokal: 80, faneId: 1})"),
                json({{"ok", nullptr}}));
      EXPECT_EQ(
          vent_paa(app, kPanel,
                   "Array.from(document.querySelectorAll('#liste .rad')).map((r) =>"
                   " r.querySelector('.vert').textContent + '=' + r.querySelector('.antall').textContent)"
                   ".join(',')",
                   js_tekst(kAnnonseVert + "=1")),
          js_tekst(kAnnonseVert + "=1"));
      if (const auto panel = app.window(kPanel)) (void)panel->close();
      // The site's own hiding rule hides its element; the rest stays.
      EXPECT_EQ(vent_paa(app, kFane, vist_som("plass"), "\"none\""), "\"none\"");
      EXPECT_EQ(eval(app, kFane, vist_som("vanlig")), "\"block\"");
      // The finished page's title and icon reach the tab strip.
      EXPECT_EQ(vent_paa(app, kChrome, kStripeTittel, js_tekst(kSideTittel)), js_tekst(kSideTittel));
      EXPECT_EQ(vent_paa(app, kChrome, kStripeIkonErData, "true"), "true");

      // The next page starts from nothing blocked; another site's page keeps the same element, since the
      // rule names only its own site.
      if (!naviger_fanen(app, kAnnenSide)) return;
      EXPECT_EQ(vent_paa(app, kChrome, kStripeTittel, "\"Fjordposten\""), "\"Fjordposten\"");
      EXPECT_EQ(eval(app, kChrome, kTall), "\"0\"");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_blokkert', {faneId: 1})"),
                json({{"ok", json::array()}}));
      EXPECT_EQ(eval(app, kFane, vist_som("plass")), "\"block\"");
      // A page without icon links: its origin's icon, fetched by the engine.
      EXPECT_EQ(vent_paa(app, kChrome, kStripeIkonErData, "true"), "true");
      EXPECT_EQ(nett.spurt_sti("www.fjordposten.no/favicon.ico"), 1);
    });
  });
}

TEST(Hooks, SkjoldAvForNettstedetLasterFanenPaaNytt) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett.port(), [&](const shell::App& app) {
      if (!vent_paa_chrome(app) || !naviger_fanen(app, kSide)) return;
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"1\""), "\"1\"");
      EXPECT_EQ(vent_paa(app, kFane, vist_som("plass"), "\"none\""), "\"none\"");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('shield_status', {faneId: 1})"),
                json({{"ok", {{"av", false}, {"domene", "deseret.com"}, {"kanToggle", true}}}}));
      // Off for the site: the tab loads the page again, and this time nothing is blocked or hidden.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('sett_shield', {faneId: 1, av: true})"),
                json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__annonse)", "\"true\""), "\"true\"");
      EXPECT_EQ(nett.spurt(kAnnonseVert), 1);
      EXPECT_EQ(eval(app, kFane, vist_som("plass")), "\"block\"");
      EXPECT_EQ(eval(app, kFane, "document.querySelectorAll('style[data-tarvonett]').length"), "0");
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"0\""), "\"0\"");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_blokkert', {faneId: 1})"),
                json({{"ok", json::array()}}));
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('shield_status', {faneId: 1})"),
                json({{"ok", {{"av", true}, {"domene", "deseret.com"}, {"kanToggle", true}}}}));
    });
  });
}

TEST(Hooks, SkjoldPaaIgjenBlokkererDetBufferenHolder) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett.port(), [&](const shell::App& app) {
      if (!vent_paa_chrome(app) || !naviger_fanen(app, kSide)) return;
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"1\""), "\"1\"");
      // Off: the ad script loads, and the engine keeps it in its caches.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('sett_shield', {faneId: 1, av: true})"),
                json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__annonse)", "\"true\""), "\"true\"");
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"0\""), "\"0\"");
      // On again, in the same tab: the reload checks every request again, the cached script too.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('sett_shield', {faneId: 1, av: false})"),
                json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__annonseFeilet)", "\"true\""), "\"true\"");
      EXPECT_EQ(eval(app, kFane, "String(window.__annonse)"), "\"undefined\"");
      EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"1\""), "\"1\"");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_blokkert', {faneId: 1})"),
                json({{"ok", {kAnnonseVert}}}));
      EXPECT_EQ(vent_paa(app, kFane, vist_som("plass"), "\"none\""), "\"none\"");
      // And so does the Reload button after it, twice.
      for (int gang = 0; gang < 2; ++gang) {
        EXPECT_EQ(eval(app, kFane, "window.__gammel = true"), "true");
        EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('last_paa_nytt')"), json({{"ok", nullptr}}));
        EXPECT_EQ(vent_paa(app, kFane, "String(window.__gammel)", "\"undefined\""), "\"undefined\"");
        EXPECT_EQ(vent_paa(app, kFane, "String(window.__annonseFeilet)", "\"true\""), "\"true\"");
        EXPECT_EQ(eval(app, kFane, "String(window.__annonse)"), "\"undefined\"");
        EXPECT_EQ(vent_paa(app, kChrome, kTall, "\"1\""), "\"1\"");
        EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_blokkert', {faneId: 1})"),
                  json({{"ok", {kAnnonseVert}}}));
      }
      EXPECT_EQ(nett.spurt(kAnnonseVert), 1) << "the ad host was asked only while the shield was off";
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('shield_status', {faneId: 1})"),
                json({{"ok", {{"av", false}, {"domene", "deseret.com"}, {"kanToggle", true}}}}));
    });
  });
}

TEST(Hooks, SourcepointDialogAvvises) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    const std::string side = nett.url("/samtykke.html");
    kjor_nettleseren(nett.port(), [&](const shell::App& app) {
      if (!vent_paa_chrome(app) || !naviger_fanen(app, side)) return;
      // Opened at its settings, refusal waited for and pressed once; accept never.
      EXPECT_EQ(vent_paa(app, kFane, "String(window.__avvisKlikk)", "\"1\""), "\"1\"");
      EXPECT_EQ(eval(app, kFane, "String(window.__godtatt)"), "\"undefined\"");
      EXPECT_EQ(eval(app, kFane, "document.getElementById('dialog')"), "null");
      EXPECT_EQ(vent_paa(app, kChrome, kStripeTittel, "\"Samtykke\""), "\"Samtykke\"");
      // Its origin has no icon: the strip shows none.
      EXPECT_TRUE(tarvo::e2e::vent_til([&] { return nett.spurt_sti("127.0.0.1/favicon.ico") > 0; }, 10s));
      EXPECT_EQ(eval(app, kChrome, kStripeIkon), "null");
      std::this_thread::sleep_for(1s);
      EXPECT_EQ(eval(app, kFane, "String(window.__avvisKlikk)"), "\"1\"");
    });
  });
}

}  // namespace
