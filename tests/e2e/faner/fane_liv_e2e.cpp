// A tab's title, address and history in the real web engine, as a user meets them: the title a page sets
// reaches the tab strip while a picture of the page is still loading; a link that downloads a file leaves
// the address bar, the tab's address and the history on the page that had the link; a tab reopened after
// a close shows its address and a title in the interface's language, also when it closed the moment its new
// page began; and an address with a user name and password logs in but is shown and kept without them.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker_cmd.hpp"
#include "src/bibliotek/historikk.hpp"
#include "src/faner/fane.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 15s;
constexpr auto kProsessFrist = 90s;
constexpr auto kStille = 1s;  // how long nothing must change after the download

constexpr tarvo::e2e::Frister kVent{.svar = kFrist, .totalt = kFrist};
constexpr tarvo::e2e::Eval eval{kFrist};
constexpr tarvo::e2e::VentPaa vent_paa{kVent};
constexpr tarvo::e2e::VentTil vent_til{kFrist};

std::string side(const std::string& tittel, const std::string& innhold) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + tittel + "</title></head><body><h1>" +
         tittel + "</h1>" + innhold + "</body></html>";
}

// An article long enough to be snapshotted, with a relative link and a relative picture: the engine
// resolves both against the address the page was opened with.
const std::string kArtikkel = [] {
  std::string a = "<article><p>Velkommen. <a href=\"/mer.html\">Les mer her</a>.</p>";
  for (int i = 0; i < 4; ++i) {
    a += "<p>Fjellet ligger stille i morgenlyset, og stien opp fra dalen er fortsatt våt etter nattens "
         "regn. Vi går i jevnt tempo forbi de siste setrene, der kyrne står og ser på oss.</p>";
  }
  return a +
         "<figure><img src=\"/bilde.png\" width=\"1200\" height=\"800\" alt=\"Bilde\"></figure></article>";
}();

std::string png_bilde() {
  QImage bilde(1200, 800, QImage::Format_RGB32);
  bilde.fill(QColor(30, 110, 190));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(bilde);
  return data.toStdString();
}

// A response the test holds back until it lets it go (a picture that is slow to come).
class Sluse {
 public:
  void slipp() {
    std::lock_guard lock(m_);
    aapen_ = true;
    cv_.notify_all();
  }
  void vent() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return aapen_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool aapen_ = false;
};

std::optional<std::string> fane_url(const shell::App& app, std::uint32_t id) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return std::nullopt;
  const auto v = (*vakt)->vinduer.find("main");
  if (v == (*vakt)->vinduer.end()) return std::nullopt;
  const auto u = v->second.fane_urler.find(id);
  if (u == v->second.fane_urler.end()) return std::nullopt;
  return u->second;
}

std::vector<tarvo::Besok> besok(const shell::App& app) {
  const auto db = tarvo::finn_historikk_db(app);
  if (!db) return {};
  return db->hent(std::nullopt, 5000).value_or(std::vector<tarvo::Besok>{});
}

std::string tittel_i_stripa(std::uint32_t id) {
  return "(document.querySelector('#fane-" + std::to_string(id) + " .tittel') || {}).textContent || ''";
}
const std::string kAdresselinje = "document.getElementById('adresselinje').value";

void naviger(const shell::App& app, const std::string& url) {
  const json svar = tarvo::e2e::kall(
      app, "main-chrome", "window.tarvoShell.invoke('naviger', " + json{{"input", url}}.dump() + ")", kVent);
  EXPECT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
}

// Opens a second tab as "+" opens it; once the strip shows it, it is there, not yet the active one.
void ny_fane(const shell::App& app) {
  EXPECT_TRUE(
      tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('ny_fane')", kVent).contains("ok"));
  ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "2"), "2");
}

// The id of the second tab once the chrome shows it as the active one (0 when it does not). A new tab is
// made and then activated from a task of its own, after the command has answered and after the strip shows
// it: an address given before then goes to the tab that was active.
std::uint32_t aktiv_ny_fane(const shell::App& app) {
  if (vent_paa(app, "main-chrome",
               "document.querySelectorAll('.fane').length === 2 && "
               "!document.getElementById('fane-1').classList.contains('aktiv')",
               "true") != "true") {
    ADD_FAILURE() << "the new tab did not become the active one";
    return 0;
  }
  const std::string aktiv =
      eval(app, "main-chrome", "(document.querySelector('.fane.aktiv') || {}).id || ''").value_or("");
  if (!aktiv.starts_with("\"fane-")) {
    ADD_FAILURE() << "no active tab in the strip: " << aktiv;
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(aktiv.substr(6)));
}

