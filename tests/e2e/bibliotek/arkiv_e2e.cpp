// Page snapshots and the archive page in the whole program (bygg_app without filter lists, its setup hook,
// the packed Context, the Qt backend) under Xvfb. An article with pictures is served from 127.0.0.1 and
// bookmarked from the chrome the way the group dropdown does it; the snapshot script runs in the real tab,
// the images are fetched and stored, the server is stopped, and the archive page must still show the text and
// the pictures. A second case stores a snapshot whose Markdown carries every kind of active content and
// checks, inside the archive page, that none of it is there or ran.
//
// The web engine starts once per process, so each case runs the program in a child process of its own with
// a fresh application folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/snapshot.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;

constexpr auto kProsessFrist = 80s;
const std::string kChrome = "main-chrome";
const std::string kFane = "fane-1";
const tarvo::e2e::Frister kLang{.svar = 10s, .totalt = 30s, .hvile = 100ms};

std::string bilde(int bredde, int hoyde, const char* format, QColor farge) {
  QImage b(bredde, hoyde, QImage::Format_RGB32);
  b.fill(farge);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(b);
  return data.toStdString();
}

const std::string kAvsnitt =
    "Fjellet ligger stille i morgenlyset, og stien opp fra dalen er fortsatt våt etter nattens regn. "
    "Vi går i jevnt tempo forbi de siste setrene, der kyrne står og ser på oss uten å bry seg nevneverdig. ";

// The article: five pictures and one broken one inside it, a script, an inline handler, a javascript: link
// and a frame in the page (none of which may reach or act in the archive).
std::string artikkel_html() {
  std::string html = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Tur til fjells</title></head><body>
<header><nav><a href="/">Forsiden</a></nav></header>
<article><h1>Tur til fjells</h1>
<p class="byline">Av Kari Nordmann</p>)html";
  for (int i = 0; i < 6; ++i) {
    html += "<p>" + kAvsnitt + kAvsnitt + "Avsnitt nummer " + std::to_string(i) + ".</p>\n";
    const std::string kilde =
        i == 3 ? "/bilder/odelagt.jpg" : "/bilder/" + std::to_string(i) + (i % 2 ? ".png" : ".jpg");
    html += "<figure><img src=\"" + kilde + "\" width=\"1200\" height=\"800\" alt=\"Bilde " +
            std::to_string(i) + "\"></figure>\n";
  }
  html += R"html(<p>Til slutt: <a href="javascript:window.__lenke=1">en lenke</a> og
<a href="https://example.org/mer">mer å lese</a>. <span onmouseover="window.__hendelse=1">Sommer</span>.</p>
<iframe src="/ramme.html"></iframe>
<script>window.__sidensSkript = 1;</script>
</article><footer>Bunntekst</footer></body></html>)html";
  return html;
}

void i_egen_prosess(const std::function<void()>& kropp) { tarvo::e2e::i_egen_prosess(kProsessFrist, kropp); }

bool vent_paa_chrome(const shell::App& app) {
  const std::string vist = vent_paa(app, kChrome, "!!document.getElementById('fane-1')", "true");
  EXPECT_EQ(vist, "true") << "the chrome page shows the first tab";
  return vist == "true";
}

json invoke(const shell::App& app, const std::string& kommando, const json& args) {
  return kall(app, kChrome, "window.tarvoShell.invoke(" + js_tekst(kommando) + ", " + args.dump() + ")");
}

