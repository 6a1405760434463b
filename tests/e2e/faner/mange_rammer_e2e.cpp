// A page of many frames against the browser's own interface, in the whole program (bygg_app over the
// bundled filter lists, its setup hook, the packed Context, the Qt backend) under Xvfb, side by side with a
// bare Qt WebEngine program (bar_webengine) loading the same page. The page holds 500 or 10,000 frames, half
// of them from its own site and half from 50 other sites, and each of those loads a script from a listed ad
// host, which the shield blocks. While it loads, a 50 ms timer on each program's main thread notes its worst
// lateness; the browser's chrome page asks `hent_state` again and again, and the bare program asks a second,
// small page of its own a script's value again and again, each answer timed. The browser's figures are
// printed beside the bare program's and bound by them: what the engine itself costs, the bare program
// shows, and the browser may add to it only noise and its own transport.
//
// The web engine starts once per process, so the browser runs in a child process of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;

const std::string kChrome = "main-chrome";
const std::string kFane = "fane-1";
// How long the measure goes on after the page has loaded.
constexpr int kStilleMs = 2000;
// A listed ad host (EasyList: ||adnxs.com^).
const std::string kAnnonseVert = "adnxs.com";

// The page with `n` frames: the even ones from its own site, the odd ones from one of 50 other sites.
std::string ramme_side(int n) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Rammer</title></head><body>";
  html.reserve(static_cast<std::size_t>(n) * 90 + 200);
  for (int i = 0; i < n; ++i) {
    const std::string kilde =
        i % 2 == 0 ? "/ramme.html?i=" + std::to_string(i)
                   : "http://s" + std::to_string(i % 50) + ".example/ramme.html?i=" + std::to_string(i);
    html += "<iframe width=\"20\" height=\"20\" src=\"" + kilde + "\"></iframe>";
  }
  html +=
      "<script>window.addEventListener('load', () => { window.__lastet = true; });</script></body></html>";
  return html;
}

// The proxy for every host: the many-frames page, its frames, and the ad script.
class Nett {
 public:
  Nett()
      : server_([](httplib::Server& s) {
          // The engine keeps up to 32 connections to a proxy open; with fewer threads than that, those that
          // wait behind idle kept-alive ones would make the load the server's slowness.
          s.new_task_queue = [] { return new httplib::ThreadPool(64); };
          // Small answers at once, not held back for the next segment's acknowledgement.
          s.set_tcp_nodelay(true);
          s.Get(".*", [](const httplib::Request& req, httplib::Response& svar) {
            std::string vert = req.get_header_value("Host");
            if (const auto kolon = vert.find(':'); kolon != std::string::npos) vert.resize(kolon);
            std::string sti = req.path;
            if (const auto p = sti.find("://"); p != std::string::npos) {
              const auto skr = sti.find('/', p + 3);
              sti = skr == std::string::npos ? "/" : sti.substr(skr);
            }
            if (vert == kAnnonseVert) {
              svar.set_content("window.__annonse = true;", "application/javascript");
            } else if (sti == "/rammer.html") {
              svar.set_content(ramme_side(std::atoi(req.get_param_value("n").c_str())),
                               "text/html; charset=utf-8");
            } else if (sti == "/ramme.html") {
              std::string html = "<!doctype html><html><body><p>" + req.get_param_value("i") + "</p>";
              // Frames of the other sites carry an ad.
              if (vert != "rammer.example")
                html += "<script src=\"http://" + kAnnonseVert + "/ttj\"></script>";
              svar.set_content(html + "</body></html>", "text/html; charset=utf-8");
            } else {
              svar.status = 404;
            }
          });
        }) {}
  bool ok() const { return server_.ok(); }
  int port() const { return server_.port(); }

 private:
  tarvo::e2e::LoopbackServer server_;
};

std::string side_url(int n) { return "http://rammer.example/rammer.html?n=" + std::to_string(n); }