// The tab closed last, reopened as Ctrl+Shift+T reopens it, once the strip shows it beside the first.
void gjenapne(const shell::App& app) {
  EXPECT_TRUE(tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('gjenapne_lukket_fane')", kVent)
                  .contains("ok"));
  ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "2"), "2");
}

// Closes tab `id` as its close button does, until the strip shows the first tab alone.
void lukk(const shell::App& app, std::uint32_t id) {
  EXPECT_TRUE(tarvo::e2e::kall(app, "main-chrome",
                               "window.tarvoShell.invoke('lukk_fane', {id: " + std::to_string(id) + "})",
                               kVent)
                  .contains("ok"));
  ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "1"), "1");
}

// The browser in a fresh folder with the chrome up, and `ruter` serving the pages.
void tilfelle(const std::function<void(httplib::Server&)>& ruter,
              const std::function<void(const shell::App&, const tarvo::e2e::LoopbackServer&)>& kropp) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] {
    tarvo::e2e::LoopbackServer server(ruter);
    ASSERT_TRUE(server.ok());
    tarvo::e2e::kjor_nettleseren("tarvo-fane-liv", [&](const shell::App& app) {
      if (vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "1") != "1") {
        ADD_FAILURE() << "the chrome page did not show its first tab";
        return;
      }
      kropp(app, server);
    });
  });
}

TEST(FaneLiv, TittelenFolgerSidenFoerLastingenErFerdig) {
  Sluse bilde;
  tilfelle(
      [&](httplib::Server& s) {
        tarvo::e2e::LoopbackServer::side(s, "/a.html", side("Side A", "<p>Den første siden.</p>"));
        tarvo::e2e::LoopbackServer::side(s, "/b.html",
                                         side("Side B",
                                              "<p>Med et bilde som kommer sent.</p>"
                                              "<img src=\"/sent.png\" width=\"10\" height=\"10\">"));
        s.Get("/sent.png", [&](const httplib::Request&, httplib::Response& svar) {
          bilde.vent();
          svar.set_content("", "image/png");
        });
      },
      [&](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        naviger(app, server.url("/a.html"));
        EXPECT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Side A")), js_tekst("Side A"));
        naviger(app, server.url("/b.html"));
        // The page is there and has its title, the picture is not: the load has not finished.
        EXPECT_EQ(vent_paa(app, "fane-1", "document.title", js_tekst("Side B")), js_tekst("Side B"));
        EXPECT_EQ(eval(app, "fane-1", "document.readyState"), js_tekst("interactive"));
        EXPECT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Side B")), js_tekst("Side B"))
            << "the tab kept the previous page's title while the page loaded";
        // A title the page sets later, by script, follows too.
        EXPECT_EQ(eval(app, "fane-1", "document.title = 'Side B, endret'"), js_tekst("Side B, endret"));
        EXPECT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Side B, endret")),
                  js_tekst("Side B, endret"));
        bilde.slipp();
        EXPECT_EQ(vent_paa(app, "fane-1", "document.readyState", js_tekst("complete")), js_tekst("complete"));
      });
}

