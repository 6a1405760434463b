// A page's icon against the browser's own interface, in the whole program: the browser as `run` starts it
// (bygg_app over the bundled filter lists, its setup hook, the packed Context, the Qt backend) under Xvfb.
// Pages come from a loopback HTTP server that is also the web engine's HTTP proxy for every other host.
//
// - an SVG icon whose groups nest ten uses nine levels deep (a billion rectangles to draw), in the front
//   tab, in a background tab and in a tab the session restores at start-up: the chrome page's questions
//   are still answered within half a second;
// - a 1-bit PNG icon of 20000 x 20000 pixels on a page that keeps changing its title: the same;
// - a small icon still shows in the tab strip, as a small PNG the program hands the chrome (a data:
//   address), never as the page's own address.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/fane.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/chrome_svar.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;

constexpr auto kProsessFrist = 100s;
const std::string kChrome = "main-chrome";
// How long the chrome page may take at most to answer one question.
constexpr double kSvarGrenseMs = tarvo::e2e::CHROME_SVAR_GRENSE_MS;

// Nine levels of groups, each holding ten uses of the level below: 10^9 rectangles for whoever draws it.
std::string svg_bombe() {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"16\" "
      "height=\"16\"><defs><rect id=\"n0\" width=\"1\" height=\"1\" fill=\"red\"/>";
  for (int niva = 1; niva <= 9; ++niva) {
    svg += "<g id=\"n" + std::to_string(niva) + "\">";
    for (int i = 0; i < 10; ++i) svg += "<use xlink:href=\"#n" + std::to_string(niva - 1) + "\"/>";
    svg += "</g>";
  }
  svg += "</defs><use xlink:href=\"#n9\"/></svg>";
  return svg;
}

std::string som_png(const QImage& bilde) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bilde.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A 1-bit PNG of 20000 x 20000 pixels, all black: some tens of kilobytes that decode to 1.6 GB of pixels.
std::string stort_png() {
  QImage bilde(20000, 20000, QImage::Format_Mono);
  bilde.fill(0);
  return som_png(bilde);
}

// A plain 16 x 16 icon, red.
std::string lite_png() {
  QImage bilde(16, 16, QImage::Format_ARGB32);
  bilde.fill(QColor(220, 30, 30));
  return som_png(bilde);
}

std::string side_med_ikon(const std::string& tittel, const std::string& ikon, const std::string& type,
                          bool skiftende_tittel) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + tittel +
                     "</title><link rel=\"icon\" type=\"" + type + "\" href=\"" + ikon + "\"></head><body>" +
                     tittel;
  // A title that changes ten times a second: each change redraws the tab in the strip.
  if (skiftende_tittel)
    html += "<script>let n = 0; setInterval(() => { document.title = '" + tittel +
            " ' + (++n); }, 100);</script>";
  return html + "</body></html>";
}

// The loopback server: as the web engine's proxy, the pages and icons of every host by path. Counts what
// was asked for, by path.
class Nett {
 public:
  Nett()
      : bombe_(svg_bombe()), stort_(stort_png()), lite_(lite_png()), server_([this](httplib::Server& s) {
          s.Get(".*", [this](const httplib::Request& req, httplib::Response& svar) { svar_paa(req, svar); });
        }) {}

  bool ok() const { return server_.ok() && !stort_.empty() && !lite_.empty(); }
  int port() const { return server_.port(); }

  int spurt(const std::string& sti) const {
    std::lock_guard vakt(m_);
    const auto it = spurt_.find(sti);
    return it == spurt_.end() ? 0 : it->second;
  }