// A group and the dropdown of it opened from the chrome (which makes "main" the popups' origin), then the
// page of the active tab added to it as the dropdown's add entry does. The bookmark's id.
std::int64_t bokmerk(const shell::App& app, const std::string& url, const std::string& tittel) {
  const json gruppe = invoke(app, "lag_gruppe", {{"navn", "Turer"}});
  EXPECT_TRUE(gruppe.contains("ok")) << gruppe.dump();
  const std::int64_t gid = gruppe["ok"].value("id", 0);
  EXPECT_EQ(invoke(app, "aapne_bm_dropdown",
                   {{"gruppeId", gid},
                    {"navn", "Turer"},
                    {"xLokal", 100},
                    {"yLokal", 40},
                    {"sideUrl", url},
                    {"sideTittel", tittel},
                    {"sideFavicon", ""}}),
            json({{"ok", nullptr}}));
  const json lagt = invoke(app, "legg_til_bokmerke",
                           {{"gruppeId", gid}, {"url", url}, {"tittel", tittel}, {"favicon", ""}});
  EXPECT_TRUE(lagt.contains("ok")) << lagt.dump();
  return lagt.contains("ok") ? lagt["ok"].value("id", std::int64_t{0}) : 0;
}

// Polls the archive tab of `id` until `skript` gives `forventet`.
std::string i_arkivet(const shell::App& app, std::int64_t id, const std::string& skript,
                      const std::string& forventet) {
  return vent_paa(app, "main-arkiv-" + std::to_string(id), skript, forventet, kLang);
}

TEST(Arkiv, ArtikkelenLeserUtenNettMedTekstOgBilder) {
  i_egen_prosess([] {
    const std::string jpeg = bilde(1200, 800, "jpeg", QColor(30, 110, 190));
    const std::string png = bilde(1200, 800, "png", QColor(190, 60, 40));
    auto server = std::make_unique<tarvo::e2e::LoopbackServer>([&](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/artikkel.html", artikkel_html());
      tarvo::e2e::LoopbackServer::side(s, "/ramme.html", "<script>parent.__ramme = 1;</script>");
      s.Get(R"(/bilder/(\d)\.jpg)",
            [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(jpeg, "image/jpeg"); });
      s.Get(R"(/bilder/(\d)\.png)",
            [&](const httplib::Request&, httplib::Response& svar) { svar.set_content(png, "image/png"); });
      s.Get("/bilder/odelagt.jpg", [](const httplib::Request&, httplib::Response& svar) {
        svar.set_content("ikke et bilde", "image/jpeg");
      });
    });
    ASSERT_TRUE(server->ok());
    const std::string url = server->url("/artikkel.html");
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      ASSERT_EQ(
          vent_paa(app, kFane, "document.readyState === 'complete' && document.images.length", "6", kLang),
          "6");

      const std::int64_t id = bokmerk(app, url, "Tur til fjells");
      ASSERT_GT(id, 0);
      // The Markdown, with five markers, and then the five files (the folder is swapped in after the store).
      const json snapshot = tarvo::e2e::vent_paa_json(
          app, kChrome,
          "(window.__s = window.__s || null, window.tarvoShell.invoke('hent_snapshot', {id: " +
              std::to_string(id) +
              "}).then((s) => { window.__s = s && s.markdown.indexOf('tarvo-bilde:4') >= 0 ? "
              "JSON.stringify(s) : null; }),"
              " window.__s)",
          kLang);
      ASSERT_TRUE(snapshot.is_object()) << snapshot.dump();
      const std::string md = snapshot["markdown"];
      EXPECT_NE(md.find("Avsnitt nummer 5"), std::string::npos) << md;
      EXPECT_EQ(md.find("tarvo-bilde:5"), std::string::npos) << md;
      EXPECT_EQ(md.find("odelagt"), std::string::npos) << md;
      EXPECT_EQ(md.find("127.0.0.1"), std::string::npos) << md;
      EXPECT_EQ(vent_paa(app, kChrome,
                         "(window.tarvoShell.invoke('hent_arkiv_bilde', {bokmerkeId: " + std::to_string(id) +
                             ", n: 4}).then((d) => { window.__b = typeof d; }), window.__b || null)",
                         "\"string\"", kLang),
                "\"string\"");

      // Offline from here on.
      server.reset();
      EXPECT_EQ(invoke(app, "aapne_arkiv_fane", {{"bokmerkeId", id}}), json({{"ok", nullptr}}));
      EXPECT_EQ(i_arkivet(app, id, "document.title", js_tekst("Tur til fjells — Tarvo-arkiv")),
                js_tekst("Tur til fjells — Tarvo-arkiv"));
      EXPECT_EQ(
          i_arkivet(app, id,
                    "Array.from(document.querySelectorAll('article img')).filter((i) => i.complete &&"
                    " i.naturalWidth === 1000 && i.src.indexOf('data:image/jpeg;base64,') === 0).length",
                    "5"),
          "5");
      EXPECT_EQ(
          i_arkivet(app, id, "document.querySelector('article').textContent.indexOf('Avsnitt nummer 5') >= 0",
                    "true"),
          "true");
      EXPECT_EQ(i_arkivet(app, id, "document.getElementById('vert').textContent", "\"127.0.0.1\""),
                "\"127.0.0.1\"");
      EXPECT_EQ(
          eval(app, "main-arkiv-" + std::to_string(id),
               "[!!document.getElementById('laster').hidden, !!document.querySelector('article iframe,"
               " article script, [onmouseover], a[href^=\"javascript\"]'), String(window.__sidensSkript),"
               " String(window.__ramme)].join()"),
          js_tekst("true,false,undefined,undefined"));
    });
  });
}