TEST(FaneLiv, NedlastingsLenkeRorerIkkeAdresseOgHistorikk) {
  tilfelle(
      [](httplib::Server& s) {
        tarvo::e2e::LoopbackServer::side(
            s, "/a.html", side("Side A", "<p><a id=\"fil\" href=\"/fil.bin\">Last ned fila</a></p>"));
        s.Get("/fil.bin", [](const httplib::Request&, httplib::Response& svar) {
          svar.set_header("Content-Disposition", "attachment; filename=\"fil.bin\"");
          svar.set_content(std::string(4096, 'x'), "application/octet-stream");
        });
      },
      [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string a = server.url("/a.html");
        naviger(app, a);
        ASSERT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Side A")), js_tekst("Side A"));
        ASSERT_TRUE(vent_til([&] { return besok(app).size() == 1; })) << "the visit of A was not recorded";
        ASSERT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(a)), js_tekst(a));

        // The link, followed as a click follows it.
        EXPECT_EQ(eval(app, "fane-1", "document.getElementById('fil').click(), true"), "true");
        const auto db = app.state<tarvo::DownloadInfoKart>();
        EXPECT_TRUE(vent_til([&] {
          auto vakt = db->laas();
          if (!vakt) return false;
          for (const auto& [id, info] : **vakt) {
            if (info.uri == server.url("/fil.bin") && info.status == "completed") return true;
          }
          return false;
        })) << "the file did not download";
        std::this_thread::sleep_for(kStille);

        // The page with the link is where the tab is, as far as every part of the program is concerned.
        EXPECT_EQ(eval(app, "fane-1", "location.href"), js_tekst(a));
        EXPECT_EQ(fane_url(app, 1), a);
        EXPECT_EQ(eval(app, "main-chrome", kAdresselinje), js_tekst(a));
        EXPECT_EQ(eval(app, "main-chrome", tittel_i_stripa(1)), js_tekst("Side A"));
        const auto b = besok(app);
        ASSERT_EQ(b.size(), 1u) << "the download was recorded as a visit";
        EXPECT_EQ(b.front().url, a);
        EXPECT_EQ(b.front().tittel, "Side A");
        // The session names the page too.
        const auto mappe = app.app_data_dir();
        ASSERT_TRUE(mappe.has_value());
        EXPECT_TRUE(vent_til([&] {
          const std::string session = tarvo::e2e::les_fil(*mappe / "session.json");
          return session.find(a) != std::string::npos && session.find("fil.bin") == std::string::npos;
        })) << tarvo::e2e::les_fil(*mappe / "session.json");
      });
}

TEST(FaneLiv, GjenapnetFaneViserAdresseOgTittel) {
  tilfelle(
      [](httplib::Server& s) {
        tarvo::e2e::LoopbackServer::side(s, "/a.html", side("Side A", "<p>Den første siden.</p>"));
        tarvo::e2e::LoopbackServer::side(s, "/b.html", side("Side B", "<p>Den andre siden.</p>"));
        // Without a title of its own, it sends its tab on to B at once: B's document follows this one's
        // within milliseconds.
        tarvo::e2e::LoopbackServer::side(s, "/videre.html",
                                         "<!doctype html><script>location.href = '/b.html';</script>");
      },
      [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string a = server.url("/a.html");
        const std::string b = server.url("/b.html");
        naviger(app, a);
        ASSERT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Side A")), js_tekst("Side A"));
        // A second tab with B, closed again.
        ny_fane(app);
        // The new tab is named in the interface's language (English here): by the chrome while it has no
        // title, then by the new-tab page's own title, which may come before the strip is first read.
        EXPECT_EQ(vent_paa(app, "main-chrome", "['New tab', 'New Tab'].includes(" + tittel_i_stripa(2) + ")",
                           "true"),
                  "true")
            << eval(app, "main-chrome", tittel_i_stripa(2)).value_or("");
        ASSERT_EQ(aktiv_ny_fane(app), 2u);
        // What the address bar shows at the moment B's title appears in the strip. The bar keeps what the
        // user may be typing while it has the focus, which the new tab gave it: the focus leaves it first.
        EXPECT_EQ(eval(app, "main-chrome",
                       "document.getElementById('adresselinje').blur(); "
                       "window.__vedTittel = null; new MutationObserver(() => { if (window.__vedTittel === null && (" +
                           tittel_i_stripa(2) + ") === 'Side B') window.__vedTittel = " + kAdresselinje +
                           "; }).observe(document.body, {subtree: true, childList: true, characterData: true}), "
                           "true"),
                  "true");
        naviger(app, server.url("/videre.html"));
        ASSERT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(2), js_tekst("Side B")), js_tekst("Side B"));
        EXPECT_EQ(vent_paa(app, "main-chrome", "window.__vedTittel", js_tekst(b)), js_tekst(b))
            << "the title of B showed beside another page's address";
        // Closed as soon as its title shows, though B's document followed the previous one's within
        // milliseconds: a new document's address never waits behind its predecessor's, so the closed tab
        // is B.
        EXPECT_TRUE(
            tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('lukk_fane', {id: 2})", kVent)
                .contains("ok"));
        ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "1"), "1");
        ASSERT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(a)), js_tekst(a));

        // Reopened, as Ctrl+Shift+T does: the address bar shows B at once, the tab B's title once it loads.
        gjenapne(app);
        EXPECT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(b)), js_tekst(b))
            << "the address bar does not show the reopened page";
        EXPECT_EQ(
            vent_paa(app, "main-chrome", "(document.querySelector('.fane.aktiv .tittel') || {}).textContent",
                     js_tekst("Side B")),
            js_tekst("Side B"));
        EXPECT_EQ(eval(app, "main-chrome",
                       "Array.from(document.querySelectorAll('.fane .tittel')).some((t) => t.textContent === "
                       "'Ny fane')"),
                  "false");
        std::this_thread::sleep_for(kStille);
        EXPECT_EQ(eval(app, "main-chrome", kAdresselinje), js_tekst(b)) << "the address went again";
      });
}

