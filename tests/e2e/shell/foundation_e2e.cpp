// The browser's foundations in the real web engine: the program's own start-up (bygg_app and its setup hook),
// its command router and its packed Context on the Qt backend under Xvfb, with pages served on 127.0.0.1.
// What is shown: a local page gets the version, a remote page in the same tab is refused; only admitted web
// views may listen, and an event for a window's chrome reaches that web view alone; a remote page can
// neither load nor open the local origin.
//
// The web engine starts once per process, so each case runs the whole program in a child process of its
// own, with a fresh application folder; the case fails when the child reports a failure, dies or overruns.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/shell.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "tools/asset_packer.hpp"
#include "ui_assets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// How long the whole child may take at most: the web engine's start and every wait of a case on a machine
// loaded by other work (a case that takes 10 s alone has taken over 45 s there).
constexpr auto kProsessFrist = 150s;

const std::string kSondeSti = "/foundation/sonde.html";
const std::string kChrome = "main-chrome";
const std::string kFane = "fane-1";
const std::string kAnnenVisning = "main-history";  // admitted to listen, and not the chrome
const std::string kAndreChrome = "main-2-chrome";

std::string fixture(const std::string& navn) {
  return tarvo::e2e::les_fil(fs::path(TARVO_FOUNDATION_FIXTURE) / navn);
}

// ---- the child process ----

void i_egen_prosess(const std::function<void()>& kropp) { tarvo::e2e::i_egen_prosess(kProsessFrist, kropp); }

// The program's packed pages, plus the probe page packed by the same packer into the same record: a local
// page that is none of the program's own, so a test can put it in any web view.
const kontekst::EmbeddedAssets& sider_med_sonde() {
  static const auto sonde = tarvo::tools::pack({{kSondeSti, fixture("sonde.html")}});
  static std::vector<kontekst::EmbeddedFile> filer;
  static std::vector<std::vector<std::string_view>> hasher;
  static std::vector<kontekst::PageScriptHashes> sider;
  static kontekst::EmbeddedAssets samlet;
  if (!filer.empty()) return samlet;
  if (!sonde) {
    ADD_FAILURE() << "the probe page does not pack: " << sonde.error();
    return samlet;
  }
  const kontekst::EmbeddedAssets& egne = tarvo::ui::packed_assets();
  filer.assign(egne.files().begin(), egne.files().end());
  for (const auto& f : sonde->files) filer.push_back({f.path, f.brotli, f.unpacked_size, f.mime_type});
  hasher.reserve(sonde->page_hashes.size());
  for (const auto& [sti, h] : sonde->page_hashes) hasher.emplace_back(h.begin(), h.end());
  sider.assign(egne.all_page_hashes().begin(), egne.all_page_hashes().end());
  for (std::size_t i = 0; i < sonde->page_hashes.size(); ++i)
    sider.push_back({sonde->page_hashes[i].first, hasher[i]});
  samlet = kontekst::EmbeddedAssets(filer, egne.global_hashes(), sider);
  return samlet;
}