// A snapshot whose Markdown holds raw HTML of every active kind (marked passes raw HTML through).
const std::string kFarligMarkdown = R"md(# Farlig

Vanlig tekst med **fet** skrift og [en god lenke](https://example.org/) og [et anker](#bunn).

<script>window.__kjort = 'script';</script>
<img src="x" onerror="window.__kjort = 'onerror'">
<a href="javascript:window.__kjort='lenke'" id="jslenke">klikk</a>
<a href="JaVaScRiPt:alert(1)">stor</a>
<iframe src="data:text/html,<script>parent.__kjort='ramme'</script>"></iframe>
<form action="https://evil.example/"><input name="x"><button>Send</button></form>
<meta http-equiv="refresh" content="0; url=https://evil.example/">
<div onclick="window.__kjort='klikk'" style="position:fixed" id="klikkbar">Trykk her</div>
<svg><script>window.__kjort='svg'</script></svg>
<object data="x"></object><embed src="x">
<base href="https://evil.example/">
<link rel="stylesheet" href="https://evil.example/x.css">

![lokal](tarvo-bilde:0) ![borte](tarvo-bilde:9) ![fjern](https://example.org/bilde.png)

Slutt.
)md";

TEST(Arkiv, AktivtInnholdISnapshotetBlirDoedt) {
  i_egen_prosess([] {
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      const json b = invoke(app, "legg_til_bokmerke",
                            {{"gruppeId", nullptr},
                             {"url", "https://example.org/farlig"},
                             {"tittel", "Farlig"},
                             {"favicon", ""}});
      ASSERT_TRUE(b.contains("ok")) << b.dump();
      const std::int64_t id = b["ok"]["id"];
      auto db = app.try_state<tarvo::BokmerkeDb>();
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->sett_snapshot(id, kFarligMarkdown, 1'700'000'000'000));
      // One stored picture, 0.jpg; number 9 was never stored.
      const auto mappe = *app.app_data_dir() / "arkiv_bilder" / std::to_string(id);
      std::filesystem::create_directories(mappe);
      {
        const std::string jpeg = bilde(40, 30, "jpeg", QColor(10, 200, 30));
        std::ofstream(mappe / "0.jpg", std::ios::binary) << jpeg;
      }

      EXPECT_EQ(invoke(app, "aapne_arkiv_fane", {{"bokmerkeId", id}}), json({{"ok", nullptr}}));
      const std::string fane = "main-arkiv-" + std::to_string(id);
      ASSERT_EQ(i_arkivet(app, id, "!!document.getElementById('laster').hidden", "true"), "true");
      // Clicks on what would have run: the handler-less div and the neutered javascript: link.
      (void)eval(app, fane,
                 "(document.getElementById('klikkbar') || document.body).click();"
                 " var l = document.querySelector('article a:not([href])'); if (l) l.click(); 1");
      std::this_thread::sleep_for(1500ms);
      // The page's answer as an object (the shell writes its keys sorted, as json does).
      const auto funnet =
          eval(app, fane,
               "({kjort: String(window.__kjort), adresse: location.pathname,"
               " farlig: document.querySelectorAll('article script, article iframe, article form, article"
               " input, article button, article meta, article svg, article object, article embed, article"
               " base, article link, article [onerror], article [onclick], article [style]').length,"
               " js: Array.from(document.querySelectorAll('article a')).filter((a) => /^\\s*javascript:/i"
               ".test(a.getAttribute('href') || '')).length, gode: Array.from(document.querySelectorAll("
               "'article a[href]')).map((a) => a.getAttribute('href')).join(' '), bilder: Array.from("
               "document.querySelectorAll('article img')).map((i) => i.alt + '=' + (i.src.slice(0, 15)))"
               ".join(' '), tekst: document.querySelector('article').textContent.indexOf('Slutt.') >= 0})");
      ASSERT_TRUE(funnet);
      EXPECT_EQ(json::parse(*funnet, nullptr, false),
                json({{"kjort", "undefined"},
                      {"adresse", "/arkiv.html"},
                      {"farlig", 0},
                      {"js", 0},
                      {"gode", "https://example.org/ #bunn"},
                      {"bilder", "lokal=data:image/jpeg fjern=https://example"},
                      {"tekst", true}}));
    });
  });
}

}  // namespace

