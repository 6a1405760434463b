// The Qt backend end to end: a view that the address hook closes is left alone from then on. A page gives
// itself an address far over the bound; the view tells the hook the bounded form, and the hook closes the
// view and opens another in its place (as a tab moved to another window is). Nothing of the closed view may
// act after that: the new view keeps its own page, and the closed page's address is never loaded again.
//
// Qt WebEngine starts once per process, so the whole run is one application with one scripted task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "shell/qt/backend.hpp"
#include "shell/qt/internal.hpp"
#include "shell/shell.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/vent.hpp"

// The memory of a closed view goes to the next object of its size, last freed first: a free list of the
// blocks of one size (set once the test begins). The system's allocator often does the same, but whether it
// does then depends on what else it handed out in between; with this, the view made in the closed one's
// place takes its memory every time, so anything the closed view still does lands in the new one.
namespace {
std::atomic<std::size_t> g_gjenbrukt_storrelse{0};
std::mutex g_frie_mutex;
std::vector<void*>& frie_blokker() {
  static auto* blokker = new std::vector<void*>();
  return *blokker;
}
}  // namespace

void* operator new(std::size_t n) {
  if (n != 0 && n == g_gjenbrukt_storrelse.load()) {
    std::lock_guard lock(g_frie_mutex);
    if (!frie_blokker().empty()) {
      void* p = frie_blokker().back();
      frie_blokker().pop_back();
      return p;
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t n) noexcept {
  if (p && n != 0 && n == g_gjenbrukt_storrelse.load()) {
    std::lock_guard lock(g_frie_mutex);
    if (frie_blokker().size() < 64) {
      frie_blokker().push_back(p);
      return;
    }
  }
  std::free(p);
}

namespace {

using namespace std::chrono_literals;

// Once loaded, the page moves to an address of 40,000 characters, far over what the program keeps, with the
// history function of a fresh frame's first, empty document (where no script of the platform's runs, so the
// main frame's refusal of such addresses is not met).
const char* kLang = R"(<!doctype html><html><head><meta charset="utf-8"><title>lang</title></head><body>
<iframe id="tom"></iframe>
<script>
const push = document.getElementById('tom').contentWindow.History.prototype.pushState;
window.addEventListener('load', () => setTimeout(() => push.call(history, null, '', '?' + 'x'.repeat(40000)), 600));
</script></body></html>)";
const char* kNy = R"(<!doctype html><html><head><meta charset="utf-8"><title>ny</title></head><body>
<script>window.addEventListener('load', () => { window.__ny = 'lastet'; });</script></body></html>)";

TEST(ShellQtBackend, EnVisningSomKrokenLukkerRorerIngentingEtterpaa) {
  g_gjenbrukt_storrelse = sizeof(shell::qt::QtView);
  std::mutex m;
  int lang_lastet = 0;                // how often the long page was served
  std::vector<std::string> adresser;  // what the hook of the first view heard
  std::string ny_url;
  std::string ny_lastet;
  std::atomic<bool> lukket{false};

  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/lang.html", [&](const httplib::Request&, httplib::Response& svar) {
      {
        std::lock_guard lock(m);
        ++lang_lastet;
      }
      svar.set_content(kLang, "text/html; charset=utf-8");
    });
    s.Get("/ny.html", [](const httplib::Request&, httplib::Response& svar) {
      svar.set_content(kNy, "text/html; charset=utf-8");
    });
  });
  ASSERT_TRUE(server.ok());
  const std::string lang_url = server.url("/lang.html");
  const std::string ny_side = server.url("/ny.html");

  shell::PagePolicy policy;
  policy.allow_shell_command = [](std::string_view, std::string_view, std::string_view,
                                  const shell::Origin&) { return false; };
  policy.serve_asset = [](std::string_view) -> std::optional<shell::ServedAsset> { return std::nullopt; };

  shell::AppBuilder builder;
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    shell::WindowSpec spec;
    spec.label = "main";
    spec.title = "Tarvonett e2e";
    spec.inner_size = {600, 400};
    spec.decorations = false;
    auto window = app.build_window(spec);
    if (!window) return std::unexpected(window.error());
    shell::WebViewSpec lang{.label = "lang", .page = shell::ExternalUrl{lang_url}};
    // Told the bounded form of the long address, the hook closes its view and opens another in its place,
    // there and then, on the main thread.
    lang.on_url_changed = [&, app](shell::WebView& view, const std::string& url) {
      std::size_t hoert = 0;  // how often the page's own address was heard, this time included
      {
        std::lock_guard lock(m);
        adresser.push_back(url);
        for (const std::string& a : adresser) hoert += a.ends_with("/lang.html") ? 1 : 0;
      }
      // The first is the page's load; the second is the bounded form of the long address.
      if (url != lang_url || hoert != 2 || lukket.exchange(true)) return;
      (void)view.close();
      if (auto w = app.window("main"))
        (void)w->add_child({.label = "ny", .page = shell::ExternalUrl{ny_side}}, {0, 0}, {600, 400});
    };
    auto side = window->add_child(std::move(lang), {0, 0}, {600, 400});
    if (!side) return std::unexpected(side.error());
    app.spawn([&, app] {
      if (tarvo::e2e::vent_til([&] { return lukket && app.webview("ny").has_value(); }, 60s)) {
        const std::string lastet = tarvo::e2e::vent_paa(app, "ny", "window.__ny || null", "\"lastet\"",
                                                        {.svar = 10s, .totalt = 60s});
        // What the closed view would still have done came within the same turn of the event loop as the
        // close; a second's quiet after the new page has loaded lets any navigation it started show.
        std::this_thread::sleep_for(1s);
        const auto ny = app.webview("ny");
        const std::string url = ny ? ny->url().value_or("(gone)") : "(gone)";
        std::lock_guard lock(m);
        ny_lastet = lastet;
        ny_url = url;
      }
      app.exit(0);
    });
    return {};
  });

  const int code =
      std::move(builder).run(std::move(policy), shell::qt::make_backend({.off_the_record = true}));
  EXPECT_EQ(code, 0);
  std::lock_guard lock(m);
  EXPECT_TRUE(lukket) << "the hook never heard the bounded address";
  ASSERT_FALSE(adresser.empty());
  for (const std::string& a : adresser) EXPECT_LT(a.size(), 1000u) << "the hook heard an over-long address";
  EXPECT_EQ(ny_lastet, "\"lastet\"");
  EXPECT_TRUE(ny_url.ends_with("/ny.html")) << ny_url;
  EXPECT_EQ(lang_lastet, 1) << "the closed view's page was loaded again";
}

}  // namespace
