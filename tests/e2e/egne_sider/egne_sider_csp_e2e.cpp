// The program's own pages load without a content-security-policy violation. The browser starts as `run`
// starts it (its chrome page and its first tab's new-tab page, with everything the program injects into
// them), then each HTML page the build packs is opened in a web view of its own in the browser window,
// served by the shell with its policy and nonces. Every message the web engine writes to a page's console
// is collected; one that reports a policy violation ("Refused to ...", "Content Security Policy") fails
// the test with the page it came from. Pages added to ui/ later are covered without a change here.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/shell.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::js_tekst;

constexpr auto kFrist = 20s;

// Every console message of every page, as "source:line message".
std::mutex g_mutex;
std::vector<std::string> g_meldinger;
QtMessageHandler g_forrige = nullptr;

void samle(QtMsgType type, const QMessageLogContext& kontekst, const QString& melding) {
  if (kontekst.category != nullptr && std::string(kontekst.category) == "js") {
    std::lock_guard lock(g_mutex);
    g_meldinger.push_back(std::string(kontekst.file ? kontekst.file : "") + ":" +
                          std::to_string(kontekst.line) + " " + melding.toStdString());
  }
  if (g_forrige) g_forrige(type, kontekst, melding);
}

bool er_brudd(const std::string& melding) {
  return melding.find("Content Security Policy") != std::string::npos ||
         melding.find("Refused to") != std::string::npos;
}

// The violations reported since the `fra`-th message; `fra` moves to the end.
std::vector<std::string> nye_brudd(std::size_t& fra) {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> ut;
  for (; fra < g_meldinger.size(); ++fra)
    if (er_brudd(g_meldinger[fra])) ut.push_back(g_meldinger[fra]);
  return ut;
}

std::string vent_paa(const shell::App& app, const std::string& etikett, const std::string& skript,
                     const std::string& forventet) {
  return tarvo::e2e::vent_paa(app, etikett, skript, forventet, {.svar = kFrist, .totalt = kFrist});
}

// Whether the page in `etikett` has done its late style and script work (translations, what it draws from
// its first answers) and the engine has passed on what it wrote meanwhile: the page asks the program once
// more after it is complete (the program answers a page's commands in turn, so its first ones are answered
// by then, and a refusal is an answer too), then writes a warning of its own to the console once that
// answer has been handled (a warning: the engine's plain log lines do not reach the message handler), and
// the warning has come through. Whatever the page reported before it came first.
bool siden_er_ferdig(const shell::App& app, const std::string& etikett) {
  static int teller = 0;
  const std::string merke = "tarvo-e2e-ferdig-" + std::to_string(++teller);
  const std::string skript =
      "window.tarvoShell.invoke('hent_state', {}).catch(() => null).then(() => new Promise((r) => "
      "setTimeout(r, 0))).then(() => console.warn(" +
      js_tekst(merke) + ")), true";
  if (tarvo::e2e::eval(app, etikett, skript, kFrist) != "true") return false;
  return tarvo::e2e::vent_til(
      [&] {
        std::lock_guard lock(g_mutex);
        return std::any_of(g_meldinger.begin(), g_meldinger.end(),
                           [&](const std::string& m) { return m.ends_with(" " + merke); });
      },
      kFrist);
}

TEST(EgneSider, LasterUtenBruddPaaInnholdsreglene) {
  const tarvo::e2e::TempHjem hjem("tarvo-csp");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();
  g_forrige = qInstallMessageHandler(samle);

  std::vector<std::string> sider;
  for (const auto& fil : tarvo::ui::packed_assets().files()) {
    if (fil.path.ends_with(".html")) sider.emplace_back(fil.path.substr(1));
  }
  ASSERT_FALSE(sider.empty());

  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  ASSERT_TRUE(kontekst.has_value()) << kontekst.error().text;
  tarvo::e2e::oppdatering_til_loopback(*kontekst);
  shell::PagePolicy policy =
      shell::policy_from_context(std::make_shared<const kontekst::Context>(std::move(*kontekst)));
  // The bundled lists too: their generic rules name elements on every page, the program's own included.
  tarvo::e2e::kjor_med_forer(
      tarvo::bygg_app(tarvo::innebygde_lister()), std::move(policy), nullptr, [&](const shell::App& app) {
        const std::string chrome = "tarvo://tarvo.localhost/index.html";
        const std::string nyfane = "tarvo://tarvo.localhost/nyfane.html";
        EXPECT_EQ(vent_paa(app, "main-chrome", "location.href", js_tekst(chrome)), js_tekst(chrome));
        EXPECT_EQ(vent_paa(app, "main-chrome", "document.readyState", "\"complete\""), "\"complete\"");
        EXPECT_EQ(vent_paa(app, "fane-1", "location.href", js_tekst(nyfane)), js_tekst(nyfane));
        EXPECT_EQ(vent_paa(app, "fane-1", "document.readyState", "\"complete\""), "\"complete\"");
        EXPECT_TRUE(siden_er_ferdig(app, "main-chrome")) << "the chrome page";
        EXPECT_TRUE(siden_er_ferdig(app, "fane-1")) << "the new-tab page";
        std::size_t lest = 0;
        EXPECT_EQ(nye_brudd(lest), std::vector<std::string>{}) << "at the start";

        const auto vindu = app.window("main");
        ASSERT_TRUE(vindu.has_value());
        int n = 0;
        for (const std::string& side : sider) {
          const std::string etikett = "csp-side-" + std::to_string(++n);
          const std::string url = "tarvo://tarvo.localhost/" + side;
          auto webview = vindu->add_child(shell::WebViewSpec{.label = etikett, .page = shell::AppPage{side}},
                                          {0.0, 114.0}, {1000.0, 700.0});
          ASSERT_TRUE(webview.has_value()) << side;
          EXPECT_EQ(vent_paa(app, etikett, "location.href", js_tekst(url)), js_tekst(url)) << side;
          EXPECT_EQ(vent_paa(app, etikett, "document.readyState", "\"complete\""), "\"complete\"") << side;
          EXPECT_TRUE(siden_er_ferdig(app, etikett)) << side;
          EXPECT_EQ(nye_brudd(lest), std::vector<std::string>{}) << "in " << side;
          EXPECT_TRUE(webview->close().has_value());
        }
        // The collection works: a page that breaks the policy is caught (a style attribute it sets).

        EXPECT_EQ(
            tarvo::e2e::eval(app, "fane-1",
                             "document.body.insertAdjacentHTML('beforeend', '<b style=\"color:red\">x</b>'),"
                             " true",
                             kFrist),
            "true");
        EXPECT_TRUE(tarvo::e2e::vent_til([&] { return !nye_brudd(lest).empty(); }, kFrist))
            << "a style attribute in an own page was not reported";
      });
  qInstallMessageHandler(g_forrige);
}

}  // namespace