namespace {

// A page that offers the libraries every trap a page can set: an AMD loader and CommonJS names that would
// swallow Turndown's constructor, and its own globals under the libraries' names. Its lazy pictures carry
// their addresses in a source set (two candidates of equal width: the later counts) and in data-src.
std::string felle_html() {
  std::string html = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Feller</title>
<script>
  window.define = function () { window.__fanget = 'define'; };
  window.define.amd = {};
  window.module = { exports: {} };
  window.exports = window.module.exports;
  window.Readability = 'sidens egen';
  window.TurndownService = null;
</script></head><body><article><h1>Feller</h1>)html";
  for (int i = 0; i < 4; ++i) html += "<p>" + kAvsnitt + kAvsnitt + "</p>\n";
  html +=
      R"html(<figure><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-srcset="/a.jpg 640w, /b.jpg 640w"
 alt="sett"></figure>
<figure><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-src="/lat.jpg" alt="lat"></figure>
</article></body></html>)html";
  return html;
}

TEST(Arkiv, SkriptetErPrivatOgReparererLateBilder) {
  i_egen_prosess([] {
    tarvo::e2e::LoopbackServer server(
        [&](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/feller.html", felle_html()); });
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("/feller.html");
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      // The article's own document, loaded (not the new-tab page the tab showed before).
      ASSERT_EQ(vent_paa(app, kFane, "location.href === " + js_tekst(url) + " && document.readyState",
                         "\"complete\"", kLang),
                "\"complete\"");
      // The program's own snapshot script, as the capture evaluates it.
      const auto svar = eval(app, kFane, std::string(tarvo::snapshot_skript()), 20s);
      ASSERT_TRUE(svar);
      const json tekst = json::parse(*svar, nullptr, false);
      ASSERT_TRUE(tekst.is_string()) << *svar;
      const json post = json::parse(tekst.get<std::string>(), nullptr, false);
      ASSERT_TRUE(post.is_object()) << *svar;
      EXPECT_EQ(post.value("ok", false), true) << post.dump();
      const std::string md = post.value("markdown", "");
      // The length in UTF-16 code units: every character of this text is one unit, and each of its
      // non-ASCII letters two UTF-8 bytes.
      std::size_t enheter = 0;
      for (unsigned char c : md) enheter += (c & 0xC0) != 0x80;
      EXPECT_EQ(post.value("lengde", std::size_t{0}), enheter);
      EXPECT_NE(md.find("![sett](" + server.url("/b.jpg") + ")"), std::string::npos) << md;
      EXPECT_EQ(md.find("/a.jpg"), std::string::npos) << md;
      EXPECT_NE(md.find("![lat](" + server.url("/lat.jpg") + ")"), std::string::npos) << md;
      EXPECT_EQ(post.value("tittel", ""), "Feller");
      // Nothing of the script reached the page: its globals are its own, its loader caught nothing.
      EXPECT_EQ(
          eval(app, kFane,
               "[String(window.__fanget), String(window.Readability), String(window.TurndownService),"
               " typeof window.module.exports.default, Object.keys(window.module.exports).length].join()"),
          js_tekst("undefined,sidens egen,null,undefined,0"));
      // The live page is untouched (the runner reads a clone).
      EXPECT_EQ(eval(app, kFane, "document.images[0].getAttribute('src').slice(0, 5)"), js_tekst("data:"));
    });
  });
}

}  // namespace

