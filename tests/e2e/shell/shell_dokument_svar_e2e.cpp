// The Qt backend end to end: an answer belongs to the document that made its call. A local page makes two
// calls whose answers come late (one small, one of megabytes that arrives in parts) and reloads at once; the
// reloaded document's first two calls, of the same ids, get their own answers, never the old document's.
//
// Qt WebEngine starts once per process, so the whole run is one application with one scripted task.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"

namespace {

// First load: calls "sent" twice and reloads. After the reload: calls "sent" twice again and keeps what
// each call settled with in window.__utfall (JSON text).
const char* kSide = R"(<!doctype html><html><head><meta charset="utf-8"><title>svar</title></head><body>
<script>
(async () => {
  const utfall = (p) => p.then((v) => ({ok: v.svar, lengde: v.fyll.length}), (e) => ({feil: String(e)}));
  if (!sessionStorage.getItem('lastet')) {
    sessionStorage.setItem('lastet', '1');
    window.tarvoShell.invoke('sent', {svar: 'gammel liten', ms: 300, stor: false}).catch(() => {});
    window.tarvoShell.invoke('sent', {svar: 'gammel stor', ms: 300, stor: true}).catch(() => {});
    setTimeout(() => location.reload(), 50);
    return;
  }
  const a = utfall(window.tarvoShell.invoke('sent', {svar: 'ny liten', ms: 1500, stor: false}));
  const b = utfall(window.tarvoShell.invoke('sent', {svar: 'ny stor', ms: 1500, stor: true}));
  window.__utfall = JSON.stringify([await a, await b]);
})();
</script></body></html>)";

// Evaluates `script` in the web view until it gives something other than "null"; the last answer, or "no
// result" when none came within the wait. The page reloads while it is polled: an eval sent to the document
// that goes is never answered, and is asked again of the one that comes.
std::string poll(const shell::WebView& view, const std::string& script) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string got = "no result";
  while (std::chrono::steady_clock::now() < end) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    if (!view.eval_with_result(script, [promise](std::string j) { promise->set_value(std::move(j)); }))
      return "no eval";
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) continue;
    got = future.get();
    if (got != "null") return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return got;
}

TEST(ShellQtBackend, SvarHorerTilDokumentetSomSpurte) {
  shell::PagePolicy policy;
  policy.allow_shell_command = [](std::string_view, std::string_view, std::string_view,
                                  const shell::Origin&) { return false; };
  policy.serve_asset = [](std::string_view path) -> std::optional<shell::ServedAsset> {
    if (path == "/svar.html") return shell::ServedAsset{"text/html; charset=utf-8", kSide};
    return std::nullopt;
  };

  std::mutex m;
  std::vector<std::string> calls;
  std::string utfall;
  shell::AppBuilder builder;
  builder.invoke_handler([&](shell::App& app, shell::InvokeRequest& req) {
    if (req.command != "sent") return false;
    const std::string* text = std::get_if<std::string>(&req.payload);
    const nlohmann::json args = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    {
      std::lock_guard lock(m);
      calls.push_back(args.value("svar", ""));
    }
    // Answered later from a worker: a large answer (over a megabyte) goes to the page in parts.
    auto responder = std::make_shared<shell::Responder>(std::move(req.responder));
    app.spawn([args, responder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(args.value("ms", 0)));
      const std::string fyll(args.value("stor", false) ? 1500000 : 10, 'x');
      std::move(*responder)
          .resolve(nlohmann::json({{"svar", args.value("svar", "")}, {"fyll", fyll}}).dump());
    });
    return true;
  });
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    shell::WindowSpec spec;
    spec.label = "main";
    spec.title = "Tarvonett e2e";
    spec.inner_size = {600, 400};
    spec.decorations = false;
    auto window = app.build_window(spec);
    if (!window) return std::unexpected(window.error());
    auto side = window->add_child({.label = "side", .page = shell::AppPage{"svar.html"}}, {0, 0}, {600, 400});
    if (!side) return std::unexpected(side.error());
    app.spawn([&, app] {
      std::string got = "no web view";
      if (auto view = app.webview("side")) got = poll(*view, "window.__utfall || null");
      {
        std::lock_guard lock(m);
        utfall = got;
      }
      app.exit(0);
    });
    return {};
  });

  const int code =
      std::move(builder).run(std::move(policy), shell::qt::make_backend({.off_the_record = true}));
  EXPECT_EQ(code, 0);
  std::lock_guard lock(m);
  // Both documents' calls reached the program, the old ones first.
  EXPECT_EQ(calls, (std::vector<std::string>{"gammel liten", "gammel stor", "ny liten", "ny stor"}));
  // The reloaded document got its own answers, whole; the old document's arrived while it was there and
  // went nowhere.
  const nlohmann::json tekst = nlohmann::json::parse(utfall, nullptr, false);
  ASSERT_TRUE(tekst.is_string()) << utfall;
  EXPECT_EQ(nlohmann::json::parse(tekst.get<std::string>(), nullptr, false),
            nlohmann::json::parse(R"([{"ok":"ny liten","lengde":10},{"ok":"ny stor","lengde":1500000}])"));
}

}  // namespace
