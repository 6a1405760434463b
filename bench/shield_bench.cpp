// The cost of the shield's request handler for one request: the page lookup, the site check against the
// settings, Request::parse, Engine::check_request and, for a blocked request, the answer, the count, the host
// list, the chrome event and the log line. The engine is built from the three bundled lists; the requests
// are the engine benchmark's recorded-style set (bench/data/requests.tsv), each timed alone.
//
// Run on a Release build, e.g.
//   shield_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The log lines of blocked requests go to standard error, which the benchmark sends to /dev/null.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "adblock/request.hpp"
#include "bench/request_sets.hpp"
#include "embedded_data.hpp"
#include "shell/headless/driver.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "src/skjold/adblock_com.hpp"

namespace {

using shell::ResourceContext;

struct Linje {
  std::string url;
  std::string side;
  ResourceContext kontekst;
};

// The resource context the web engine would report for a request-type text of the set.
ResourceContext kontekst_for(const std::string& type) {
  if (type == "document") return ResourceContext::document;
  if (type == "stylesheet") return ResourceContext::stylesheet;
  if (type == "image") return ResourceContext::image;
  if (type == "media") return ResourceContext::media;
  if (type == "font") return ResourceContext::font;
  if (type == "script") return ResourceContext::script;
  if (type == "xhr" || type == "xmlhttprequest") return ResourceContext::xml_http_request;
  if (type == "websocket") return ResourceContext::websocket;
  if (type == "ping") return ResourceContext::ping;
  return ResourceContext::other;
}

const std::vector<Linje>& foresporsler() {
  static const std::vector<Linje> linjer = [] {
    std::vector<Linje> ut;
    for (const tarvo_bench::RequestLine& linje : tarvo_bench::request_set())
      ut.push_back({linje.url, linje.page, kontekst_for(linje.type)});
    return ut;
  }();
  return linjer;
}

class Foresporsel final : public shell::WebResourceRequest {
 public:
  shell::Result<std::string> uri() const override { return *url; }
  shell::Result<ResourceContext> context() const override { return kontekst; }
  shell::Result<void> respond(int, std::string_view, std::string_view) override {
    ++blokkert;
    return {};
  }
  const std::string* url = nullptr;
  std::size_t blokkert = 0;
  ResourceContext kontekst = ResourceContext::other;
};

struct Oppsett {
  std::unique_ptr<shell::headless::HeadlessDriver> driver;
  std::unique_ptr<tarvo::AdblockKontekst> kontekst;
};

Oppsett& oppsett() {
  static Oppsett o = [] {
    adblock::FilterCollection regler(true);
    for (std::string_view liste :
         {tarvo::data::norsk_liste, tarvo::data::easylist, tarvo::data::easyprivacy}) {
      (void)regler.add_list(liste, adblock::ListParseOptions{});
    }
    auto motor = std::shared_ptr<adblock::Engine>(
        new adblock::Engine(adblock::Engine::build(std::move(regler), true)));
    auto innstillinger = std::make_shared<tarvo::Laas<tarvo::Innstillinger>>();
    if (auto vakt = innstillinger->laas())
      (*vakt)->shield_av = {"example.org", "example.net", "example.com", "localhost"};
    shell::AppBuilder b;
    b.manage(std::make_shared<tarvo::Laas<tarvo::AppState>>())
        .manage(motor)
        .manage(innstillinger)
        .manage(std::make_shared<tarvo::FaneUrlKart>())
        .manage(std::make_shared<tarvo::BlokkertTellingKart>())
        .manage(std::make_shared<tarvo::BlokkertListeKart>());
    b.setup([](shell::App&) -> shell::Result<void> { return {}; });
    Oppsett ut;
    ut.driver = shell::headless::HeadlessDriver::start(std::move(b), shell::PagePolicy{});
    shell::App app = ut.driver->app();
    // The chrome page that hears the counts.
    shell::WindowSpec vindu;
    vindu.label = "main";
    if (auto w = app.build_window(std::move(vindu))) {
      shell::WebViewSpec chrome;
      chrome.label = "main-chrome";
      chrome.page = shell::AppPage{"index.html"};
      (void)w->add_child(std::move(chrome), {0, 0}, {1280, 114});
    }
    ut.kontekst = std::make_unique<tarvo::AdblockKontekst>(tarvo::AdblockKontekst{
        app, "main-chrome", app.state<tarvo::FaneUrlKart>(), motor, app.state<tarvo::BlokkertTellingKart>(),
        app.state<tarvo::BlokkertListeKart>(), 1, innstillinger});
    return ut;
  }();
  return o;
}

// One pass over the set per iteration; each handler call is timed alone.
void BM_PaaRessursForespurt(benchmark::State& state) {
  Oppsett& o = oppsett();
  const tarvo::AdblockKontekst& k = *o.kontekst;
  const std::vector<Linje>& linjer = foresporsler();
  std::vector<double> ns;
  std::vector<double> ns_slipper;
  std::vector<double> ns_blokkert;
  ns.reserve(linjer.size());
  std::size_t blokkert = 0;
  double median = 0;
  double p99 = 0;
  double median_slipper = 0;
  double median_blokkert = 0;
  Foresporsel f;
  for (auto _ : state) {
    ns.clear();
    ns_slipper.clear();
    ns_blokkert.clear();
    f.blokkert = 0;
    // The web engine raises the requests on the main thread; the handler's event to the chrome is then
    // carried out inline, as in the browser.
    o.driver->run_on_main([&] {
      const std::string* forrige_side = nullptr;
      for (const Linje& linje : linjer) {
        // The navigation hook's part, outside the timing: the tab shows the line's page, nothing counted yet.
        if (forrige_side == nullptr || *forrige_side != linje.side) {
          if (auto vakt = k.fane_urler->laas()) (**vakt)[1] = linje.side;
          if (auto vakt = k.telling->laas()) (**vakt)[1] = 0;
          if (auto vakt = k.liste->laas()) (**vakt)[1].clear();
          forrige_side = &linje.side;
        }
        f.url = &linje.url;
        f.kontekst = linje.kontekst;
        const std::size_t for_ = f.blokkert;
        const auto start = std::chrono::steady_clock::now();
        const auto r = tarvo::paa_ressurs_forespurt(k, f);
        const auto slutt = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r);
        const double tid = std::chrono::duration<double, std::nano>(slutt - start).count();
        ns.push_back(tid);
        (f.blokkert != for_ ? ns_blokkert : ns_slipper).push_back(tid);
      }
    });
    blokkert = f.blokkert;
    std::sort(ns.begin(), ns.end());
    median = ns[ns.size() / 2];
    p99 = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
    std::sort(ns_slipper.begin(), ns_slipper.end());
    std::sort(ns_blokkert.begin(), ns_blokkert.end());
    if (!ns_slipper.empty()) median_slipper = ns_slipper[ns_slipper.size() / 2];
    if (!ns_blokkert.empty()) median_blokkert = ns_blokkert[ns_blokkert.size() / 2];
    // The chrome events of this pass go out before the next one.
    state.PauseTiming();
    o.driver->idle();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(linjer.size());
  state.counters["blocked"] = static_cast<double>(blokkert);
  state.counters["median_ns"] = median;
  state.counters["p99_ns"] = p99;
  state.counters["median_passed_ns"] = median_slipper;
  state.counters["median_blocked_ns"] = median_blokkert;
}
BENCHMARK(BM_PaaRessursForespurt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's share alone (Request::parse + check_request for the same texts), measured in the same run
// so the handler's own overhead can be read off against it.
void BM_MotorAlene(benchmark::State& state) {
  Oppsett& o = oppsett();
  const adblock::Engine& motor = *o.kontekst->motor;
  const std::vector<Linje>& linjer = foresporsler();
  std::vector<double> ns;
  ns.reserve(linjer.size());
  double median = 0;
  for (auto _ : state) {
    ns.clear();
    for (const Linje& linje : linjer) {
      const std::string_view type = tarvo::ressurs_type_tekst(linje.kontekst);
      const auto start = std::chrono::steady_clock::now();
      bool treff = false;
      if (type != "document") {
        if (auto r = adblock::Request::parse(linje.url, linje.side, type))
          treff = motor.check_request(*r).matched;
      }
      const auto slutt = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(treff);
      ns.push_back(std::chrono::duration<double, std::nano>(slutt - start).count());
    }
    std::sort(ns.begin(), ns.end());
    median = ns[ns.size() / 2];
  }
  state.counters["median_ns"] = median;
}
BENCHMARK(BM_MotorAlene)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The handler logs every block; the figures are about the handler, not the terminal.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  oppsett();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