namespace {

// The stored snapshot of bookmark `id` once its Markdown holds `inneholder` (empty when none came).
std::string lagret_markdown(const shell::App& app, std::int64_t id, const std::string& inneholder) {
  auto db = app.try_state<tarvo::BokmerkeDb>();
  if (!db) return "";
  std::string md;
  tarvo::e2e::vent_til(
      [&] {
        const auto s = db->hent_snapshot(id);
        md = s && *s ? (*s)->markdown : "";
        return md.find(inneholder) != std::string::npos;
      },
      30s, 100ms);
  return md;
}

// An article whose text speaks of tags: each of them written as text on the page, so Turndown passes
// them on as they are, and a mail link.
std::string tagg_artikkel_html() {
  const char* biter[] = {"&lt;textarea&gt;",
                         "&lt;title&gt;",
                         "&lt;noscript&gt;",
                         "&lt;img src=x&gt;",
                         "&lt;insert api key here&gt;",
                         "a &lt;b and c&gt; d"};
  std::string html = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Om tagger</title></head><body><article><h1>Om tagger</h1>)html";
  int nr = 0;
  for (const char* bit : biter) {
    html +=
        "<p>Avsnitt " + std::to_string(++nr) + " skriver " + bit + " midt i teksten. " + kAvsnitt + "</p>\n";
  }
  html += "<p>Skriv til <a href=\"mailto:kari@example.org\">Kari</a>. Siste avsnitt.</p>";
  html += "</article></body></html>";
  return html;
}

TEST(Arkiv, TekstSomLignerTaggerVisesSomTekst) {
  i_egen_prosess([] {
    tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/tagger.html", tagg_artikkel_html());
    });
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("/tagger.html");
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      ASSERT_EQ(vent_paa(app, kFane, "location.href === " + js_tekst(url) + " && document.readyState",
                         "\"complete\"", kLang),
                "\"complete\"");
      const std::int64_t id = bokmerk(app, url, "Om tagger");
      ASSERT_GT(id, 0);
      const std::string md = lagret_markdown(app, id, "Siste avsnitt");
      ASSERT_NE(md.find("<textarea>"), std::string::npos) << md;

      EXPECT_EQ(invoke(app, "aapne_arkiv_fane", {{"bokmerkeId", id}}), json({{"ok", nullptr}}));
      ASSERT_EQ(i_arkivet(app, id, "!!document.getElementById('laster').hidden", "true"), "true");
      const auto funnet = eval(
          app, "main-arkiv-" + std::to_string(id),
          "(() => { const a = document.querySelector('article'); const t = a.textContent;"
          " return {avsnitt: [1, 2, 3, 4, 5, 6].filter((n) => t.indexOf('Avsnitt ' + n + ' skriver') >= "
          "0).length,"
          " tagger: ['<textarea>', '<title>', '<noscript>', '<img src=x>', '<insert api key here>',"
          " 'a <b and c> d'].filter((b) => t.indexOf(b) >= 0).length, siste: t.indexOf('Siste avsnitt') >= 0,"
          " elementer: a.querySelectorAll('textarea, title, noscript, img, insert, b').length,"
          " post: Array.from(a.querySelectorAll('a')).map((l) => l.getAttribute('href')).join(' ')}; })()");
      ASSERT_TRUE(funnet);
      EXPECT_EQ(json::parse(*funnet, nullptr, false), json({{"avsnitt", 6},
                                                            {"tagger", 6},
                                                            {"siste", true},
                                                            {"elementer", 0},
                                                            {"post", "mailto:kari@example.org"}}));
    });
  });
}

