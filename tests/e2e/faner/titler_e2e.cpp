// What a page can do to its tab's title and address, and what the browser's own navigation does, in the
// whole program: the browser as `run` starts it (bygg_app over the bundled filter lists, its setup hook,
// the packed Context, the Qt backend) under Xvfb. Pages come from a loopback HTTP server that is also the
// web engine's HTTP proxy for every other host, so they live under real-looking host names.
//
// - a page that changes its title ten thousand times a second, in a background tab and restored by the
//   session at start-up: the chrome page's questions are still answered within half a second, and the
//   tab's newest title reaches the chrome;
// - a page whose scripts claim a title of ten megabytes, or set one: the history keeps at most the
//   engine's 4,096 characters;
// - a page that sends its tab to another address that never commits (no content, a slow answer it stops
//   itself): the address bar, the history and the session keep the page's own address; they follow its
//   pushState and hash; a link of an unknown scheme changes nothing;
// - Back, Forward and Reload are the browser's: a page that replaces History.prototype.back cannot keep
//   the user, and a tab whose page process died says so and comes back on Reload;
// - a tab that closes as its page process dies: the report of the dead process is dropped, the browser
//   goes on;
// - restored tabs show their pages' titles;
// - a bookmark made the moment a page's address reaches the chrome gets that page's title, or its address
//   while it has none yet, never the previous page's;
// - what a page observes of its title in the DOM (what it reads back, its mutations, the accessors' names,
//   sources and errors, the engine's clock, its title's children changed every way, while the title is held
//   too) is what it observes in a bare Qt WebEngine view of the same page.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/faner/fane.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/bar_visning.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/chrome_svar.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;

constexpr auto kProsessFrist = 80s;
const std::string kChrome = "main-chrome";
// How long the chrome page may take at most to answer one question.
constexpr double kSvarGrenseMs = tarvo::e2e::CHROME_SVAR_GRENSE_MS;

// Sets document.title ten thousand times a second (each a new value), kept to that rate by the clock so
// that a slow timer only makes the bursts larger; stops when told to, with its last title standing.
const std::string kFlomHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Flom 0</title></head><body>
<p>Tittelflom</p>
<script>
  window.__n = 0;
  window.__stopp = false;
  const t0 = performance.now();
  setInterval(() => {
    if (window.__stopp) return;
    const maal = Math.floor((performance.now() - t0) * 10);
    while (window.__n < maal) document.title = 'Flom ' + (++window.__n);
  }, 1);
</script>
</body></html>)html";

// Claims a title of ten megabytes to every script of its world; its real title is short.
const std::string kFalskTittelHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Ekte tittel</title>
<script>
  const stor = 'x'.repeat(10 * 1024 * 1024);
  Object.defineProperty(Document.prototype, 'title', { get() { return stor; }, configurable: true });
  Object.defineProperty(document, 'title', { get() { return stor; }, configurable: true });
</script></head><body>Falsk tittel</body></html>)html";

// Sets a real title of ten megabytes.
const std::string kStorTittelHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Liten</title></head><body>
<script>document.title = 'z'.repeat(10 * 1024 * 1024);</script>Stor tittel</body></html>)html";

// A look-alike of a bank's sign-in page, on its own host.
const std::string kLureHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Sign in to Your Bank</title></head><body>
<form><input id="bruker" placeholder="User"><input id="passord" type="password"></form>
</body></html>)html";

// A page that keeps the user when a script asks to go back.
const std::string kFelleHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Felle</title>
<script>
  History.prototype.back = function () {};
  History.prototype.forward = function () {};
  History.prototype.go = function () {};
  window.__gammel = true;
</script></head><body>Felle</body></html>)html";

// A title in the head, and an SVG title in the body beside it.
const std::string kDomHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Start</title></head><body>
<p>Dom</p><svg width="10" height="10"><title>Svg</title></svg>
</body></html>)html";

// No HTML title: only an SVG one.
const std::string kSvgHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<p>Svg</p><svg width="10" height="10"><title>Svg 0</title></svg>
</body></html>)html";

std::string enkel_side(const std::string& tittel) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + tittel + "</title></head><body>" +
         tittel + "</body></html>";
}

// The loopback server: as the web engine's proxy, the pages of every host by its Host header and path.
// Counts what was asked for, by "host/path".
class Nett {
 public:
  Nett()
      : server_([this](httplib::Server& s) {
          s.Get(".*", [this](const httplib::Request& req, httplib::Response& svar) { svar_paa(req, svar); });
        }) {}

  bool ok() const { return server_.ok(); }
  int port() const { return server_.port(); }

  int spurt(const std::string& vert_og_sti) const {
    std::lock_guard vakt(m_);
    const auto it = spurt_.find(vert_og_sti);
    return it == spurt_.end() ? 0 : it->second;
  }