// The bare program's figures for the page of `n` frames: {"verstMs", "tikk", "lastetMs"}, or null.
json bar_maaling(const Nett& nett, int n, int frist_s) {
  const std::string kommando = std::string(TARVO_BAR_WEBENGINE) + " " + std::to_string(nett.port()) + " '" +
                               side_url(n) + "' " + std::to_string(kStilleMs) + " " + std::to_string(frist_s);
  FILE* ut = ::popen(kommando.c_str(), "r");
  if (ut == nullptr) return nullptr;
  std::string tekst;
  char buf[512];
  while (std::fgets(buf, sizeof buf, ut) != nullptr) tekst += buf;
  const int kode = ::pclose(ut);
  const json svar = json::parse(tekst, nullptr, false);
  if (kode != 0 || !svar.is_object()) {
    ADD_FAILURE() << "the bare program ended with " << kode << ": " << tekst;
    return nullptr;
  }
  return svar;
}

// The worst lateness of a 50 ms timer on the browser's main thread, as the bare program measures its own:
// started and read on the main thread.
class HovedtraadKlokke {
 public:
  explicit HovedtraadKlokke(const shell::App& app) : app_(app) {
    app_.post_main([this] {
      timer_ = new QTimer(QCoreApplication::instance());
      timer_->setTimerType(Qt::PreciseTimer);
      timer_->setInterval(50);
      klokke_.start();
      QObject::connect(timer_, &QTimer::timeout, [this] {
        const qint64 naa = klokke_.elapsed();
        if (forrige_ >= 0) verst_ = std::max<qint64>(verst_, naa - forrige_ - 50);
        forrige_ = naa;
      });
      timer_->start();
    });
  }
  // Stops the timer; the worst lateness in ms.
  qint64 stopp() {
    std::promise<qint64> svar;
    app_.post_main([this, &svar] {
      delete timer_;
      svar.set_value(verst_);
    });
    return svar.get_future().get();
  }

 private:
  shell::App app_;
  QTimer* timer_ = nullptr;
  QElapsedTimer klokke_;
  qint64 forrige_ = -1;
  qint64 verst_ = 0;
};

// The browser loads the page of `n` frames in its tab while the chrome asks `hent_state` every 20 ms,
// timing each answer in the page, and a timer on the main thread notes its lateness. The slowest answer and
// the timer's worst lateness in ms, the number of answers, the load's length and the blocked count, or null.
json program_maaling(const shell::App& app, int n, std::chrono::seconds frist) {
  const std::string start =
      "(() => { window.__maks = null; window.__antallSvar = 0; window.__stopp = false; window.__trege = [];"
      " const t0 = performance.now(); let maks = 0; (async () => { while (!window.__stopp) {"
      " const t = performance.now(); await window.tarvoShell.invoke('hent_state');"
      " const d = performance.now() - t; if (d > 250) window.__trege.push([Math.round(t - t0), "
      "Math.round(d)]);"
      " maks = Math.max(maks, d); window.__antallSvar++;"
      " await new Promise((r) => setTimeout(r, 20)); } window.__maks = maks; })();"
      " return true; })()";
  if (eval(app, kChrome, start) != "true") return nullptr;
  HovedtraadKlokke klokke(app);
  const auto t0 = std::chrono::steady_clock::now();
  (void)eval(app, kChrome,
             "window.tarvoShell.invoke('naviger', {input: " + js_tekst(side_url(n)) + "}), true");
  const bool lastet = tarvo::e2e::vent_til(
      [&] { return eval(app, kFane, "window.__lastet === true", frist) == "true"; }, frist, 100ms);
  const auto lastet_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_TRUE(lastet) << "the page of " << n << " frames did not load";
  std::this_thread::sleep_for(std::chrono::milliseconds(kStilleMs));
  (void)eval(app, kChrome, "window.__stopp = true");
  const qint64 sein = klokke.stopp();
  const json maks =
      tarvo::e2e::vent_paa_json(app, kChrome, "window.__maks === null ? null : JSON.stringify(window.__maks)",
                                {.svar = frist, .totalt = frist});
  if (!maks.is_number()) return nullptr;
  const auto antall = eval(app, kChrome, "window.__antallSvar").value_or("0");
  std::printf("[rammer] the chrome's answers over 250 ms, [ms after the start, ms]: %s\n",
              eval(app, kChrome, "JSON.stringify(window.__trege.slice(0, 40))").value_or("?").c_str());
  return json{
      {"maksMs", maks.get<double>()},
      {"verstMs", sein},
      {"svar", std::atoi(antall.c_str())},
      {"lastetMs", lastet_ms.count()},
      {"blokkert", eval(app, kChrome, "document.getElementById('skjold-tall').textContent").value_or("")}};
}