// A page that moves its address every 20 ms ("/flytter.html") and a plain page to go to from it ("/b.html").
void flytter_og_b(httplib::Server& s) {
  tarvo::e2e::LoopbackServer::side(
      s, "/flytter.html",
      side("Flytter",
           "<script>let n = 0; setInterval(() => history.replaceState(null, '', '#' + (++n)), 20);"
           "</script>"));
  tarvo::e2e::LoopbackServer::side(s, "/b.html", side("Side B", "<p>Den nye siden.</p>"));
}

// A tab closed the moment its new page has begun, while the address of that page's commit still waits at
// the gate behind the previous page's own moves (it moves its address every 20 ms): reopened, it shows the
// new page, not the one before it.
TEST(FaneLiv, LukketStraksEtterNavigeringGjenapnesMedNyAdresse) {
  tilfelle(
      flytter_og_b,
      [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string a = server.url("/flytter.html");
        const std::string b = server.url("/b.html");
        ny_fane(app);
        ASSERT_EQ(aktiv_ny_fane(app), 2u);
        naviger(app, a);
        ASSERT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(2), js_tekst("Flytter")), js_tekst("Flytter"));
        ASSERT_EQ(vent_paa(app, "fane-2", "location.hash.length > 2", "true"), "true") << "the page moves";
        // To B, and closed as soon as the tab shows B's document: asked as often as the page answers.
        const auto start = std::chrono::steady_clock::now();
        naviger(app, b);
        bool vist = false;
        while (!vist && std::chrono::steady_clock::now() - start < kFrist) {
          vist = eval(app, "fane-2", "location.href") == js_tekst(b);
        }
        ASSERT_TRUE(vist) << "the tab never showed B";
        EXPECT_TRUE(
            tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('lukk_fane', {id: 2})", kVent)
                .contains("ok"));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("[fane-liv] tab closed %lld ms after it was sent to B\n", static_cast<long long>(ms));
        std::fflush(stdout);
        ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "1"), "1");

        // Reopened, as Ctrl+Shift+T does: B, not the page before it.
        gjenapne(app);
        EXPECT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(b)), js_tekst(b))
            << "the reopened tab is not the page it showed";
        EXPECT_EQ(
            vent_paa(app, "main-chrome", "(document.querySelector('.fane.aktiv .tittel') || {}).textContent",
                     js_tekst("Side B")),
            js_tekst("Side B"));
      });
}