 private:
  void svar_paa(const httplib::Request& req, httplib::Response& svar) {
    std::string vert = req.get_header_value("Host");
    if (const auto kolon = vert.find(':'); kolon != std::string::npos) vert.resize(kolon);
    std::string sti = req.path;
    // A proxy request may carry the whole address.
    if (const auto p = sti.find("://"); p != std::string::npos) {
      const auto skr = sti.find('/', p + 3);
      sti = skr == std::string::npos ? "/" : sti.substr(skr);
    }
    {
      std::lock_guard vakt(m_);
      ++spurt_[vert + sti];
    }
    auto side = [&](const std::string& html) { svar.set_content(html, "text/html; charset=utf-8"); };
    if (sti == "/flom.html") {
      side(kFlomHtml);
    } else if (sti.starts_with("/sen-tittel")) {
      // The document begins at once (the navigation commits) and its title comes 1.5 s later.
      svar.set_chunked_content_provider("text/html; charset=utf-8", [](std::size_t, httplib::DataSink& ut) {
        const std::string start =
            "<!doctype html><html><head><meta charset=\"utf-8\"><!--" + std::string(2048, ' ') + "-->";
        ut.write(start.data(), start.size());
        std::this_thread::sleep_for(1500ms);
        const std::string rest = "<title>Sen tittel</title></head><body>Sen tittel</body></html>";
        ut.write(rest.data(), rest.size());
        ut.done();
        return true;
      });
    } else if (sti == "/dom.html") {
      side(kDomHtml);
    } else if (sti == "/svg.html") {
      side(kSvgHtml);
    } else if (sti == "/falsk.html") {
      side(kFalskTittelHtml);
    } else if (sti == "/stor.html") {
      side(kStorTittelHtml);
    } else if (sti == "/logg-inn.html") {
      side(kLureHtml);
    } else if (sti == "/felle.html") {
      side(kFelleHtml);
    } else if (sti == "/tom") {
      svar.status = 204;
    } else if (sti == "/treg") {
      // Far slower than the page waits before it stops the load itself.
      std::this_thread::sleep_for(6s);
      side(enkel_side("Bank"));
    } else if (sti.ends_with(".html")) {
      side(enkel_side("Side " + vert + sti));
    } else {
      svar.status = 404;
    }
  }

  mutable std::mutex m_;
  std::map<std::string, int> spurt_;
  tarvo::e2e::LoopbackServer server_;
};

// The program's application folder in the home `hjem`.
fs::path app_mappe(const tarvo::e2e::TempHjem& hjem) { return hjem.sti() / "data" / "no.tarvo.browser"; }

// The browser as `run` starts it, with the bundled filter lists, a fresh application folder (in which
// `forbered` may first write files, such as a saved session) and the web engine's proxy at our server;
// `forer` runs on a worker once the setup hook has run, and the program ends when it returns.
void kjor_nettleseren(const Nett& nett, const std::function<void(const fs::path&)>& forbered,
                      const std::function<void(const shell::App&, const fs::path&)>& forer) {
  const tarvo::e2e::TempHjem hjem("tarvo-titler");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();
  const fs::path mappe = app_mappe(hjem);
  fs::create_directories(mappe);
  if (forbered) forbered(mappe);
  tarvo::e2e::kjor_med_listene_bak_proxy(nett.port(), [&](const shell::App& app) { forer(app, mappe); });
}

void skriv_session(const fs::path& mappe, const std::vector<std::string>& faner, int aktiv) {
  std::ofstream(mappe / "session.json") << json{{"vinduer", {{{"faner", faner}, {"aktiv", aktiv}}}}}.dump();
}

// ---- the driver's view of the chrome ----

// The chrome page is up once its tab strip shows `antall` tabs.
bool vent_paa_chrome(const shell::App& app, int antall = 1) {
  const std::string n = std::to_string(antall);
  const std::string vist = vent_paa(app, kChrome, "document.querySelectorAll('.fane').length", n);
  EXPECT_EQ(vist, n) << "the chrome page shows its tabs";
  return vist == n;
}

// The chrome's slowest answer over `varighet` (the fixture's tregeste_chrome_svar), tagged as this file's.
double tregeste_svar(const shell::App& app, std::chrono::milliseconds varighet, const std::string& hva) {
  return tarvo::e2e::tregeste_chrome_svar(app, kChrome, varighet, "titler", hva);
}

// The title the chrome's tab strip shows for tab `id`.
std::string stripe_tittel(int id) {
  return "((document.querySelector('#fane-" + std::to_string(id) + " .tittel') || {}).textContent || null)";
}

// Every title the chrome's tab strip shows, in order.
const std::string kAlleTitler =
    "JSON.stringify(Array.from(document.querySelectorAll('.fane .tittel')).map((t) => t.textContent))";

const std::string kAdresselinje = "document.getElementById('adresselinje').value";

// The history's rows, oldest first, as (address, title length, title's first 40 bytes).
struct Rad {
  std::string url;
  std::int64_t lengde;
  std::string start;
};
std::vector<Rad> historikk(const fs::path& mappe) {
  std::vector<Rad> ut;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((mappe / "historikk.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT url, length(tittel), substr(tittel, 1, 40) FROM besok ORDER BY id", -1,
                           &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* u = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        ut.push_back({u ? u : "", sqlite3_column_int64(s, 1), t ? t : ""});
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return ut;
}

// The web engine's renderer processes of this program: forked by its zygote, they keep the zygote's
// command line, so they are the engine's processes below this process that are not its direct children.
std::set<pid_t> renderere() {
  auto forelder = [](pid_t pid) -> pid_t {
    const std::string stat = tarvo::e2e::les_fil("/proc/" + std::to_string(pid) + "/stat");
    const auto slutt = stat.rfind(')');
    if (slutt == std::string::npos) return -1;
    std::istringstream rest(stat.substr(slutt + 2));
    std::string tilstand;
    pid_t ppid = -1;
    rest >> tilstand >> ppid;
    return ppid;
  };
  const pid_t meg = ::getpid();
  std::set<pid_t> ut;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string navn = e.path().filename().string();
    if (navn.empty() || !std::all_of(navn.begin(), navn.end(), ::isdigit)) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(navn.c_str()));
    if (tarvo::e2e::les_fil("/proc/" + navn + "/cmdline").find("QtWebEngineProcess") == std::string::npos)
      continue;
    if (forelder(pid) == meg) continue;
    pid_t p = pid;
    for (int steg = 0; p > 1 && p != meg && steg < 8; ++steg) p = forelder(p);
    if (p == meg) ut.insert(pid);
  }
  return ut;
}