// Every path the local-origin server was asked for, in order.
class Servert {
 public:
  void legg_til(std::string_view sti) {
    std::lock_guard lock(m_);
    stier_.emplace_back(sti);
  }
  std::vector<std::string> stier() const {
    std::lock_guard lock(m_);
    return stier_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> stier_;
};

struct Program {
  shell::App app;
  std::shared_ptr<Servert> servert;
};

// The browser as `run` starts it (bygg_app, its setup hook, the Context from the packed pages, the Qt
// backend), with an empty filter list so that the shield blocks nothing, a fresh application folder, and
// then `tillegg` on the main thread and `forer` on a worker; the program ends when `forer` returns.
void kjor_nettleseren(const std::function<shell::Result<void>(shell::App&)>& tillegg,
                      const std::function<void(const Program&)>& forer) {
  const tarvo::e2e::TempHjem hjem("tarvo-fe2e");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();

  auto kontekst = kontekst::bygg_paa_egen_traad(sider_med_sonde());
  ASSERT_TRUE(kontekst.has_value()) << kontekst.error().text;
  ASSERT_EQ(kontekst->version, "0.2.0");
  tarvo::e2e::oppdatering_til_loopback(*kontekst);
  shell::PagePolicy policy =
      shell::policy_from_context(std::make_shared<const kontekst::Context>(std::move(*kontekst)));
  // The program's own server, watched.
  auto servert = std::make_shared<Servert>();
  policy.serve_asset = [server = std::move(policy.serve_asset), servert](std::string_view sti) {
    servert->legg_til(sti);
    return server(sti);
  };

  tarvo::e2e::kjor_med_forer(tarvo::bygg_app({}), std::move(policy), tillegg, [&](const shell::App& app) {
    forer(Program{app, servert});
  });
}

// ---- the driver's view of the pages (worker thread) ----

// Every wait for a page: 15 s, polled every 50 ms.
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;
using tarvo::e2e::vent_paa_json;

std::string adresse(const shell::App& app, const std::string& etikett) {
  const auto webview = app.webview(etikett);
  if (!webview) return "(no web view " + etikett + ")";
  return webview->url().value_or("(no address)");
}

// The program's chrome page has started when its own script has shown the version it asked for; the start
// of the web engine and its first pages gets a minute, as a loaded machine may take it. The driver stops
// when it has not: every later step would wait for it in vain.
bool vent_paa_chrome(const shell::App& app, const std::string& etikett = kChrome) {
  const std::string vist =
      vent_paa(app, etikett, "(document.getElementById('versjon-tekst') || {}).textContent || null",
               "\"v0.2.0\"", {.totalt = 60s});
  EXPECT_EQ(vist, "\"v0.2.0\"") << etikett
                                << ": the chrome page shows the version it asked for with a v in front";
  return vist == "\"v0.2.0\"";
}

// Opens `url` in the window's active tab the way the address bar does: the router's naviger.
void naviger_fanen(const shell::App& app, const std::string& url) {
  EXPECT_EQ(kall(app, kChrome, "window.tarvoShell.invoke('naviger', {input: " + js_tekst(url) + "})"),
            json({{"ok", nullptr}}));
  EXPECT_EQ(vent_paa(app, kFane, "location.href", js_tekst(url)), js_tekst(url));
}

const std::string kSvar = "window.__svar || null";

json avvist(const std::string& kommando) { return {{"feil", "Command " + kommando + " not allowed by ACL"}}; }

// ---- the cases ----

TEST(Grunnmur, LokaleSiderFaarVersjonen) {
  i_egen_prosess([] {
    kjor_nettleseren(nullptr, [](const Program& p) {
      if (!vent_paa_chrome(p.app)) return;
      // The chrome (admitted to the shell's commands) and the new-tab page of a tab (not admitted) are both
      // of the local origin, and the router answers both.
      struct Case {
        std::string etikett;
        std::string side;
      };
      for (const Case& c : {Case{kChrome, "tarvo://tarvo.localhost/index.html"},
                            Case{kFane, "tarvo://tarvo.localhost/nyfane.html"}}) {
        SCOPED_TRACE(c.etikett);
        EXPECT_EQ(vent_paa(p.app, c.etikett, "location.href", js_tekst(c.side)), js_tekst(c.side));
        EXPECT_EQ(kall(p.app, c.etikett, "window.tarvoShell.invoke('hent_versjon', {})"),
                  json({{"ok", "0.2.0"}}));
        // A name the router does not know is the shell's "not found", not a refusal.
        EXPECT_EQ(kall(p.app, c.etikett, "window.tarvoShell.invoke('Hent_versjon', {})"),
                  json({{"feil", "Command Hent_versjon not found"}}));
      }
    });
  });
}

TEST(Grunnmur, FjernSideITabbenAvvises) {
  i_egen_prosess([] {
    // The web server lives in the program's process, which is forked before any thread starts.
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/sonde.html", fixture("sonde.html"));
    });
    ASSERT_TRUE(server.ok());
    const std::string fjern = server.url("/sonde.html");
    kjor_nettleseren(nullptr, [&](const Program& p) {
      if (!vent_paa_chrome(p.app)) return;
      // The tab on the new-tab page may call the program; the same tab showing a page from the web may not.
      EXPECT_EQ(kall(p.app, kFane, "window.tarvoShell.invoke('hent_versjon', {})"), json({{"ok", "0.2.0"}}));
      naviger_fanen(p.app, fjern);
      const json svar = vent_paa_json(p.app, kFane, kSvar);
      // A page from the web gets neither the page API nor the engine's transport: nothing to call with.
      EXPECT_EQ(svar, json({{"api", false}}));
      EXPECT_EQ(eval(p.app, kFane, "typeof window.qt"), js_tekst("undefined"));
      EXPECT_EQ(adresse(p.app, kFane), fjern);
    });
  });
}

