// Test harness for the shield: the program's managed state with a small filter engine and the command
// router on the headless shell, one window "main" (chrome "main-chrome" listening to the tab events) and a
// web-page tab "fane-1" whose handler is registered as the tab opener does it.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/kommando_ruter.hpp"
#include "src/skjold/adblock_com.hpp"
#include "src/testing/ruter_testkit.hpp"

namespace tarvo::test {

// Rules the shield tests lean on: hosts, a type option, a cosmetic rule for one site.
inline constexpr std::string_view SKJOLD_TEST_LISTE =
    "||ads.example^\n"
    "||typed.example^$image\n"
    "||xhr.example^$xmlhttprequest\n"
    "side.no##.annonse\n"
    "side.no##div[data-x=\"a'b\"]\n";

// Parses `liste` into a collection and compiles that into an engine. What add_list returns is
// dropped, so a test passing its own rules learns nothing here about how the parse went.
inline std::shared_ptr<adblock::Engine> lag_test_motor(std::string_view liste = SKJOLD_TEST_LISTE) {
  adblock::FilterCollection regler(/*keep_rule_text=*/true);
  (void)regler.add_list(liste, adblock::ListParseOptions{});
  // build takes the collection over; `regler` is spent after this line.
  return std::shared_ptr<adblock::Engine>(
      new adblock::Engine(adblock::Engine::build(std::move(regler), false)));
}

// Ready for use once constructed. The helpers read and write the same managed state as the
// commands, keyed by tab id, and each takes its locks only briefly.
class SkjoldMiljo {
 public:
  explicit SkjoldMiljo(shell::headless::Options valg = {}, shell::PhysicalPoint vindu_posisjon = {200, 300}) {
    shell::AppBuilder b;
    // The engine has to be managed before the start, which moves the builder away.
    med_grunntilstand(b).manage(lag_test_motor());
    d = start_med_ruteren(std::move(b), valg);
    mappe = ny_data_mappe(*d, "tarvo-skjold");

    shell::App a = app();
    shell::WindowSpec spec;
    spec.label = "main";
    spec.decorations = false;
    spec.inner_size = {1280, 820};
    spec.position = vindu_posisjon;
    auto vindu = a.build_window(std::move(spec));
    // EXPECT and not ASSERT: gtest's fatal assertions return from the function, which a
    // constructor does not allow. ny_fane can use them.
    EXPECT_TRUE(vindu.has_value());
    shell::WebViewSpec chrome;
    chrome.label = "main-chrome";
    chrome.page = shell::AppPage{"index.html"};
    EXPECT_TRUE(vindu->add_child(std::move(chrome), {0, 0}, {1280, 114}).has_value());
    shell::WebViewSpec fane;
    fane.label = "fane-1";
    fane.page = shell::ExternalUrl{"https://www.side.no/"};
    // The tab fills what the chrome leaves: 820 - 114 = 706.
    auto webview = vindu->add_child(std::move(fane), {0, 114}, {1280, 706});
    EXPECT_TRUE(webview.has_value());
    // Enters the tab in the registry by hand, since no opener runs here. The lock ends with this
    // block, so the registration below runs without it. No address or count is written; vis_side
    // does that.
    if (auto vakt = a.state<Laas<AppState>>()->laas()) {
      VinduState& vs = (*vakt)->vinduer["main"];
      vs.fane_etiketter[1] = "fane-1";
      vs.fane_nav[1] = FaneNav{};
      vs.aktiv = 1;
    }
    // Listens before the handler is registered, so that no later event finds the chrome deaf.
    d->listen("main-chrome", "fane-oppdatert", true);
    registrer_adblock_com(a, *webview, 1, "main");
    d->idle();
  }
  // The shell goes first, while its application folder still exists. The error_code overload keeps
  // a failed removal from throwing out of a destructor.
  ~SkjoldMiljo() {
    d.reset();
    std::error_code ec;
    std::filesystem::remove_all(mappe, ec);
  }

  shell::App app() const { return d->app(); }