// Opens `url` in the active tab the way the address bar does.
void naviger(const shell::App& app, const std::string& url) {
  EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('naviger', {input: " + js_tekst(url) + "})"),
            json({{"ok", nullptr}}));
}

void i_egen_prosess(const std::function<void()>& kropp) { tarvo::e2e::i_egen_prosess(kProsessFrist, kropp); }

// ---- the cases ----

TEST(Titler, TittelflomIBakgrunnsfane) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      // The flooding page in a tab of its own behind the new-tab page, which stays in front.
      const auto id = tarvo::aapne_fane(app, "main", "http://flom.example/flom.html");
      ASSERT_TRUE(id.has_value()) << id.error();
      const std::string fane = "fane-" + std::to_string(*id);
      ASSERT_EQ(vent_paa(app, fane, "window.__n > 1000", "true"), "true") << "the flood runs";
      const double ms = tregeste_svar(app, 4s, "10,000 titles a second in a background tab");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
      // It really flooded all the while, and the chrome hears of its titles.
      const auto n = eval(app, fane, "window.__n");
      ASSERT_TRUE(n.has_value());
      EXPECT_GT(std::stoll(*n), 30000) << "at about 10,000 a second for four seconds";
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(*id) + ".startsWith('Flom ')", "true"), "true");
      // Once it stops, its last title wins.
      const auto siste = eval(app, fane, "window.__stopp = true, document.title");
      ASSERT_TRUE(siste.has_value());
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(*id), *siste), *siste);
    });
  });
}

TEST(Titler, TittelflomEtterOmstart) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    // The session of the run before: the flooding page in front and behind a quiet page.
    auto forbered = [](const fs::path& mappe) {
      skriv_session(mappe,
                    {"http://flom.example/flom.html", "http://rolig.example/side.html",
                     "http://flom.example/flom.html?2"},
                    0);
    };
    kjor_nettleseren(nett, forbered, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app, 3)) return;
      ASSERT_EQ(vent_paa(app, "fane-1", "window.__n > 1000", "true"), "true") << "the flood runs";
      ASSERT_EQ(vent_paa(app, "fane-3", "window.__n > 1000", "true"), "true") << "the flood runs";
      const double ms = tregeste_svar(app, 4s, "10,000 titles a second in two restored tabs");
      EXPECT_GE(ms, 0) << "the chrome's questions finished";
      EXPECT_LT(ms, kSvarGrenseMs);
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(1) + ".startsWith('Flom ')", "true"), "true");
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(2), "\"Side rolig.example/side.html\""),
                "\"Side rolig.example/side.html\"");
    });
  });
}

TEST(Titler, TittelEnSideIkkeKanForfalske) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path& mappe) {
      if (!vent_paa_chrome(app)) return;
      // A getter of ten megabytes in the page's world: the engine's title is taken, on each visit.
      // Each load is let finish (its visit written) before the next.
      auto besok_ferdig = [&](std::size_t antall) {
        return tarvo::e2e::vent_til([&] { return historikk(mappe).size() >= antall; }, 20s);
      };
      for (int besok = 0; besok < 3; ++besok) {
        const std::string url = "http://lang.example/falsk.html?" + std::to_string(besok);
        naviger(app, url);
        EXPECT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(url)), js_tekst(url));
        EXPECT_TRUE(besok_ferdig(static_cast<std::size_t>(besok + 1))) << url;
        EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(1), "\"Ekte tittel\""), "\"Ekte tittel\"");
      }
      // A real title of ten megabytes: the engine keeps 4,096 characters, and so does everything else.
      naviger(app, "http://lang.example/stor.html");
      EXPECT_TRUE(besok_ferdig(4));
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(1) + ".length", "4096"), "4096");
      std::vector<Rad> rader;
      EXPECT_TRUE(tarvo::e2e::vent_til(
          [&] {
            rader = historikk(mappe);
            return rader.size() == 4 && rader.back().lengde > 0;
          },
          15s));
      ASSERT_EQ(rader.size(), 4u);
      std::int64_t lengst = 0;
      for (const Rad& r : rader) {
        lengst = std::max(lengst, r.lengde);
        EXPECT_LE(r.lengde, 4096) << r.url;
      }
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rader[static_cast<std::size_t>(i)].start, "Ekte tittel");
      EXPECT_EQ(rader[3].lengde, 4096);
      EXPECT_EQ(rader[3].start, std::string(40, 'z'));
      std::printf(
          "[titler] history after 3 visits of a 10 MB title getter and one 10 MB title: longest row %lld "
          "characters (limit 4096)\n",
          static_cast<long long>(lengst));
      // The chrome's tab list carries the title no longer either.
      const json svar = kall(app, kChrome, "window.tarvoShell.invoke('hent_state')");
      EXPECT_LE(svar.dump().size(), 8000u) << svar.dump().substr(0, 200);
    });
  });
}