TEST(Grunnmur, BareChromeLytterOgFaarChromeHendelser) {
  i_egen_prosess([] {
    // Beside the chrome and the tab, a third local web view in the same window whose label may listen.
    auto tillegg = [](shell::App& app) -> shell::Result<void> {
      auto vindu = app.window("main");
      if (!vindu) return shell::fail("no window main");
      auto v = vindu->add_child({.label = kAnnenVisning, .page = shell::AppPage{kSondeSti}, .focused = false},
                                {0, 300}, {400, 200});
      if (!v) return std::unexpected(v.error());
      return {};
    };
    kjor_nettleseren(tillegg, [](const Program& p) {
      if (!vent_paa_chrome(p.app)) return;
      const std::string mottak =
          "(via) => (e) => { (window.__mottatt = window.__mottatt || []).push({via: via, event: e.event, "
          "tekst: JSON.stringify(e.payload)}); }";
      auto lytt = [&](const std::string& etikett, const std::string& hvordan) {
        return kall(p.app, etikett,
                    "window.tarvoShell." + hvordan + "('sonde', (" + mottak + ")('" + hvordan +
                        "')).then(() => 'lytter')");
      };
      // A tab's web view may not listen, on its own web view or to all; the chrome may, both ways. The tab
      // shows its new-tab page first (a document of the local origin: only such a one has the page API).
      const std::string nyfane = "tarvo://tarvo.localhost/nyfane.html";
      ASSERT_EQ(vent_paa(p.app, kFane, "location.href", js_tekst(nyfane)), js_tekst(nyfane));
      EXPECT_EQ(lytt(kFane, "listen"), avvist("shell:event|listen"));
      EXPECT_EQ(lytt(kFane, "listenOwn"), avvist("shell:event|listen"));
      EXPECT_EQ(lytt(kChrome, "listen"), json({{"ok", "lytter"}}));
      EXPECT_EQ(lytt(kChrome, "listenOwn"), json({{"ok", "lytter"}}));
      // The probe page's own script listened both ways in the third web view.
      EXPECT_EQ(vent_paa_json(p.app, kAnnenVisning, kSvar), json({{"hent_versjon", {{"ok", "0.2.0"}}},
                                                                  {"hent_state", {{"ok", "svarte"}}},
                                                                  {"listen", {{"ok", "lytter"}}},
                                                                  {"listenOwn", {{"ok", "lytter"}}}}));
      // A second window, opened the way the chrome's button does, whose chrome listens too.
      EXPECT_EQ(kall(p.app, kChrome, "window.tarvoShell.invoke('nytt_vindu', {})"), json({{"ok", nullptr}}));
      if (!vent_paa_chrome(p.app, kAndreChrome)) return;
      EXPECT_EQ(lytt(kAndreChrome, "listen"), json({{"ok", "lytter"}}));
      EXPECT_EQ(lytt(kAndreChrome, "listenOwn"), json({{"ok", "lytter"}}));

      // A window that does not exist loses its event; each chrome gets its own window's, keys in byte
      // order; then one event to every page, which every all-page listener hears after the others.
      tarvo::emit_til_chrome(p.app, "main-3", "sonde", json{{"id", 3}});
      tarvo::emit_til_chrome(p.app, "main", "sonde", json{{"id", 1}, {"b", {1, 2}}, {"a", "æ"}});
      tarvo::emit_til_chrome_tekst(p.app, "main", "sonde", "ny-fane");
      tarvo::emit_til_chrome(p.app, "main-2", "sonde", json{{"id", 2}});
      const std::string kontroll = R"({"kontroll":true})";
      ASSERT_TRUE(p.app.emit_all("sonde", kontroll).has_value());

      auto hendelse = [](const std::string& via, const std::string& tekst) {
        return json{{"via", via}, {"event", "sonde"}, {"tekst", tekst}};
      };
      // What the web view's list `liste` held once the event to every page had arrived.
      auto mottatt = [&](const std::string& etikett, const std::string& liste) {
        return vent_paa_json(p.app, etikett,
                             "(" + liste +
                                 " || []).some((h) => h.tekst === '{\"kontroll\":true}') ? "
                                 "JSON.stringify(" +
                                 liste + ") : null");
      };
      EXPECT_EQ(mottatt(kChrome, "window.__mottatt"),
                json::array({hendelse("listen", R"({"a":"æ","b":[1,2],"id":1})"),
                             hendelse("listenOwn", R"({"a":"æ","b":[1,2],"id":1})"),
                             hendelse("listen", R"("ny-fane")"), hendelse("listenOwn", R"("ny-fane")"),
                             hendelse("listen", kontroll)}));
      EXPECT_EQ(mottatt(kAndreChrome, "window.__mottatt"),
                json::array({hendelse("listen", R"({"id":2})"), hendelse("listenOwn", R"({"id":2})"),
                             hendelse("listen", kontroll)}));
      // The other web view of main heard the event to every page, and nothing of the chrome's.
      const json annen_fikk = mottatt(kAnnenVisning, "window.__hendelser");
      EXPECT_EQ(annen_fikk, json::array({hendelse("listen", kontroll)}));
    });
  });
}