// The peak resident size of this process (the browser's own, without its page processes), in MB.
long topp_mb() {
  const std::string status = tarvo::e2e::les_fil("/proc/self/status");
  const auto p = status.find("VmHWM:");
  return p == std::string::npos ? -1 : std::atol(status.c_str() + p + 6) / 1024;
}

// Both programs on the page of `n` frames; the browser's figures printed beside the bare program's.
// `grense` gives, from a figure of the bare program, the bound of the browser's same figure.
void sammenlign(int n, std::chrono::seconds frist, const std::function<double(double)>& grense) {
  Nett nett;
  ASSERT_TRUE(nett.ok());
  const json bar = bar_maaling(nett, n, static_cast<int>(frist.count()));
  ASSERT_TRUE(bar.is_object());
  const double bar_sein = bar["verstMs"].get<double>();
  const double bar_tur = bar["turMs"].get<double>();
  std::printf(
      "[rammer] %d frames, bare Qt WebEngine: 50 ms timer's worst lateness %.0f ms (%d ticks), slowest"
      " round trip to a second page %.0f ms (%d trips), load %lld ms, process peak %lld MB\n",
      n, bar_sein, bar["tikk"].get<int>(), bar_tur, bar["turer"].get<int>(), bar["lastetMs"].get<long long>(),
      bar["toppMb"].get<long long>());
  std::fflush(stdout);
  tarvo::e2e::i_egen_prosess(frist * 3, [&] {
    const tarvo::e2e::TempHjem hjem("tarvo-rammer");
    ASSERT_TRUE(hjem.ok());
    hjem.sett_miljo();
    tarvo::e2e::kjor_med_listene_bak_proxy(nett.port(), [&](const shell::App& app) {
      if (tarvo::e2e::vent_paa(app, kChrome, "!!document.getElementById('fane-1')", "true") != "true") {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      const json maal = program_maaling(app, n, frist);
      ASSERT_TRUE(maal.is_object()) << "the chrome's questions did not finish";
      const double svar_ms = maal["maksMs"].get<double>();
      const double sein = maal["verstMs"].get<double>();
      std::printf(
          "[rammer] %d frames, the browser: 50 ms timer's worst lateness %.0f ms (bound %.0f), slowest chrome"
          " answer %.0f ms of %d (bound %.0f), load %lld ms, %s blocked, browser process peak %ld MB\n",
          n, sein, grense(bar_sein), svar_ms, maal["svar"].get<int>(), grense(bar_tur),
          maal["lastetMs"].get<long long>(), maal["blokkert"].get<std::string>().c_str(), topp_mb());
      std::fflush(stdout);
      EXPECT_LT(sein, grense(bar_sein)) << "the browser's own work held its main thread beyond the engine's";
      EXPECT_LT(svar_ms, grense(bar_tur)) << "the browser's own work held its chrome beyond the engine's";
    });
  });
}

TEST(MangeRammer, FemHundre) {
  // Twice the bare engine's figure and a quarter second: what a loaded machine's noise and the chrome's
  // own transport may add, never the engine's work a second time over. The load itself may take minutes
  // on a loaded machine (over two in the bare program beside two other test runs); the wait only ends a
  // load that never finishes.
  sammenlign(500, 600s, [](double bar) { return 2 * bar + 250; });
}

TEST(MangeRammer, Titusen) {
  // Long on a loaded machine: the load alone may take minutes.
  sammenlign(10000, 900s, [](double bar) { return 2 * bar + 1000; });
}

}  // namespace