 private:
  void svar_paa(const httplib::Request& req, httplib::Response& svar) {
    std::string sti = req.path;
    // A proxy request may carry the whole address.
    if (const auto p = sti.find("://"); p != std::string::npos) {
      const auto skr = sti.find('/', p + 3);
      sti = skr == std::string::npos ? "/" : sti.substr(skr);
    }
    {
      std::lock_guard vakt(m_);
      ++spurt_[sti];
    }
    auto side = [&](const std::string& html) { svar.set_content(html, "text/html; charset=utf-8"); };
    if (sti == "/bombe.html") {
      side(side_med_ikon("Bombe", "/bombe.svg", "image/svg+xml", false));
    } else if (sti == "/stort.html") {
      side(side_med_ikon("Stort", "/stort.png", "image/png", true));
    } else if (sti == "/lite.html") {
      side(side_med_ikon("Lite", "/lite.png", "image/png", false));
    } else if (sti == "/rolig.html") {
      side(
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>Rolig</title></head><body>Rolig</body>"
          "</html>");
    } else if (sti == "/bombe.svg") {
      svar.set_content(bombe_, "image/svg+xml");
    } else if (sti == "/stort.png") {
      svar.set_content(stort_, "image/png");
    } else if (sti == "/lite.png" || sti == "/direkte.png") {
      svar.set_content(lite_, "image/png");
    } else {
      svar.status = 404;
    }
  }

  const std::string bombe_;
  const std::string stort_;
  const std::string lite_;
  mutable std::mutex m_;
  std::map<std::string, int> spurt_;
  tarvo::e2e::LoopbackServer server_;
};

// The browser as `run` starts it, with the bundled filter lists, a fresh application folder (in which
// `forbered` may first write a saved session) and the web engine's proxy at our server.
void kjor_nettleseren(const Nett& nett, const std::function<void(const fs::path&)>& forbered,
                      const std::function<void(const shell::App&)>& forer) {
  const tarvo::e2e::TempHjem hjem("tarvo-ikoner");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();
  const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
  fs::create_directories(mappe);
  if (forbered) forbered(mappe);
  tarvo::e2e::kjor_med_listene_bak_proxy(nett.port(), forer);
}

// The chrome page is up once its tab strip shows `antall` tabs.
bool vent_paa_chrome(const shell::App& app, int antall = 1) {
  const std::string n = std::to_string(antall);
  const std::string vist = vent_paa(app, kChrome, "document.querySelectorAll('.fane').length", n);
  EXPECT_EQ(vist, n) << "the chrome page shows its tabs";
  return vist == n;
}

// Waits until the icon at `sti` has been fetched (by whoever fetches it), then a second more for its
// decoding to be under way.
bool vent_paa_ikonet(const Nett& nett, const std::string& sti) {
  const bool hentet = tarvo::e2e::vent_til([&] { return nett.spurt(sti) > 0; }, 20s);
  EXPECT_TRUE(hentet) << sti << " was fetched";
  std::this_thread::sleep_for(1s);
  return hentet;
}

// The chrome's slowest answer over `varighet` (the fixture's tregeste_chrome_svar), tagged as this file's.
double tregeste_svar(const shell::App& app, std::chrono::milliseconds varighet, const std::string& hva) {
  return tarvo::e2e::tregeste_chrome_svar(app, kChrome, varighet, "ikoner", hva);
}

// The icon of tab `id` in the strip: its source, or null.
std::string stripe_ikon(int id) {
  return "((document.querySelector('#fane-" + std::to_string(id) +
         " .favicon') || {getAttribute: () => null}).getAttribute('src'))";
}

void i_egen_prosess(const std::function<void()>& kropp) { tarvo::e2e::i_egen_prosess(kProsessFrist, kropp); }

void naviger(const shell::App& app, const std::string& url) {
  EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('naviger', {input: " + js_tekst(url) + "})"),
            json({{"ok", nullptr}}));
}

// ---- the cases ----

TEST(Ikoner, SvgBombeIForgrunnen) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, "http://bombe.example/bombe.html");
      if (!vent_paa_ikonet(nett, "/bombe.svg")) return;
      const double ms = tregeste_svar(app, 4s, "SVG bomb as the icon of the front tab");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
      // The tab is there with its title; the chrome draws no icon it cannot make small.
      EXPECT_EQ(vent_paa(app, kChrome, "document.querySelector('#fane-1 .tittel').textContent", "\"Bombe\""),
                "\"Bombe\"");
    });
  });
}

