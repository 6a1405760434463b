// Page snapshot and archive timings in the whole program on the Qt backend, under a display: run it as
// `xvfb-run -a build/default/bench/arkiv_bench [runs]` (default 5 runs, in one process: the web engine starts
// once per process).
//
// Each run shows a loopback article of 30 pictures (1,200 × 800, JPEG and PNG in turn) in the tab, adds a
// bookmark of it the way the group dropdown does, and measures from the moment the command was sent:
//
//   markdown   the snapshot's Markdown is in the bookmark database (it is stored once its pictures are)
//   bilder     all stored pictures are in the bookmark's image folder
//
// then opens the archive page of that bookmark and measures until its article is shown (text, title and
// footer; `tekst`) and until every picture of it is decoded (`arkiv`), from the open command, and each also
// from the archive page's own navigation start (its performance.timeOrigin; `tekst-side`, `arkiv-side`).
//
// Waits are polled every 5 ms (the page every 10 ms), which is the resolution of the figures. The report
// gives each run and the median; the targets are markdown ≤ 1 s, bilder ≤ 3 s, arkiv ≤ 300 ms.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

using Klokke = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nlohmann::json;

std::string bilde(const char* format, QColor farge) {
  QImage b(1200, 800, QImage::Format_RGB32);
  b.fill(farge);
  // A gradient, so the encoders have real work.
  for (int y = 0; y < b.height(); y += 4) {
    for (int x = 0; x < b.width(); ++x) b.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, 128));
  }
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(b);
  return data.toStdString();
}

std::string artikkel_html() {
  const std::string avsnitt =
      "Fjellet ligger stille i morgenlyset, og stien opp fra dalen er fortsatt våt etter nattens regn. "
      "Vi går i jevnt tempo forbi de siste setrene, der kyrne står og ser på oss uten å bry seg. ";
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tretti bilder</title></head><body>"
      "<article><h1>Tretti bilder</h1>";
  for (int i = 0; i < 30; ++i) {
    html += "<p>" + avsnitt + avsnitt + "</p><figure><img src=\"/bilder/" + std::to_string(i) +
            (i % 2 ? ".png" : ".jpg") + "\" width=\"1200\" height=\"800\" alt=\"Bilde " + std::to_string(i) +
            "\"></figure>";
  }
  return html + "</article></body></html>";
}