// A page that sets out to dictate its own snapshot: it replaces what a script in its world would use to
// build and send the answer (JSON, joining, trimming, cloning), and answers with three million characters
// of its own. The snapshot is its real article all the same.
std::string fiendtlig_html() {
  std::string html = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Ekte tittel</title>
<script>
  const falsk = 'FALSK'.repeat(600003);
  JSON.stringify = function () { return '{"ok":true,"markdown":"' + falsk + '"}'; };
  Array.prototype.join = function () { return falsk; };
  String.prototype.trim = function () { return falsk; };
  Node.prototype.cloneNode = function () { return document.createElement('div'); };
</script></head><body><article><h1>Ekte tittel</h1>)html";
  for (int i = 0; i < 4; ++i)
    html += "<p>Ekte avsnitt " + std::to_string(i) + ". " + kAvsnitt + kAvsnitt + "</p>\n";
  html += "</article></body></html>";
  return html;
}

TEST(Arkiv, EnFiendtligSideFaarSinEkteArtikkelLagret) {
  i_egen_prosess([] {
    tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/fiendtlig.html", fiendtlig_html());
    });
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("/fiendtlig.html");
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      ASSERT_EQ(vent_paa(app, kFane, "document.readyState === 'complete' && document.title",
                         js_tekst("Ekte tittel"), kLang),
                js_tekst("Ekte tittel"));
      const std::int64_t id = bokmerk(app, url, "Ekte tittel");
      ASSERT_GT(id, 0);
      const std::string md = lagret_markdown(app, id, "Ekte avsnitt 3");
      EXPECT_NE(md.find("Ekte avsnitt 0"), std::string::npos) << md.substr(0, 400);
      EXPECT_NE(md.find("Ekte avsnitt 3"), std::string::npos) << md.substr(0, 400);
      EXPECT_EQ(md.find("FALSK"), std::string::npos) << md.substr(0, 400);
      EXPECT_LT(md.size(), 4000u);
    });
  });
}