// A page that moves its address all the time keeps the view holding a change back, and the address of the
// next document waits there until that document's own start is told. A command that takes the tab's address
// in exactly that moment (the engine has committed B, the program's registry still names the moving page)
// gets B: the close keeps B for reopening, the bookmark dropdown offers B. The moment is made on the main
// thread, where the engine's address and the registry are read and the command is carried out in one turn
// of the event loop; a round in which the new document's start was told first does not count, and the round
// is made again.
TEST(FaneLiv, AdressenSomHoldesTilbakeTasMedAvLukkingOgBokmerke) {
  tilfelle(
      flytter_og_b,
      [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string a = server.url("/flytter.html");
        const std::string b = server.url("/b.html");
        const json gruppe = tarvo::e2e::kall(
            app, "main-chrome", "window.tarvoShell.invoke('lag_gruppe', {navn: 'Turer'})", kVent);
        ASSERT_TRUE(gruppe.contains("ok")) << gruppe.dump();
        const std::int64_t gid = gruppe["ok"].value("id", std::int64_t{0});

        // What a round found in the moment it acted: the registry's address then, and the command's answer.
        struct Runde {
          std::uint32_t id = 0;
          bool holdt = false;  // the engine had B and the registry had not
          std::string registrert;
          std::string svar;
        };
        using Kommando = std::function<std::string(std::uint32_t id, const std::string& registrert)>;
        // Opens the moving page in a new tab, sends it to B and, on the main thread, runs `kommando` with
        // the registry's address the first time the engine reports B, when the registry does not have it.
        const auto runde = [&](const Kommando& kommando) {
          Runde tom;
          ny_fane(app);
          const std::uint32_t id = aktiv_ny_fane(app);
          if (id == 0) return tom;
          const std::string fane = "fane-" + std::to_string(id);
          naviger(app, a);
          EXPECT_EQ(vent_paa(app, fane, "location.hash.length > 2", "true"), "true") << "the page moves";
          EXPECT_TRUE(vent_til([&] {
            const auto u = fane_url(app, id);
            return u && u->starts_with(a + "#");
          })) << "the registry never had the moving page";

          auto ferdig = std::make_shared<std::promise<Runde>>();
          auto utfall = ferdig->get_future();
          const auto frist = std::chrono::steady_clock::now() + kFrist;
          auto sjekk = std::make_shared<std::function<void()>>();
          std::weak_ptr<std::function<void()>> selv = sjekk;
          *sjekk = [&app, ferdig, frist, selv, id, fane, b, kommando] {
            const auto webview = app.webview(fane);
            const std::string motorens = webview ? webview->url().value_or("") : "";
            if (motorens != b) {
              if (std::chrono::steady_clock::now() < frist) {
                app.post_main_after(1ms, [selv] {
                  if (const auto s = selv.lock()) (*s)();
                });
              } else {
                ferdig->set_value(Runde{.id = id, .svar = "the engine never committed B"});
              }
              return;
            }
            Runde r{.id = id, .registrert = fane_url(app, id).value_or("")};
            r.holdt = r.registrert != b;
            if (r.holdt) r.svar = kommando(id, r.registrert);
            ferdig->set_value(std::move(r));
          };
          naviger(app, b);
          app.post_main([sjekk] { (*sjekk)(); });
          if (utfall.wait_for(kFrist + 5s) != std::future_status::ready) return tom;
          return utfall.get();
        };
        // Rounds until one met the moment (the new document's start may be told first: that round's tab
        // goes, and another is made).
        const auto i_oyeblikket = [&](const Kommando& kommando) {
          Runde r;
          for (int forsok = 0; forsok < 20 && !r.holdt; ++forsok) {
            r = runde(kommando);
            if (r.holdt || r.id == 0) break;
            lukk(app, r.id);
          }
          EXPECT_TRUE(r.holdt) << "no round met the moment the tab's address was held back";
          EXPECT_TRUE(r.registrert.starts_with(a)) << r.registrert;
          return r;
        };

        // The close: reopened, the tab shows B.
        const Runde lukket = i_oyeblikket([&app](std::uint32_t id, const std::string&) {
          const auto r = tarvo::lukk_fane_i(app, "main", id);
          return r ? std::string("ok") : r.error();
        });
        ASSERT_TRUE(lukket.holdt);
        EXPECT_EQ(lukket.svar, "ok");
        ASSERT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('.fane').length", "1"), "1");
        gjenapne(app);
        EXPECT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(b)), js_tekst(b))
            << "the reopened tab is not the page it showed";
        const std::uint32_t gjenapnet = aktiv_ny_fane(app);
        ASSERT_NE(gjenapnet, 0u);
        lukk(app, gjenapnet);

        // The bookmark dropdown, opened with the address the chrome had for the tab: it offers B.
        const Runde bokmerke = i_oyeblikket([&app, gid](std::uint32_t, const std::string& registrert) {
          const auto vindu = app.window("main");
          if (!vindu) return std::string("no main window");
          shell::App a = app;
          const auto r =
              tarvo::aapne_bm_dropdown(gid, "Turer", 100, 40, registrert, "Flytter", "", *vindu, a);
          return r ? std::string("ok") : r.error();
        });
        ASSERT_TRUE(bokmerke.holdt);
        EXPECT_EQ(bokmerke.svar, "ok");
        EXPECT_EQ(vent_paa(app, "bm-popup", "new URLSearchParams(location.search).get('url')", js_tekst(b)),
                  js_tekst(b))
            << "the dropdown offers another page than the tab shows";
      });
}