TEST(Grunnmur, FjernSideNaarIkkeDeLokaleSidene) {
  i_egen_prosess([] {
    // The web server lives in the program's process, which is forked before any thread starts.
    tarvo::e2e::LoopbackServer server([](httplib::Server& s) {
      tarvo::e2e::LoopbackServer::side(s, "/angrep.html", fixture("angrep.html"));
    });
    ASSERT_TRUE(server.ok());
    const std::string fjern = server.url("/angrep.html");
    kjor_nettleseren(nullptr, [&](const Program& p) {
      if (!vent_paa_chrome(p.app)) return;
      // The watch on the server sees a local page's request for such a path (an unknown path is answered
      // with the chrome page, so the image itself fails).
      EXPECT_EQ(
          kall(p.app, kChrome,
               "new Promise((ok) => { const i = new Image(); i.onload = () => ok('load'); "
               "i.onerror = () => ok('error'); i.src = 'tarvo://tarvo.localhost/fra-fjern/kontroll.png'; })"),
          json({{"ok", "error"}}));

      naviger_fanen(p.app, fjern);
      const json utfall = vent_paa_json(p.app, kFane, "window.__utfall || null");
      EXPECT_EQ(utfall.value("skript", ""), "error");
      EXPECT_EQ(utfall.value("skriptKjorte", true), false);
      EXPECT_EQ(utfall.value("skriptUkjent", ""), "error");
      EXPECT_EQ(utfall.value("bilde", ""), "error");
      // The frame stays on its first, empty document of the remote page's own origin.
      EXPECT_EQ(utfall.value("ramme", json()), json({{"dokument", true}, {"adresse", "about:blank"}}));
      // Qt WebEngine 6.4 gives no fetch to this scheme at all (local pages included); it must stay so here.
      EXPECT_EQ(utfall.value("fetch", ""), "avvist");
      EXPECT_EQ(utfall.value("fetchSide", ""), "avvist");

      // Each way of moving the frame: the page is still the same document at the end, at its own address.
      EXPECT_EQ(eval(p.app, kFane, "window.__naviger(), true"), "true");
      EXPECT_EQ(vent_paa(p.app, kFane, "window.__ferdig || null", js_tekst(fjern)), js_tekst(fjern));
      EXPECT_EQ(adresse(p.app, kFane), fjern);

      std::vector<std::string> fra_fjern;
      bool kontroll = false;
      for (const std::string& sti : p.servert->stier()) {
        if (sti == "/fra-fjern/kontroll.png") {
          kontroll = true;
        } else if (sti.starts_with("/fra-fjern/")) {
          fra_fjern.push_back(sti);
        }
      }
      EXPECT_TRUE(kontroll);
      EXPECT_EQ(fra_fjern, std::vector<std::string>{}) << "the local origin served the remote page";
    });
  });
}

}  // namespace