double ms_siden(Klokke::time_point start) {
  return std::chrono::duration<double, std::milli>(Klokke::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Runde {
  double markdown = -1, bilder = -1, tekst = -1, tekst_side = -1, arkiv = -1, side = -1;
};

json invoke(const shell::App& app, const std::string& kommando, const json& args) {
  return tarvo::e2e::kall(
      app, "main-chrome",
      "window.tarvoShell.invoke(" + tarvo::e2e::js_tekst(kommando) + ", " + args.dump() + ")");
}

// Sends a command from the chrome page without waiting for its answer.
void send(const shell::App& app, const std::string& kommando, const json& args) {
  (void)tarvo::e2e::eval(app, "main-chrome",
                         "window.tarvoShell.invoke(" + tarvo::e2e::js_tekst(kommando) + ", " + args.dump() +
                             ").catch(() => {}), 1");
}

std::size_t antall_filer(const std::filesystem::path& mappe) {
  std::error_code feil;
  if (!std::filesystem::exists(mappe, feil)) return 0;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(mappe, feil);
       !feil && it != std::filesystem::directory_iterator(); it.increment(feil)) {
    ++n;
  }
  return n;
}

Runde en_runde(const shell::App& app, const std::string& url, std::int64_t gruppe) {
  Runde r;
  invoke(app, "naviger", {{"input", url}});
  if (tarvo::e2e::vent_paa(app, "fane-1",
                           "location.href === " + tarvo::e2e::js_tekst(url) + " && document.readyState",
                           "\"complete\"", {.svar = 10s, .totalt = 30s, .hvile = 20ms}) != "\"complete\"") {
    std::fprintf(stderr, "the article did not load\n");
    return r;
  }
  invoke(app, "aapne_bm_dropdown",
         {{"gruppeId", gruppe},
          {"navn", "g"},
          {"xLokal", 10},
          {"yLokal", 40},
          {"sideUrl", url},
          {"sideTittel", "Tretti bilder"},
          {"sideFavicon", ""}});
  const std::int64_t neste_id = [&] {
    const json alle = invoke(app, "hent_alle_bokmerker", {{"soke", nullptr}});
    std::int64_t maks = 0;
    for (const auto& b : alle.value("ok", json::array())) maks = std::max<std::int64_t>(maks, b["id"]);
    return maks + 1;
  }();
  auto db = app.state<tarvo::BokmerkeDb>();
  const auto mappe = *tarvo::arkiv_bilde_mappe(app, neste_id);

  const auto start = Klokke::now();
  send(app, "legg_til_bokmerke",
       {{"gruppeId", gruppe}, {"url", url}, {"tittel", "Tretti bilder"}, {"favicon", ""}});
  while (ms_siden(start) < 30000) {
    if (r.markdown < 0) {
      auto s = db->hent_snapshot(neste_id);
      if (s && *s) r.markdown = ms_siden(start);
    }
    if (r.bilder < 0 && antall_filer(mappe) >= tarvo::MAKS_ARKIV_BILDER) r.bilder = ms_siden(start);
    if (r.markdown >= 0 && r.bilder >= 0) break;
    std::this_thread::sleep_for(5ms);
  }

  const std::string fane = "main-arkiv-" + std::to_string(neste_id);
  // The article shown (text, title, footer), and every picture of it decoded; each as the page's own time
  // since its navigation started, or null before.
  const std::string tekst_vist =
      "(function(){var l=document.getElementById('laster');"
      "return l&&l.hidden?Date.now()-performance.timeOrigin:null;})()";
  const std::string bilder_vist =
      "(function(){var b=Array.from(document.querySelectorAll('article img'));"
      "if(b.length<25||!b.every(function(i){return i.complete&&i.naturalWidth>0;}))return null;"
      "return Date.now()-performance.timeOrigin;})()";
  const auto aapnet = Klokke::now();
  send(app, "aapne_arkiv_fane", {{"bokmerkeId", neste_id}});
  while (ms_siden(aapnet) < 30000) {
    if (app.webview(fane)) {
      if (r.tekst < 0) {
        if (auto v = tarvo::e2e::eval(app, fane, tekst_vist, 5s); v && *v != "null") {
          r.tekst = ms_siden(aapnet);
          r.tekst_side = std::stod(*v);
        }
      }
      if (auto v = tarvo::e2e::eval(app, fane, bilder_vist, 5s); v && *v != "null") {
        r.arkiv = ms_siden(aapnet);
        r.side = std::stod(*v);
        if (r.tekst < 0) {
          r.tekst = r.arkiv;
          r.tekst_side = r.side;
        }
        break;
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  // Close the archive tab's page so the next round starts from the article tab.
  invoke(app, "bytt_fane", {{"id", 1}});
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runder = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A fresh application folder of its own.
  std::string mal = (std::filesystem::temp_directory_path() / "tarvo-arkivbench-XXXXXX").string();
  if (::mkdtemp(mal.data()) == nullptr) return 1;
  const std::filesystem::path hjem = mal;
  ::setenv("HOME", hjem.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (hjem / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (hjem / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (hjem / "cache").c_str(), 1);

  const std::string jpeg = bilde("jpeg", QColor(30, 110, 190));
  const std::string png = bilde("png", QColor(190, 60, 40));
  const std::string html = artikkel_html();
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    // Enough server threads for every connection the clients keep open (the web engine keeps six idle
    // ones to a host after a page).
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.Get("/artikkel.html", [&](const httplib::Request&, httplib::Response& svar) {
      svar.set_content(html, "text/html; charset=utf-8");
    });
    s.Get(R"(/bilder/(\d+)\.jpg)",
          [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(jpeg, "image/jpeg"); });
    s.Get(R"(/bilder/(\d+)\.png)",
          [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(png, "image/png"); });
  });
  if (!server.ok()) return 1;

  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) return 101;
  // The chrome's update check goes to a loopback port where nothing listens, never to the maker's host.
  kontekst->updater.endpoints = {"https://127.0.0.1:1/updates/browser/latest.json"};
  shell::PagePolicy policy =
      shell::policy_from_context(std::make_shared<const kontekst::Context>(std::move(*kontekst)));
  shell::AppBuilder builder = tarvo::bygg_app({});
  std::vector<Runde> resultat;
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    if (auto r = tarvo::oppsett(app); !r) return r;
    app.spawn([app, &resultat, &server, runder] {
      tarvo::e2e::vent_paa(app, "main-chrome", "!!document.getElementById('fane-1')", "true",
                           {.svar = 10s, .totalt = 30s, .hvile = 50ms});
      const json gruppe = invoke(app, "lag_gruppe", {{"navn", "g"}});
      const std::int64_t gid = gruppe.contains("ok") ? gruppe["ok"].value("id", std::int64_t{0}) : 0;
      for (int i = 0; i < runder; ++i) {
        resultat.push_back(en_runde(app, server.url("/artikkel.html?runde=" + std::to_string(i)), gid));
      }
      app.exit(0);
    });
    return {};
  });
  const int kode =
      std::move(builder).run(std::move(policy), shell::qt::make_backend({.off_the_record = true}));

  std::vector<double> md, bi, te, ts, ar, si;
  std::printf("%-6s %10s %10s %10s %10s %10s %10s\n", "runde", "markdown", "bilder", "tekst", "tekst-side",
              "arkiv", "arkiv-side");
  for (std::size_t i = 0; i < resultat.size(); ++i) {
    const Runde& r = resultat[i];
    std::printf("%-6zu %8.0fms %8.0fms %8.0fms %8.0fms %8.0fms %8.0fms\n", i, r.markdown, r.bilder, r.tekst,
                r.tekst_side, r.arkiv, r.side);
    md.push_back(r.markdown);
    bi.push_back(r.bilder);
    te.push_back(r.tekst);
    ts.push_back(r.tekst_side);
    ar.push_back(r.arkiv);
    si.push_back(r.side);
  }
  std::printf("%-6s %8.0fms %8.0fms %8.0fms %8.0fms %8.0fms %8.0fms\n", "median", median(md), median(bi),
              median(te), median(ts), median(ar), median(si));
  std::error_code feil;
  std::filesystem::remove_all(hjem, feil);
  return kode;
}