// An address with a user name and password: the engine gets it as typed and logs in with it (the page
// answers only a request with those credentials), while the address bar, the chrome's state, the tab's
// address, the history, the session and bookmarks of the tab hold it without them (the snapshot of the
// page too, whose links and pictures the engine resolves against the address with its credentials, and a
// bookmark's title that is an address), and no file of the program's holds the password.
TEST(FaneLiv, BrukernavnOgPassordVisesOgLagresIkke) {
  tilfelle(
      [](httplib::Server& s) {
        s.Get("/page.html", [](const httplib::Request& req, httplib::Response& svar) {
          if (req.get_header_value("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {  // user:secret
            svar.set_content(side("Innlogget", kArtikkel), "text/html; charset=utf-8");
          } else {
            svar.status = 401;
            svar.set_header("WWW-Authenticate", "Basic realm=\"tarvo\"");
            svar.set_content(side("Ikke innlogget", "<p>Nei.</p>"), "text/html; charset=utf-8");
          }
        });
        s.Get("/bilde.png", [](const httplib::Request&, httplib::Response& svar) {
          svar.set_content(png_bilde(), "image/png");
        });
      },
      [](const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
        const std::string ren = server.url("/page.html?q=1");
        const std::string skrevet = "http://user:secret@" + ren.substr(std::string("http://").size());
        // The bar keeps what the user may be typing while it has the focus: it leaves the bar first.
        EXPECT_EQ(eval(app, "main-chrome", "document.getElementById('adresselinje').blur(), true"), "true");
        naviger(app, skrevet);
        ASSERT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("Innlogget")),
                  js_tekst("Innlogget"))
            << "the engine did not log in with the address's user name and password";
        EXPECT_EQ(vent_paa(app, "main-chrome", kAdresselinje, js_tekst(ren)), js_tekst(ren));
        EXPECT_EQ(fane_url(app, 1), ren);
        json state = tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('hent_state')", kVent);
        ASSERT_TRUE(state.contains("ok")) << state.dump();
        EXPECT_EQ(state["ok"]["faner"][0]["url"], ren) << state.dump();
        ASSERT_TRUE(vent_til([&] { return besok(app).size() == 1; })) << "the visit was not recorded";
        EXPECT_EQ(besok(app).front().url, ren);
        const auto mappe = app.app_data_dir();
        ASSERT_TRUE(mappe.has_value());
        EXPECT_TRUE(vent_til([&] {
          return tarvo::e2e::les_fil(*mappe / "session.json").find(ren) != std::string::npos;
        })) << tarvo::e2e::les_fil(*mappe / "session.json");

        // Bookmarks of the tab, taken as a click on the group pill and the dropdown's add entry take them
        // (the window is the popups' origin, so the tab's page is snapshotted): one with the address the
        // chrome has, one with the address the document itself reports, and one of another page given with
        // the credentials, whose title is its address.
        const json gruppe = tarvo::e2e::kall(
            app, "main-chrome", "window.tarvoShell.invoke('lag_gruppe', {navn: 'Innlogget'})", kVent);
        ASSERT_TRUE(gruppe.contains("ok")) << gruppe.dump();
        const std::int64_t gid = gruppe["ok"].value("id", std::int64_t{0});
        EXPECT_EQ(tarvo::e2e::kall(app, "main-chrome",
                                   "window.tarvoShell.invoke('aapne_bm_dropdown', " +
                                       json{{"gruppeId", gid},
                                            {"navn", "Innlogget"},
                                            {"xLokal", 100},
                                            {"yLokal", 40},
                                            {"sideUrl", ren},
                                            {"sideTittel", "Innlogget"},
                                            {"sideFavicon", ""}}
                                           .dump() +
                                       ")",
                                   kVent),
                  json({{"ok", nullptr}}));
        const std::string dokumentets = eval(app, "fane-1", "location.href").value_or("null");
        const std::string annen = server.url("/annen.html");
        const std::string annen_skrevet = "http://user:secret@" + annen.substr(std::string("http://").size());
        std::int64_t bokmerket = 0;
        for (const std::string& adresse : {json(ren).dump(), dokumentets, json(annen_skrevet).dump()}) {
          json svar = tarvo::e2e::kall(
              app, "main-chrome",
              "window.tarvoShell.invoke('legg_til_bokmerke', {gruppeId: " + std::to_string(gid) +
                  ", url: " + adresse + ", tittel: 'Innlogget', favicon: ''})",
              kVent);
          ASSERT_TRUE(svar.contains("ok")) << adresse << ": " << svar.dump();
          EXPECT_EQ(svar["ok"]["url"], adresse == json(annen_skrevet).dump() ? annen : ren) << adresse;
          if (!bokmerket) bokmerket = svar["ok"].value("id", std::int64_t{0});
        }
        // The snapshot is stored, with the article's link and picture and no credentials in them.
        const json snapshot = tarvo::e2e::vent_paa_json(
            app, "main-chrome",
            "(window.__s = window.__s || null, window.tarvoShell.invoke('hent_snapshot', {id: " +
                std::to_string(bokmerket) +
                "}).then((s) => { window.__s = s && s.markdown ? JSON.stringify(s) : null; }), window.__s)",
            kVent);
        ASSERT_TRUE(snapshot.is_object()) << snapshot.dump();
        const std::string md = snapshot.value("markdown", "");
        EXPECT_NE(md.find("(" + server.url("/mer.html") + ")"), std::string::npos) << md;
        EXPECT_EQ(md.find("secret"), std::string::npos) << md;
        // Its picture is fetched and stored too (the file scan below reads it).
        EXPECT_TRUE(vent_til([&] {
          std::error_code ec;
          const auto bilder = *app.app_data_dir() / "arkiv_bilder" / std::to_string(bokmerket);
          return std::filesystem::is_directory(bilder, ec) && !std::filesystem::is_empty(bilder, ec);
        })) << "the snapshot's picture was not stored";
        const json alle = tarvo::e2e::kall(app, "main-chrome",
                                           "window.tarvoShell.invoke('hent_alle_bokmerker', {})", kVent);
        EXPECT_EQ(alle.dump().find("secret"), std::string::npos) << alle.dump();

        // Nothing the program wrote holds the password or the user name before the host.
        std::string funnet;
        for (const auto& fil : std::filesystem::recursive_directory_iterator(*mappe)) {
          if (!fil.is_regular_file()) continue;
          const std::string innhold = tarvo::e2e::les_fil(fil.path());
          if (innhold.find("secret") != std::string::npos || innhold.find("user@") != std::string::npos)
            funnet += fil.path().filename().string() + " ";
        }
        EXPECT_EQ(funnet, "") << "files holding the user name or password";
        EXPECT_EQ(eval(app, "main-chrome", "document.body.innerHTML.includes('secret')"), "false");
      });
}