TEST(Titler, AdresselinjenViserDokumentetSomVises) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    const std::string lure = "http://evil.example.com/logg-inn.html";
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path& mappe) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, lure);
      ASSERT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(lure)), js_tekst(lure));
      ASSERT_EQ(vent_paa(app, kChrome, kAdresselinje, js_tekst(lure)), js_tekst(lure));
      auto holder_lure = [&](const std::string& naar) {
        SCOPED_TRACE(naar);
        EXPECT_EQ(eval(app, kChrome, kAdresselinje), js_tekst(lure));
        EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('hent_state').then((s) => s.faner[0].url)"),
                  json({{"ok", lure}}));
        EXPECT_EQ(eval(app, "fane-1", "location.href"), js_tekst(lure)) << "the page stays on screen";
        const std::string session = tarvo::e2e::les_fil((mappe / "session.json").string());
        EXPECT_NE(session.find(lure), std::string::npos) << session;
        EXPECT_EQ(session.find("bank.example"), std::string::npos) << session;
        for (const Rad& r : historikk(mappe))
          EXPECT_EQ(r.url.find("bank.example"), std::string::npos) << r.url;
      };

      // Sent to a bank's address that answers with no content.
      EXPECT_EQ(eval(app, "fane-1", "location.href = 'http://bank.example/tom', true"), "true");
      EXPECT_TRUE(tarvo::e2e::vent_til([&] { return nett.spurt("bank.example/tom") > 0; }, 10s));
      std::this_thread::sleep_for(1500ms);
      holder_lure("no content");

      // Sent to a slow bank address, and the page stops the load itself: neither while it loads nor after.
      EXPECT_EQ(
          eval(app, "fane-1",
               "location.href = 'http://bank.example/treg', setTimeout(() => window.stop(), 1500), true"),
          "true");
      EXPECT_TRUE(tarvo::e2e::vent_til([&] { return nett.spurt("bank.example/treg") > 0; }, 10s));
      std::this_thread::sleep_for(500ms);
      holder_lure("while the slow answer is on its way");
      std::this_thread::sleep_for(2500ms);
      holder_lure("stopped by the page");
      // The page still takes typing.
      EXPECT_EQ(eval(app, "fane-1", "!!document.getElementById('passord')"), "true");

      // A link of an unknown scheme changes nothing.
      EXPECT_EQ(eval(app, "fane-1",
                     "(() => { const a = document.createElement('a'); a.href = 'ukjent-skjema:noe';"
                     " document.body.appendChild(a); a.click(); return true; })()"),
                "true");
      std::this_thread::sleep_for(1000ms);
      holder_lure("a link of an unknown scheme");

      // The page's own moves are followed: pushState, then a hash.
      const std::string flyttet = "http://evil.example.com/steg/2";
      EXPECT_EQ(eval(app, "fane-1", "history.pushState({}, '', '/steg/2'), true"), "true");
      EXPECT_EQ(vent_paa(app, kChrome, kAdresselinje, js_tekst(flyttet)), js_tekst(flyttet));
      EXPECT_EQ(eval(app, "fane-1", "location.hash = 'del', true"), "true");
      EXPECT_EQ(vent_paa(app, kChrome, kAdresselinje, js_tekst(flyttet + "#del")),
                js_tekst(flyttet + "#del"));
      EXPECT_TRUE(tarvo::e2e::vent_til(
          [&] {
            return tarvo::e2e::les_fil((mappe / "session.json").string()).find(flyttet + "#del") !=
                   std::string::npos;
          },
          10s));
    });
  });
}

TEST(Titler, TilbakeForbiEnSideSomErstatterHistory) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    const std::string a = "http://a.example/side.html";
    const std::string felle = "http://felle.example/felle.html";
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      naviger(app, a);
      ASSERT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(a)), js_tekst(a));
      naviger(app, felle);
      ASSERT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(felle)), js_tekst(felle));
      ASSERT_EQ(eval(app, "fane-1", "String(window.__gammel)"), "\"true\"");
      EXPECT_EQ(
          vent_paa(app, kChrome, "document.getElementById('knapp-tilbake').classList.contains('deaktivert')",
                   "false"),
          "false");
      // Back, as the chrome's button sends it.
      EXPECT_EQ(eval(app, kChrome, "document.getElementById('knapp-tilbake').click(), true"), "true");
      EXPECT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(a)), js_tekst(a));
      EXPECT_EQ(vent_paa(app, kChrome, kAdresselinje, js_tekst(a)), js_tekst(a));
      // Forward to it again, and Reload makes it a new document.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('frem')"), json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(felle)), js_tekst(felle));
      EXPECT_EQ(vent_paa(app, "fane-1", "String(window.__gammel)", "\"true\""), "\"true\"");
      EXPECT_EQ(eval(app, "fane-1", "window.__gammel = 'før', true"), "true");
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('last_paa_nytt')"), json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, "fane-1", "String(window.__gammel)", "\"true\""), "\"true\"");
      EXPECT_EQ(eval(app, "fane-1", "location.href"), js_tekst(felle));
    });
  });
}

