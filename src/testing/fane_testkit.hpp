// Test harness for the tab and window code: the program's managed state and command router on the headless
// shell, with helpers to read the registry and the requests the program made.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/kommando_ruter.hpp"
#include "src/oppsett.hpp"
#include "src/testing/ruter_testkit.hpp"

namespace tarvo::test {

class FaneMiljo {
 public:
  // A running headless shell with the program's state and router; nothing opened yet. With `data_mappe`,
  // the application folder is a fresh temporary folder.
  explicit FaneMiljo(shell::headless::Options valg = {}, bool data_mappe = true) {
    shell::AppBuilder b;
    med_grunntilstand(b).manage(ny_downloadinfo_kart()).manage(ny_sendop_kart());
    d = start_med_ruteren(std::move(b), valg);
    if (data_mappe) mappe = ny_data_mappe(*d, "tarvo-fane");
  }
  ~FaneMiljo() {
    d.reset();
    if (!mappe.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(mappe, ec);
    }
  }

  shell::App app() const { return d->app(); }

  // The setup hook, on the main thread as the shell runs it; then waits for the restore task.
  shell::Result<void> oppsett() {
    shell::Result<void> r;
    d->run_on_main([&] {
      shell::App a = app();
      r = tarvo::oppsett(a);
    });
    d->idle();
    return r;
  }

  AppState tilstand() const {
    auto vakt = app().state<Laas<AppState>>()->laas();
    return vakt ? **vakt : AppState{};
  }

  std::string kall(std::string_view webview, std::string_view kommando, std::string json = "{}") {
    auto svar = d->invoke(webview, kommando, std::move(json));
    d->idle();
    return svar.value_or("no answer");
  }

  // The native requests made since the last call (answers to the pages left out).
  std::vector<std::string> nye_foresporsler() {
    auto alle = d->request_log();
    std::vector<std::string> nye;
    for (std::size_t i = sett_; i < alle.size(); ++i) {
      if (!alle[i].starts_with("answer ")) nye.push_back(alle[i]);
    }
    sett_ = alle.size();
    return nye;
  }

  // Events delivered to a web view's page, by name.
  std::vector<std::string> hendelser(std::string_view webview, std::string_view navn) {
    return test::hendelser(*d, webview, navn);
  }
  std::vector<std::string> alle_hendelser(std::string_view webview) {
    std::vector<std::string> ut;
    const auto info = d->webview_info(webview);
    if (!info) return ut;
    for (const auto& e : info->events) ut.push_back(e.name + " " + e.payload);
    return ut;
  }

  // Makes the chrome of `vindu` listen to the tab events, as index.html does at start.
  void lytt_paa_chrome(std::string_view vindu) {
    const std::string chrome = std::string(vindu) + "-chrome";
    for (const char* navn : {"fane-lagt-til", "fane-fjernet", "fane-oppdatert", "aktiv-fane-endret"}) {
      d->listen(chrome, navn, true);
    }
  }

  std::unique_ptr<shell::headless::HeadlessDriver> d;
  std::filesystem::path mappe;

 private:
  std::size_t sett_ = 0;
};

}  // namespace tarvo::test