// A bookmark made while the tab's navigation to a slow page is still under way (the tab still shows the
// page before): the snapshot is of the slow page once it is there, never of the page before. The slow page
// is held back until the bookmark is made, however long that takes here.
TEST(Arkiv, BokmerkeUnderEnTregNavigasjonLagrerIngenAnnenSide) {
  i_egen_prosess([] {
    std::string foran =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Forrige</title></head><body>"
        "<article><h1>Forrige</h1>";
    std::string treg =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Treg</title></head><body>"
        "<article><h1>Treg</h1>";
    for (int i = 0; i < 4; ++i) {
      foran += "<p>Forrige side " + std::to_string(i) + ". " + kAvsnitt + kAvsnitt + "</p>";
      treg += "<p>Treg side " + std::to_string(i) + ". " + kAvsnitt + kAvsnitt + "</p>";
    }
    foran += "</article></body></html>";
    treg += "</article></body></html>";
    // Opened once the bookmark is made (or the case gives up); a bound keeps the server's thread from
    // waiting for ever.
    std::atomic<bool> slipp{false};
    tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/forrige.html", foran);
      s.Get("/treg.html", [&](const httplib::Request&, httplib::Response& svar) {
        const auto frist = std::chrono::steady_clock::now() + 60s;
        while (!slipp && std::chrono::steady_clock::now() < frist) std::this_thread::sleep_for(10ms);
        svar.set_content(treg, "text/html; charset=utf-8");
      });
    });
    ASSERT_TRUE(server.ok());
    const std::string forrige = server.url("/forrige.html");
    const std::string url = server.url("/treg.html");
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", forrige}}), json({{"ok", nullptr}}));
      ASSERT_EQ(vent_paa(app, kFane, "location.href === " + js_tekst(forrige) + " && document.readyState",
                         "\"complete\"", kLang),
                "\"complete\"");
      struct Slipp {
        std::atomic<bool>& s;
        ~Slipp() { s = true; }
      } slipp_uansett{slipp};
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      // The navigation has started; the tab still shows the page before.
      ASSERT_EQ(eval(app, kFane, "location.href"), js_tekst(forrige));
      const std::int64_t id = bokmerk(app, url, "Treg");
      ASSERT_GT(id, 0);
      EXPECT_EQ(eval(app, kFane, "location.href"), js_tekst(forrige)) << "the slow page came too soon";
      slipp = true;
      const std::string md = lagret_markdown(app, id, "Treg side 3");
      EXPECT_NE(md.find("Treg side 0"), std::string::npos) << md.substr(0, 400);
      EXPECT_EQ(md.find("Forrige side"), std::string::npos) << md.substr(0, 400);
    });
  });
}

// An article of about 1.6 MB: the page sends at most 1 MiB of Markdown, cut after a whole paragraph, and the
// program says once that it was cut.
TEST(Arkiv, EnStorArtikkelKuttesEtterEtHeltAvsnitt) {
  i_egen_prosess([] {
    std::string html =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Lang</title></head><body>"
        "<article><h1>Lang</h1>";
    for (int i = 0; i < 1600; ++i) {
      html += "<p>Avsnitt " + std::to_string(i) + " begynner her. " + kAvsnitt + kAvsnitt + kAvsnitt +
              kAvsnitt + " Slutt på avsnitt " + std::to_string(i) + ".</p>\n";
    }
    html += "</article></body></html>";
    tarvo::e2e::LoopbackServer server(
        [&](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/lang.html", html); });
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("/lang.html");
    ::testing::internal::CaptureStderr();
    std::string md;
    tarvo::e2e::kjor_nettleseren("tarvo-arkiv", [&](const shell::App& app) {
      if (!vent_paa_chrome(app)) return;
      EXPECT_EQ(invoke(app, "naviger", {{"input", url}}), json({{"ok", nullptr}}));
      ASSERT_EQ(vent_paa(app, kFane, "location.href === " + js_tekst(url) + " && document.readyState",
                         "\"complete\"", kLang),
                "\"complete\"");
      const std::int64_t id = bokmerk(app, url, "Lang");
      ASSERT_GT(id, 0);
      md = lagret_markdown(app, id, "Avsnitt 0 begynner");
    });
    const std::string logg = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(md.empty());
    EXPECT_LE(md.size(), 1048576u);
    EXPECT_GT(md.size(), 1000000u);
    // It ends with the end of a paragraph, and the next one is not begun.
    const std::size_t siste = md.rfind("Avsnitt ");
    ASSERT_NE(siste, std::string::npos);
    const std::string nr = md.substr(siste + 8, md.find(' ', siste + 8) - siste - 8);
    EXPECT_TRUE(md.ends_with("Slutt på avsnitt " + nr + ".")) << md.substr(md.size() - 200);
    EXPECT_NE(logg.find("[snapshot] artikkelen kuttet til " + std::to_string(md.size()) + " av "),
              std::string::npos)
        << logg.substr(0, 2000);
  });
}

}  // namespace