TEST(Titler, KrasjetFaneSierFraOgLastesPaaNytt) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    const std::string a = "http://a.example/side.html";
    const std::string tittel = "Side a.example/side.html";
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      // In a tab of its own: a new tab's first page gets a renderer process of its own.
      const std::set<pid_t> foer = renderere();
      const auto id = tarvo::aapne_fane(app, "main", a);
      ASSERT_EQ(id, 2u);
      ASSERT_TRUE(tarvo::aktiver_fane(app, "main", 2).has_value());
      ASSERT_EQ(vent_paa(app, kChrome, stripe_tittel(2), js_tekst(tittel)), js_tekst(tittel));
      // The tab's page process dies: the renderers started for the tab's site (it has a process of its
      // own; the chrome's and the new-tab page's were there before it).
      std::vector<pid_t> nye;
      for (const pid_t pid : renderere()) {
        if (!foer.contains(pid)) nye.push_back(pid);
      }
      ASSERT_FALSE(nye.empty()) << "no renderer process of the tab's site";
      for (const pid_t pid : nye) EXPECT_EQ(::kill(pid, SIGKILL), 0);
      const std::string krasjet = "document.getElementById('fane-2').classList.contains('krasjet')";
      EXPECT_EQ(vent_paa(app, kChrome, krasjet, "true"), "true");
      EXPECT_EQ(eval(app, kChrome, stripe_tittel(2)), "\"Page crashed – reload\"");
      // In Norwegian too.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('lagre_innstillinger', {nye: {sprak: 'no'}})"),
                json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(2), "\"Siden krasjet – last på nytt\""),
                "\"Siden krasjet – last på nytt\"");
      // Reload brings the page back.
      EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('last_paa_nytt')"), json({{"ok", nullptr}}));
      EXPECT_EQ(vent_paa(app, "fane-2", "document.title", js_tekst(tittel)), js_tekst(tittel));
      EXPECT_EQ(vent_paa(app, kChrome, krasjet, "false"), "false");
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(2), js_tekst(tittel)), js_tekst(tittel));
    });
  });
}

// A tab whose page process dies in the same turn of the event loop as the tab closes (as when a move or a
// drag closes it): the engine's report of the dead process finds the tab's web view closed and its record
// freed, and is dropped; the browser goes on.
TEST(Titler, FaneSomLukkesIdetSidenKrasjer) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    const std::string a = "http://a.example/side.html";
    const std::string tittel = "Side a.example/side.html";
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      const std::set<pid_t> foer = renderere();
      const auto id = tarvo::aapne_fane(app, "main", a);
      ASSERT_EQ(id, 2u);
      ASSERT_TRUE(tarvo::aktiver_fane(app, "main", 2).has_value());
      ASSERT_EQ(vent_paa(app, kChrome, stripe_tittel(2), js_tekst(tittel)), js_tekst(tittel));
      // On the main thread: the tab closes the moment the engine says its page process is gone, in the
      // engine's own signal, after the program's web view has heard it and before its report runs.
      std::promise<bool> koblet;
      app.post_main([&] {
        for (QWidget* w : QApplication::allWidgets()) {
          auto* v = qobject_cast<QWebEngineView*>(w);
          if (v == nullptr || v->page() == nullptr || v->page()->url() != QUrl(QString::fromStdString(a)))
            continue;
          QObject::connect(v->page(), &QWebEnginePage::renderProcessTerminated, v->page(), [app] {
            shell::App kopi = app;
            const auto vindu = app.window("main");
            if (vindu) (void)tarvo::lukk_fane(2, *vindu, kopi);
          });
          koblet.set_value(true);
          return;
        }
        koblet.set_value(false);
      });
      ASSERT_TRUE(koblet.get_future().get()) << "no web view shows the tab's page";
      std::vector<pid_t> nye;
      for (const pid_t pid : renderere()) {
        if (!foer.contains(pid)) nye.push_back(pid);
      }
      ASSERT_FALSE(nye.empty()) << "no renderer process of the tab's site";
      for (const pid_t pid : nye) EXPECT_EQ(::kill(pid, SIGKILL), 0);
      // The tab is gone, and the chrome heard of no crash.
      EXPECT_EQ(vent_paa(app, kChrome, "document.querySelectorAll('.fane').length", "1"), "1");
      EXPECT_EQ(vent_paa(app, kChrome, "!!document.getElementById('fane-2')", "false"), "false");
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(eval(app, kChrome, "document.querySelectorAll('.fane.krasjet').length"), "0");
      // The browser still answers and opens pages.
      const auto ny = tarvo::aapne_fane(app, "main", "http://b.example/side.html");
      ASSERT_TRUE(ny.has_value()) << ny.error();
      EXPECT_EQ(vent_paa(app, kChrome, stripe_tittel(static_cast<int>(*ny)), "\"Side b.example/side.html\""),
                "\"Side b.example/side.html\"");
    });
  });
}

TEST(Titler, GjenopprettedeFanerFaarTitlene) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    std::vector<std::string> faner;
    json ventet = json::array();
    for (int i = 1; i <= 6; ++i) {
      faner.push_back("http://s" + std::to_string(i) + ".example/side.html");
      ventet.push_back("Side s" + std::to_string(i) + ".example/side.html");
    }
    auto forbered = [&](const fs::path& mappe) { skriv_session(mappe, faner, 2); };
    kjor_nettleseren(nett, forbered, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app, 6)) return;
      // Every restored tab's title reaches the chrome, whenever it came.
      EXPECT_EQ(vent_paa(app, kChrome, kAlleTitler, js_tekst(ventet.dump())), js_tekst(ventet.dump()));
    });
  });
}

