// The common start of the headless harnesses that drive the program's commands: the managed state every
// part reads (the window registry, the settings, the per-tab maps of the shield), the command router as the
// invoke handler behind a policy that lets the pages call every command, an empty setup hook, and a fresh
// temporary application folder. The harnesses add what their part needs before the start.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/kommando_ruter.hpp"

namespace tarvo::test {

// `b` with the program's common managed state: AppState, the settings, FaneUrlKart, BlokkertTellingKart
// and BlokkertListeKart, each fresh.
inline shell::AppBuilder& med_grunntilstand(shell::AppBuilder& b) {
  b.manage(std::make_shared<Laas<AppState>>())
      .manage(std::make_shared<Laas<Innstillinger>>())
      .manage(std::make_shared<FaneUrlKart>())
      .manage(std::make_shared<BlokkertTellingKart>())
      .manage(std::make_shared<BlokkertListeKart>());
  return b;
}

// Starts the headless shell with `b`, the command router as its invoke handler, an empty setup hook and a
// policy that allows every command.
inline std::unique_ptr<shell::headless::HeadlessDriver> start_med_ruteren(shell::AppBuilder b,
                                                                          shell::headless::Options valg) {
  b.invoke_handler([](shell::App& app, shell::InvokeRequest& kall) { return kommando_ruter(app, kall); });
  b.setup([](shell::App&) -> shell::Result<void> { return {}; });
  shell::PagePolicy policy;
  policy.allow_shell_command = [](std::string_view, std::string_view, std::string_view,
                                  const shell::Origin&) { return true; };
  return shell::headless::HeadlessDriver::start(std::move(b), std::move(policy), valg);
}

// A fresh temporary folder named from `navn` ("tarvo-fane" gives /tmp/tarvo-fane-XXXXXX), made the
// application folder of `d`; the caller removes it.
inline std::filesystem::path ny_data_mappe(shell::headless::HeadlessDriver& d, std::string_view navn) {
  std::string mal = (std::filesystem::temp_directory_path() / (std::string(navn) + "-XXXXXX")).string();
  std::filesystem::path mappe = ::mkdtemp(mal.data());
  d.set_app_data_dir(mappe.string());
  return mappe;
}

// The payloads of the events named `navn` delivered to the page of `webview`, in order.
inline std::vector<std::string> hendelser(shell::headless::HeadlessDriver& d, std::string_view webview,
                                          std::string_view navn) {
  std::vector<std::string> ut;
  const auto info = d.webview_info(webview);
  if (!info) return ut;
  for (const auto& e : info->events) {
    if (e.name == navn) ut.push_back(e.payload);
  }
  return ut;
}

}  // namespace tarvo::test