  // Another web-page tab "fane-{id}" in "main", shielded like the first.
  void ny_fane(std::uint32_t id) {
    shell::App a = app();
    const auto vindu = a.window("main");
    ASSERT_TRUE(vindu.has_value());
    shell::WebViewSpec fane;
    fane.label = "fane-" + std::to_string(id);
    fane.page = shell::ExternalUrl{"https://www.side.no/"};
    auto webview = vindu->add_child(std::move(fane), {0, 114}, {1280, 706});
    ASSERT_TRUE(webview.has_value());
    if (auto vakt = a.state<Laas<AppState>>()->laas()) {
      // `aktiv` is left as it was: after ny_fane(2), fane-1 is still the active tab.
      VinduState& vs = (*vakt)->vinduer["main"];
      vs.fane_etiketter[id] = "fane-" + std::to_string(id);
      vs.fane_nav[id] = FaneNav{};
    }
    registrer_adblock_com(a, *webview, id, "main");
    d->idle();
  }

  // The tab now shows `url`, as the navigation hook records it (address, count and list afresh).
  void vis_side(std::uint32_t id, const std::string& url, const std::string& lagret) {
    // Writes state only; the web view loads nothing. `lagret` goes to the registry and `url` to
    // FaneUrlKart, so a test can let the two differ. The locks are taken one after another, never
    // two at once. A tab with count 3 is back at 0 with an empty list.
    shell::App a = app();
    if (auto vakt = a.state<Laas<AppState>>()->laas()) (*vakt)->vinduer["main"].fane_urler[id] = lagret;
    if (auto vakt = a.state<FaneUrlKart>()->laas()) (**vakt)[id] = url;
    if (auto vakt = a.state<BlokkertTellingKart>()->laas()) (**vakt)[id] = 0;
    if (auto vakt = a.state<BlokkertListeKart>()->laas()) (**vakt)[id].clear();
  }
  void vis_side(std::uint32_t id, const std::string& url) { vis_side(id, url, url); }

  // Replaces the whole list in the managed settings, without running a command.
  void sett_shield_av(std::vector<std::string> domener) {
    if (auto vakt = app().state<Laas<Innstillinger>>()->laas()) (*vakt)->shield_av = std::move(domener);
  }
  std::vector<std::string> shield_av() {
    auto vakt = app().state<Laas<Innstillinger>>()->laas();
    return vakt ? (*vakt)->shield_av : std::vector<std::string>{};
  }

  // No value means no entry for the tab (or no lock), unlike a count of 0. find is used because
  // operator[] would create the entry it looks for.
  std::optional<std::uint32_t> telling(std::uint32_t id) {
    auto vakt = app().state<BlokkertTellingKart>()->laas();
    if (!vakt) return std::nullopt;
    const auto it = (*vakt)->find(id);
    if (it == (*vakt)->end()) return std::nullopt;
    return it->second;
  }
  // Empty for a tab without an entry too; telling can distinguish the two.
  std::vector<std::string> liste(std::uint32_t id) {
    auto vakt = app().state<BlokkertListeKart>()->laas();
    if (!vakt) return {};
    const auto it = (*vakt)->find(id);
    return it == (*vakt)->end() ? std::vector<std::string>{} : it->second;
  }

  // The `test::` is needed: inside the class the plain name finds this method, which hides the
  // free function.
  std::vector<std::string> hendelser(std::string_view webview, std::string_view navn) {
    return test::hendelser(*d, webview, navn);
  }
  std::vector<std::string> evaluert(std::string_view webview) {
    const auto info = d->webview_info(webview);
    return info ? info->evaluated : std::vector<std::string>{};
  }
  // How many reloads past the caches the web view's own navigation was asked for.
  std::size_t omlastinger(std::string_view webview) {
    // Counts over the web view's whole history, so compare before and after. An unknown label
    // gives 0.
    const auto info = d->webview_info(webview);
    if (!info) return 0;
    return static_cast<std::size_t>(std::count(info->history_moves.begin(), info->history_moves.end(),
                                               shell::HistoryMove::reload_uncached));
  }

  // Calls as the chrome, then waits for the work the command set off, so events and state can be
  // read at once afterwards.
  std::string kall(std::string_view kommando, std::string json) {
    auto svar = d->invoke("main-chrome", kommando, std::move(json));
    d->idle();
    return svar.value_or("no answer");
  }

  std::unique_ptr<shell::headless::HeadlessDriver> d;
  std::filesystem::path mappe;
};

}  // namespace tarvo::test