// The chrome's first group pill is clicked the moment its address bar shows `url` (a page's commit reaches
// the chrome), from a watcher the chrome page runs itself, so no driver's round trip comes between.
std::string klikk_pillen_ved(const std::string& url) {
  return "(() => { const t = setInterval(() => {"
         " if (document.getElementById('adresselinje').value !== " +
         js_tekst(url) +
         ") return; clearInterval(t);"
         " document.querySelector('#bokmerke-pills .bm-pill[data-gid]').click(); }, 1); return true; })()";
}

TEST(Titler, BokmerkeRettEtterLastingFaarSidensTittel) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      const auto db = app.try_state<tarvo::BokmerkeDb>();
      ASSERT_TRUE(db) << "the bookmark database is open";
      // A group made with the bar's "+": its name typed into the field, then Enter.
      ASSERT_EQ(eval(app, kChrome,
                     "(() => { document.querySelector('#bokmerke-pills .bm-ny').click();"
                     " const e = document.querySelector('.bm-ny-input'); if (!e) return false; e.value = "
                     "'Lesestoff';"
                     " e.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return "
                     "true; })()"),
                "true");
      ASSERT_EQ(vent_paa(app, kChrome,
                         "document.querySelectorAll('#bokmerke-pills .bm-pill[data-gid]').length", "1"),
                "1");
      const auto grupper = db->hent_grupper();
      ASSERT_TRUE(grupper.has_value() && grupper->size() == 1);
      const auto gruppe = grupper->begin();
      int feil = 0;
      constexpr int kGanger = 9;
      for (int i = 0; i < kGanger; ++i) {
        // The page before, its title shown in the tab strip; then a page whose title comes with its first
        // bytes, or one whose title comes well after its navigation committed.
        const std::string forrige = "http://bm.example/forrige-" + std::to_string(i) + ".html";
        const std::string forrige_tittel = "Side bm.example/forrige-" + std::to_string(i) + ".html";
        const bool sen = i % 3 == 2;
        const std::string sti = (sen ? "/sen-tittel-" : "/rask-") + std::to_string(i) + ".html";
        const std::string url = "http://bm.example" + sti;
        const std::string tittel = sen ? "Sen tittel" : "Side bm.example" + sti;
        SCOPED_TRACE(url);
        naviger(app, forrige);
        ASSERT_EQ(vent_paa(app, kChrome, stripe_tittel(1), js_tekst(forrige_tittel)),
                  js_tekst(forrige_tittel));
        ASSERT_EQ(eval(app, kChrome, klikk_pillen_ved(url)), "true");
        naviger(app, url);
        ASSERT_TRUE(tarvo::e2e::vent_til([&] { return app.window("bm-popup").has_value(); }, 20s))
            << "the dropdown opened";
        ASSERT_EQ(vent_paa(app, "bm-popup", "!!document.querySelector('.legg-til')", "true"), "true");
        ASSERT_EQ(eval(app, "bm-popup", "document.querySelector('.legg-til').click(), true"), "true");
        std::vector<tarvo::Bokmerke> lagret;
        ASSERT_TRUE(tarvo::e2e::vent_til(
            [&] {
              lagret = db->hent_gruppe(gruppe->id).value_or(std::vector<tarvo::Bokmerke>{});
              return std::ranges::any_of(lagret, [&](const tarvo::Bokmerke& b) { return b.url == url; });
            },
            20s));
        const auto b = std::ranges::find_if(lagret, [&](const tarvo::Bokmerke& b) { return b.url == url; });
        EXPECT_TRUE(b->tittel == tittel || b->tittel == url) << "stored title: " << b->tittel;
        if (b->tittel != tittel && b->tittel != url) ++feil;
        // The dropdown closes with a second click on its pill.
        ASSERT_EQ(
            eval(app, kChrome, "document.querySelector('#bokmerke-pills .bm-pill[data-gid]').click(), true"),
            "true");
        ASSERT_TRUE(tarvo::e2e::vent_til([&] { return !app.window("bm-popup").has_value(); }, 20s))
            << "the dropdown closed";
      }
      std::printf(
          "[titler] bookmarks made as the address reached the chrome: %d of %d without the page's own "
          "title or address\n",
          feil, kGanger);
    });
  });
}

// ---- the page's DOM against a bare view's ----

// The body of an async function, run in a page: its value (or the name of what it threw) is left as JSON
// text in window.__domSvar, which is null until then.
std::string dom_start(const std::string& kropp) {
  return "(() => { window.__domSvar = null; (async () => { " + kropp +
         " })().then((v) => { window.__domSvar = JSON.stringify({ok: v === undefined ? null : v}); },"
         " (e) => { window.__domSvar = JSON.stringify({kastet: String(e && e.name)}); }); return true; })()";
}

// What a page sees of its title, each case in a fresh document of `side`: every way of writing the title,
// reading it back at once and a while later, its mutations, the accessors themselves, their errors, and a
// page that moves its own clock. Each case's answer in a tab must be the bare view's.
struct DomTilfelle {
  const char* navn;
  const char* side;
  const char* kropp;
};