// The language chosen in the settings reaches, at once, the new-tab page in its web-page tab (which may not
// subscribe to the language event) and with it the tab's title in the strip, and the chrome's own texts.
TEST(FaneLiv, SpraketFolgesStraksIFaneneOgChrome) {
  tilfelle(
      [](httplib::Server&) {},
      [](const shell::App& app, const tarvo::e2e::LoopbackServer&) {
        ASSERT_EQ(vent_paa(app, "fane-1", "document.documentElement.lang", js_tekst("en")), js_tekst("en"));
        EXPECT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst("New Tab")), js_tekst("New Tab"));
        for (const char* sprak : {"no", "en"}) {
          SCOPED_TRACE(sprak);
          const json svar = tarvo::e2e::kall(
              app, "main-chrome",
              std::string("window.tarvoShell.invoke('hent_innstillinger').then((i) => { i.sprak = '") +
                  sprak + "'; return window.tarvoShell.invoke('lagre_innstillinger', {nye: i}); })",
              kVent);
          ASSERT_TRUE(svar.is_object() && svar.contains("ok")) << svar.dump();
          const bool norsk = std::string(sprak) == "no";
          EXPECT_EQ(vent_paa(app, "fane-1", "document.documentElement.lang", js_tekst(sprak)),
                    js_tekst(sprak));
          EXPECT_EQ(vent_paa(app, "main-chrome", tittel_i_stripa(1), js_tekst(norsk ? "Ny fane" : "New Tab")),
                    js_tekst(norsk ? "Ny fane" : "New Tab"));
          EXPECT_EQ(vent_paa(app, "main-chrome", "document.getElementById('ny-fane-knapp').title",
                             js_tekst(norsk ? "Ny fane" : "New tab")),
                    js_tekst(norsk ? "Ny fane" : "New tab"));
        }
      });
}

}  // namespace
