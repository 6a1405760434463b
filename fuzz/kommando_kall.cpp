// Sends one page call (a command name and its payload) from the chrome page of a headless application
// through the shell's command path (origin check, payload, responder) to the router's wrappers, each around
// a body that only takes its arguments. Checks what must hold for any input: no crash, no undefined
// behaviour, an answer to every call, and exactly the answer the router's readers decide when read
// directly: the inert body's result, or the first failing parameter's error text.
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
#include "src/felles/kommando_innpakning.hpp"

using namespace kommando_lesing;

// The shell answers on its own main thread: an input's allocations are freed on another thread, often after
// the input ends, which libFuzzer's per-input leak check takes for a leak and answers with a full scan of
// the heap each time. The readers themselves are leak-checked by fuzz_kommando_argumenter.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// A body that takes whatever its wrapper read and does nothing with it.
const auto LEST = [](auto&&...) { return std::string("lest"); };

// The router's wrappers of the commands above, each around the inert body, with the same parameters in the
// same order (the window and the application included).
bool inert_ruter(shell::App& app, shell::InvokeRequest& kall) {
  namespace a = tarvo::arg;
  const std::string_view n = kall.command;
  using tarvo::synkront;
  if (n == "naviger") return synkront(app, kall, LEST, a::Tekst{"input"}, a::Vindu{}, a::App{});
  if (n == "aapne_bokmerke_ny_fane") return synkront(app, kall, LEST, a::Tekst{"url"}, a::Vindu{}, a::App{});
  if (n == "bytt_fane" || n == "lukk_fane")
    return synkront(app, kall, LEST, a::U32{"id"}, a::Vindu{}, a::App{});
  if (n == "flytt_fane_til_nytt_vindu") return synkront(app, kall, LEST, a::U32{"id"}, a::App{});
  if (n == "start_fane_drag")
    return synkront(app, kall, LEST, a::U32{"id"}, a::Tekst{"tittel"}, a::Tekst{"favicon"},
                    a::PilleListe{"pille"}, a::App{});
  if (n == "lagre_innstillinger") return synkront(app, kall, LEST, a::Innstillingsverdi{"nye"}, a::App{});
  if (n == "aapne_meny_popup")
    return synkront(app, kall, LEST, a::F64{"xLokal"}, a::F64{"yLokal"}, a::Vindu{}, a::App{});
  if (n == "meny_handlingvalgt" || n == "lag_gruppe" || n == "er_bokmerket" || n == "bm_aapne_url" ||
      n == "sok_bokmerker") {
    const std::string_view nokkel = n == "meny_handlingvalgt" ? "action"
                                    : n == "lag_gruppe"       ? "navn"
                                    : n == "sok_bokmerker"    ? "q"
                                                              : "url";
    return synkront(app, kall, LEST, a::Tekst{nokkel}, a::App{});
  }
  if (n == "hent_blokkert" || n == "shield_status")
    return synkront(app, kall, LEST, a::U32{"faneId"}, a::App{});
  if (n == "sett_shield") return synkront(app, kall, LEST, a::U32{"faneId"}, a::Bool{"av"}, a::App{});
  if (n == "aapne_skjold_panel")
    return synkront(app, kall, LEST, a::F64{"xLokal"}, a::F64{"yLokal"}, a::U32{"faneId"}, a::Vindu{},
                    a::App{});
  if (n == "pause_download" || n == "fortsett_download" || n == "avbryt_download" || n == "fjern_download" ||
      n == "apne_download" || n == "vis_download_i_explorer")
    return synkront(app, kall, LEST, a::U64{"id"}, a::App{});
  if (n == "hent_historikk")
    return synkront(app, kall, LEST, a::ValgfriTekst{"soke"}, a::ValgfriI64{"limit"}, a::App{});
  if (n == "fjern_historikk" || n == "fjern_gruppe" || n == "fjern_bokmerke" || n == "hent_snapshot")
    return synkront(app, kall, LEST, a::I64{"id"}, a::App{});
  if (n == "tom_historikk_eldre") return synkront(app, kall, LEST, a::I64{"cutoffMs"}, a::App{});
  if (n == "omdop_gruppe") return synkront(app, kall, LEST, a::I64{"id"}, a::Tekst{"navn"}, a::App{});
  if (n == "legg_til_bokmerke")
    return synkront(app, kall, LEST, a::ValgfriI64{"gruppeId"}, a::Tekst{"url"}, a::Tekst{"tittel"},
                    a::Tekst{"favicon"}, a::App{});
  if (n == "hent_gruppe_bokmerker") return synkront(app, kall, LEST, a::I64{"gruppeId"}, a::App{});
  if (n == "hent_alle_bokmerker") return synkront(app, kall, LEST, a::ValgfriTekst{"soke"}, a::App{});
  if (n == "aapne_bm_dropdown")
    return synkront(app, kall, LEST, a::I64{"gruppeId"}, a::Tekst{"navn"}, a::F64{"xLokal"}, a::F64{"yLokal"},
                    a::Tekst{"sideUrl"}, a::Tekst{"sideTittel"}, a::Tekst{"sideFavicon"}, a::Vindu{},
                    a::App{});
  if (n == "bm_popup_resize") return synkront(app, kall, LEST, a::F64{"hoyde"}, a::App{});
  if (n == "aapne_gruppe_meny")
    return synkront(app, kall, LEST, a::I64{"gruppeId"}, a::Tekst{"navn"}, a::I64{"antall"}, a::F64{"xLokal"},
                    a::F64{"yLokal"}, a::Vindu{}, a::App{});
  if (n == "aapne_arkiv_fane") return synkront(app, kall, LEST, a::I64{"bokmerkeId"}, a::Vindu{}, a::App{});
  if (n == "oppdater_snapshot")
    return synkront(app, kall, LEST, a::I64{"bokmerkeId"}, a::U32{"faneId"}, a::App{});
  if (n == "bm_aapne_arkiv") return synkront(app, kall, LEST, a::I64{"bokmerkeId"}, a::App{});
  if (n == "hent_arkiv_bilde")
    return synkront(app, kall, LEST, a::I64{"bokmerkeId"}, a::Storrelse{"n"}, a::App{});
  return false;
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
// result, or "err:" and the first failure as a JSON string.
std::string ventet_svar(std::string_view navn, const KallArgumenter& argumenter) {
  for (const Kommandoparametre& k : tabell()) {
    if (k.navn != navn) continue;
    for (const Parameter& p : k.parametre) {
      const std::optional<std::string> feil = les(p.type, ArgumentPunkt{navn, p.nokkel, argumenter});
      if (feil) return "err:" + tarvo::json_streng(*feil);
    }
    return "ok:\"lest\"";
  }
  return {};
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