constexpr DomTilfelle kDomTilfeller[] = {
    {"textContent = null empties the title", "dom.html",
     "const t = document.querySelector('title'); t.textContent = null;"
     " return [t.textContent, t.text, t.childNodes.length, document.title];"},
    {"the last of two writes stands at once and later", "dom.html",
     "document.title = 'A'; document.title = 'B'; const t = document.querySelector('title');"
     " const straks = [t.textContent, t.text, t.firstChild.data, t.innerHTML, document.title];"
     " await new Promise((r) => setTimeout(r, 400));"
     " return [straks, t.textContent, t.firstChild.data, document.title];"},
    {"each way of writing the text, read back every way", "dom.html",
     "const t = document.querySelector('title'); const ut = [];"
     " const lesning = () => [t.textContent, t.text, t.innerText, t.innerHTML, t.firstChild && "
     "t.firstChild.data,"
     " document.title];"
     " t.firstChild.data = 'D1'; t.firstChild.data = 'D2'; ut.push(lesning());"
     " t.firstChild.nodeValue = 'N1'; t.firstChild.nodeValue = 'N2'; ut.push(lesning());"
     " t.text = 'T1'; t.text = 'T2'; ut.push(lesning());"
     " t.innerText = 'I1'; t.innerText = 'I2'; ut.push(lesning());"
     " t.innerHTML = 'H&amp;1'; t.innerHTML = '<b>H2</b>'; ut.push(lesning());"
     " t.firstChild.appendData('+'); t.firstChild.replaceData(0, 1, 'R'); ut.push(lesning());"
     " return ut;"},
    {"every write is a mutation of its own", "dom.html",
     "const t = document.querySelector('title'); const mo = new MutationObserver(() => {});"
     " mo.observe(document.head, {subtree: true, childList: true, characterData: true});"
     " document.title = 'M1'; document.title = 'M2'; t.textContent = 'M3'; t.firstChild.data = 'M4';"
     " return mo.takeRecords().map((m) => m.type + ':' + m.addedNodes.length + ':' + "
     "m.removedNodes.length);"},
    {"a value that is no string throws", "dom.html",
     "const t = document.querySelector('title'); const ut = [];"
     " for (const skriv of [(v) => { document.title = v; }, (v) => { t.textContent = v; },"
     " (v) => { t.firstChild.data = v; }, (v) => { t.text = v; }]) {"
     " try { skriv(Symbol('s')); ut.push('ingen feil'); } catch (e) { ut.push(e.constructor.name); } }"
     " return [ut, document.title];"},
    {"the accessors' names and shapes", "dom.html",
     "return [[Document.prototype, 'title'], [CharacterData.prototype, 'data'], [Node.prototype, "
     "'nodeValue'],"
     " [Node.prototype, 'textContent'], [HTMLTitleElement.prototype, 'text'], [HTMLElement.prototype, "
     "'innerText'],"
     " [Element.prototype, 'innerHTML']].map(([P, n]) => { const d = Object.getOwnPropertyDescriptor(P, n);"
     " return [n, d.get.name, d.set.name, d.get.length, d.set.length, d.enumerable, d.configurable,"
     " Object.prototype.hasOwnProperty.call(d.set, 'prototype')]; });"},
    {"the accessors' sources", "dom.html",
     "return [[Document.prototype, 'title'], [CharacterData.prototype, 'data'], [Node.prototype, "
     "'nodeValue'],"
     " [Node.prototype, 'textContent'], [HTMLTitleElement.prototype, 'text'], [HTMLElement.prototype, "
     "'innerText'],"
     " [Element.prototype, 'innerHTML']].map(([P, n]) => { const d = Object.getOwnPropertyDescriptor(P, n);"
     " return [Function.prototype.toString.call(d.get), Function.prototype.toString.call(d.set)]; });"},
    {"a wrong receiver throws at once", "dom.html",
     "document.title = 'A'; const ut = [];"
     " for (const [P, n] of [[Document.prototype, 'title'], [CharacterData.prototype, 'data'],"
     " [Node.prototype, 'textContent'], [HTMLTitleElement.prototype, 'text'], [Element.prototype, "
     "'innerHTML']]) {"
     " const d = Object.getOwnPropertyDescriptor(P, n);"
     " for (const [hva, f] of [['set', () => d.set.call({}, 'x')], ['get', () => d.get.call({})]]) {"
     " try { f(); ut.push(n + ' ' + hva + ': ingen feil'); } catch (e) { ut.push(n + ' ' + hva + ': ' + "
     "e.constructor.name); } } }"
     " await new Promise((r) => setTimeout(r, 400)); return [ut, document.title];"},
    {"a page that sets its clock back an hour", "dom.html",
     "document.title = 'Eins'; const ekte = Date.now; Date.now = () => ekte.call(Date) - 3600 * 1000;"
     " document.title = 'Zwei'; await new Promise((r) => setTimeout(r, 600)); const t = "
     "document.querySelector('title');"
     " return [t.firstChild.data, t.textContent, document.title];"},
    {"each document keeps its own writes", "dom.html",
     "const andre = document.implementation.createHTMLDocument('Andre');"
     " document.title = 'A'; andre.title = 'B'; document.title = 'C';"
     " await new Promise((r) => setTimeout(r, 400));"
     " return [document.title, andre.title, andre.querySelector('title').textContent,"
     " document.querySelector('title').textContent];"},
    {"an SVG title is no document title", "svg.html",
     "const s = document.querySelector('title'); s.textContent = 'S1'; s.textContent = 'S2';"
     " const straks = [s.namespaceURI, s.textContent, s.firstChild.data, document.title];"
     " await new Promise((r) => setTimeout(r, 400)); return [straks, s.firstChild.data, document.title];"},
    {"an SVG title beside the document's own", "dom.html",
     "const s = document.querySelector('svg title'); s.textContent = 'S1'; s.textContent = 'S2';"
     " return [s.firstChild.data, document.title];"},
    {"each change of the title's children, read back every way", "dom.html",
     "const t = document.querySelector('title'); const ut = [];"
     " const lesning = () => [t.textContent, t.text, t.innerHTML, t.childNodes.length,"
     " t.firstChild && t.firstChild.data, t.lastChild && t.lastChild.data, document.title];"
     // Five titles first, so that in a tab what follows comes while the title is held.
     " for (let i = 0; i < 5; ++i) document.title = 'F' + i;"
     " t.firstChild.insertData(0, '<'); ut.push(lesning());"
     " t.appendChild(document.createTextNode(' A')); ut.push(lesning());"
     " t.insertBefore(document.createTextNode('B '), t.firstChild); ut.push(lesning());"
     " t.replaceChild(document.createTextNode('C'), t.lastChild); ut.push(lesning());"
     " t.removeChild(t.firstChild); ut.push(lesning());"
     " t.append('D', document.createTextNode('E')); ut.push(lesning());"
     " t.prepend('P'); t.lastChild.remove(); ut.push(lesning());"
     " t.firstChild.after('Q'); t.firstChild.before('R'); t.lastChild.replaceWith('S'); ut.push(lesning());"
     " const n = t.firstChild; const m = n.splitText(1);"
     " ut.push([lesning(), n.data, m.data, n.nextSibling === m, m.wholeText]);"
     " t.normalize(); ut.push(lesning());"
     " t.insertAdjacentText('afterbegin', 'X'); t.insertAdjacentHTML('beforeend', '<i>Y</i>'); "
     "ut.push(lesning());"
     " try { t.firstChild.deleteData(999, 1); } catch (e) { ut.push(e.name + ': ' + e.message); }"
     " t.replaceChildren('Z&'); const z = t.firstChild;"
     " ut.push([lesning(), z.wholeText, z.length, z.substringData(0, 1), z.nodeValue, t.outerHTML]);"
     " await new Promise((r) => setTimeout(r, 1300)); ut.push(lesning()); return ut;"},
    {"the title's children change with their mutation records", "dom.html",
     "const t = document.querySelector('title'); for (let i = 0; i < 5; ++i) document.title = 'M' + i;"
     " const mo = new MutationObserver(() => {}); mo.observe(document.head, {subtree: true, childList: "
     "true});"
     " t.appendChild(document.createTextNode('a')); t.append('b'); t.firstChild.remove(); "
     "t.replaceChildren('c');"
     " const opp = mo.takeRecords().map((m) => m.type + ':' + m.addedNodes.length + ':' + "
     "m.removedNodes.length);"
     " return [opp, t.childNodes.length, t.textContent];"},
    {"a title the page removed stays removed", "dom.html",
     "document.title = 'A'; document.title = 'B'; document.querySelector('title').remove();"
     " await new Promise((r) => setTimeout(r, 400));"
     " return [document.querySelectorAll('title').length, document.head.querySelectorAll('title').length,"
     " document.title];"},
};

