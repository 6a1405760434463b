// Sends one page call (a command name and its payload) from the chrome page of a headless application
// through the shell's command path (origin check, payload, responder) to the reading wrapper of the
// command's row in the router's table, around a body that only takes its arguments. Checks what must hold
// for any input: no crash, no undefined behaviour, an answer to every call, and exactly the answer the
// router's readers decide when the row's parameters are read directly: the inert body's result, or the
// first failing parameter's error text.
//
// Input: as fuzz_kommando_argumenter (the command name, then '\n' and the JSON payload; without '\n' a bytes
// payload).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/kommando_lesing.hpp"
#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"
#include "src/felles/json.hpp"
#include "src/kommando_ruter.hpp"

using namespace kommando_lesing;

// The shell answers on its own main thread: an input's allocations are freed on another thread, often after
// the input ends, which libFuzzer's per-input leak check takes for a leak and answers with a full scan of
// the heap each time. The readers themselves are leak-checked by fuzz_kommando_argumenter.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// Every row of the router's table, through the row's own reading around a body that does nothing.
bool inert_ruter(shell::App& app, shell::InvokeRequest& kall) {
  const tarvo::KommandoRad* rad = tarvo::finn_kommando(kall.command);
  return rad != nullptr && rad->bare_les(*rad, app, kall);
}

// A headless application with one browser window "main" whose chrome page, at the local origin, makes every
// call. Started once per process.
std::unique_ptr<shell::headless::HeadlessDriver> driver;

void start_shell() {
  shell::AppBuilder builder;
  builder.invoke_handler(inert_ruter);
  driver = shell::headless::HeadlessDriver::start(std::move(builder), shell::PagePolicy{});
  shell::App app = driver->app();
  driver->run_on_main([&] {
    shell::WindowSpec spec;
    spec.label = "main";
    spec.inner_size = {1280, 820};
    auto vindu = app.build_window(std::move(spec));
    check(vindu.has_value());
    auto chrome =
        vindu->add_child(shell::WebViewSpec{.label = "main-chrome", .page = shell::AppPage{"index.html"}},
                         {0, 0}, {1280, 114});
    check(chrome.has_value());
  });
}

// What the page hears when the call's parameters are read the router's way: "ok:" and the inert body's
// result (null), or "err:" and the first failure as a JSON string; nothing for a name of no row.
std::string ventet_svar(std::string_view navn, const KallArgumenter& argumenter) {
  const tarvo::KommandoRad* rad = tarvo::finn_kommando(navn);
  if (rad == nullptr) return {};
  for (const tarvo::KommandoParameter& p : rad->parametre()) {
    if (!tarvo::fra_payload(p.slag)) continue;
    const std::optional<std::string> feil = les(p.slag, ArgumentPunkt{navn, p.nokkel, argumenter});
    if (feil) return "err:" + tarvo::json_streng(*feil);
  }
  return "ok:null";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_shell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t skille = input.find('\n');
  const std::string_view navn = input.substr(0, skille);
  const bool bytes = skille == std::string_view::npos;
  const std::string_view payload = bytes ? std::string_view{} : input.substr(skille + 1);
  const KallArgumenter argumenter =
      bytes ? KallArgumenter::fra_bytes() : KallArgumenter::fra_json_tekst(payload);

  // The same call from the chrome page, through the shell's command path and the router's wrapper.
  const std::optional<std::string> svar =
      bytes ? driver->invoke_bytes("main-chrome", navn,
                                   std::vector<std::uint8_t>(payload.begin(), payload.end()))
            : driver->invoke("main-chrome", navn, std::string(payload));
  check(svar.has_value());
  const std::string ventet = ventet_svar(navn, argumenter);
  if (!ventet.empty()) {
    check(*svar == ventet);
  } else {
    check(svar->starts_with("err:\"Command "));
  }
  return 0;
}