TEST(Ikoner, SvgBombeIBakgrunnsfane) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      // Behind the new-tab page, which stays in front.
      const auto id = tarvo::aapne_fane(app, "main", "http://bombe.example/bombe.html");
      ASSERT_TRUE(id.has_value()) << id.error();
      if (!vent_paa_ikonet(nett, "/bombe.svg")) return;
      const double ms = tregeste_svar(app, 4s, "SVG bomb as the icon of a background tab");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
    });
  });
}

TEST(Ikoner, SvgBombeEtterOmstart) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    // The session of the run before: the page with the bomb in front of a quiet page.
    auto forbered = [](const fs::path& mappe) {
      std::ofstream(mappe / "session.json") << json{
          {"vinduer",
           {{{"faner", {"http://bombe.example/bombe.html", "http://rolig.example/rolig.html"}},
             {"aktiv", 0}}}}}.dump();
    };
    kjor_nettleseren(nett, forbered, [&](const shell::App& app) {
      if (!vent_paa_chrome(app, 2)) return;
      if (!vent_paa_ikonet(nett, "/bombe.svg")) return;
      const double ms = tregeste_svar(app, 4s, "SVG bomb as the icon of a tab restored at start-up");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
    });
  });
}

TEST(Ikoner, StortPngIkonMedSkiftendeTittel) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, "http://stort.example/stort.html");
      if (!vent_paa_ikonet(nett, "/stort.png")) return;
      const double ms = tregeste_svar(app, 4s, "20000 x 20000 PNG icon, title changing ten times a second");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
      // The title keeps changing in the strip all the while.
      EXPECT_EQ(
          vent_paa(app, kChrome, "document.querySelector('#fane-1 .tittel').textContent.startsWith('Stort ')",
                   "true"),
          "true");
    });
  });
}

TEST(Ikoner, LiteIkonVisesSomBildeProgrammetGir) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, "http://lite.example/lite.html");
      // The strip shows the icon as a PNG data: address of the program's, drawn 16 to 32 pixels wide.
      const std::string er_data =
          stripe_ikon(1) + " !== null && " + stripe_ikon(1) + ".startsWith('data:image/png;base64,')";
      ASSERT_EQ(vent_paa(app, kChrome, er_data, "true", {.totalt = 20s}), "true")
          << eval(app, kChrome, stripe_ikon(1)).value_or("?");
      const std::string bredde =
          "(() => { const i = document.querySelector('#fane-1 .favicon'); return i.complete &&"
          " i.naturalWidth >= 16 && i.naturalWidth <= 32 && i.naturalHeight === i.naturalWidth &&"
          " getComputedStyle(i).display !== 'none'; })()";
      EXPECT_EQ(vent_paa(app, kChrome, bredde, "true"), "true");
      // Only the engine asked for it: once.
      EXPECT_EQ(nett.spurt("/lite.png"), 1);
      // The chrome's own policy refuses a picture from the web, whoever asks for it there.
      EXPECT_EQ(vent_paa(app, kChrome,
                         "(() => { if (!window.__direkte) { window.__direkte = 'venter';"
                         " const i = new Image(); i.onload = () => { window.__direkte = 'lastet'; };"
                         " i.onerror = () => { window.__direkte = 'nektet'; };"
                         " i.src = 'http://lite.example/direkte.png'; } return window.__direkte; })()",
                         "\"nektet\""),
                "\"nektet\"");
      EXPECT_EQ(nett.spurt("/direkte.png"), 0);
      // A page of no icon of its own (no favicon.ico either) shows none.
      naviger(app, "http://rolig.example/rolig.html");
      EXPECT_EQ(vent_paa(app, kChrome, "document.querySelector('#fane-1 .tittel').textContent", "\"Rolig\""),
                "\"Rolig\"");
      EXPECT_EQ(vent_paa(app, kChrome, stripe_ikon(1) + " || ''", "\"\""), "\"\"");
    });
  });
}

}  // namespace