// A tab has the title damper (data/tittel_demper.js); a bare view has nothing of the program's. Several
// cases write the title more than four times at once, so that in a tab the later writes come while the
// title is held.
TEST(Titler, SidenSerDomenSomIEnBarVisning) {
  i_egen_prosess([] {
    Nett nett;
    ASSERT_TRUE(nett.ok());
    kjor_nettleseren(nett, nullptr, [&](const shell::App& app, const fs::path&) {
      if (!vent_paa_chrome(app)) return;
      tarvo::e2e::BarVisning bar(app);
      const auto fane = app.webview("fane-1");
      ASSERT_TRUE(fane.has_value());
      int nr = 0;
      for (const DomTilfelle& tilfelle : kDomTilfeller) {
        SCOPED_TRACE(tilfelle.navn);
        // A fresh document of the page in each, at an address of its own.
        const std::string url =
            std::string("http://dom.example/") + tilfelle.side + "?" + std::to_string(++nr);
        ASSERT_TRUE(fane->navigate(url).has_value());
        ASSERT_EQ(
            vent_paa(app, "fane-1", "location.href + ' ' + document.readyState", js_tekst(url + " complete")),
            js_tekst(url + " complete"));
        ASSERT_TRUE(bar.last(url));
        const std::string start = dom_start(tilfelle.kropp);
        ASSERT_EQ(eval(app, "fane-1", start), "true");
        ASSERT_EQ(bar.eval(start), "true");
        const json i_fanen = tarvo::e2e::vent_paa_json(app, "fane-1", "window.__domSvar");
        json i_bar = nullptr;
        EXPECT_TRUE(tarvo::e2e::vent_til(
            [&] {
              const auto v = bar.eval("window.__domSvar");
              if (!v || *v == "null") return false;
              i_bar = json::parse(*v, nullptr, false);
              return true;
            },
            15s));
        // The bare view answers the case itself; the tab answers as it does.
        ASSERT_TRUE(i_bar.is_object() && i_bar.contains("ok")) << i_bar.dump();
        EXPECT_EQ(i_fanen, i_bar) << "tab: " << i_fanen.dump() << "\nbare view: " << i_bar.dump();
      }
    });
  });
}

}  // namespace
